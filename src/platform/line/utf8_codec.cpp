// UTF-8 encoding of CP437 glyphs and a defensive streaming decoder back to CP437.
#include "platform/line/utf8_codec.h"

#include <string>

#include "platform/console/cp437.h"

namespace {

struct EncodeTable {
  uint8_t bytes[128][3];
  uint8_t len[128];
  EncodeTable() {
    for (int i = 0; i < 128; ++i) {
      std::string s;
      append_utf8(s, cp437_to_unicode(uint8_t(0x80 + i)));
      len[i] = uint8_t(s.size());
      for (size_t k = 0; k < s.size() && k < 3; ++k) bytes[i][k] = uint8_t(s[k]);
    }
  }
};

const EncodeTable& table() {
  static const EncodeTable t;
  return t;
}

// The CP437 byte for a decoded code point; controls never come from a multi-byte sequence.
uint8_t to_cp437(uint32_t cp) {
  if (cp < 0x80) return uint8_t(cp);
  int b = unicode_to_cp437(char32_t(cp));
  return b >= 0x80 ? uint8_t(b) : uint8_t('?');
}

}  // namespace

int utf8_encode_cp437(uint8_t ch, uint8_t out[3]) {
  if (ch < 0x80) {
    out[0] = ch;
    return 1;
  }
  const EncodeTable& t = table();
  int n = t.len[ch - 0x80];
  for (int i = 0; i < n; ++i) out[i] = t.bytes[ch - 0x80][i];
  return n;
}

int utf8_decode_byte(Utf8Decoder& d, uint8_t in, uint8_t out[2]) {
  int n = 0;
  if (d.need > 0) {
    if ((in & 0xC0) == 0x80) {
      d.cp = d.cp << 6 | (in & 0x3F);
      if (++d.have < d.need) return 0;
      d.need = 0;
      bool bad = d.cp < d.min || d.cp > 0x10FFFF || (d.cp >= 0xD800 && d.cp <= 0xDFFF);
      out[0] = bad ? uint8_t('?') : to_cp437(d.cp);
      return 1;
    }
    // The sequence broke off: it counts as one bad character, and this byte starts afresh.
    d.need = 0;
    out[n++] = '?';
  }
  if (in < 0x80) {
    out[n++] = in;
  } else if ((in & 0xE0) == 0xC0) {
    d = Utf8Decoder{uint32_t(in & 0x1F), 1, 0, 0x80};
  } else if ((in & 0xF0) == 0xE0) {
    d = Utf8Decoder{uint32_t(in & 0x0F), 2, 0, 0x800};
  } else if ((in & 0xF8) == 0xF0) {
    d = Utf8Decoder{uint32_t(in & 0x07), 3, 0, 0x10000};
  } else {
    out[n++] = '?';  // a stray continuation byte or F8h-FFh
  }
  return n;
}
