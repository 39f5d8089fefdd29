// UTF-8 encoding of CP437 glyphs and a streaming decoder back to CP437.
#include "platform/line/utf8_codec.h"

#include <string>

#include "platform/unicode/cp437.h"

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

int utf8_decode_byte(Utf8Cp437Decoder& d, uint8_t in, uint8_t out[2]) {
  bool continuation = (in & 0xC0) == 0x80;
  if (d.in_bad && continuation && !utf8_open(d.utf8)) return 0;
  d.in_bad = false;
  int n = 0;
  char32_t cp = 0;
  Utf8Step step = utf8_step(d.utf8, in, &cp);
  if (step == Utf8Step::BadAgain) {
    out[n++] = '?';  // the sequence broke off
    d.in_bad = continuation;
    if (continuation) return n;
    step = utf8_step(d.utf8, in, &cp);  // this byte starts afresh
  }
  if (step == Utf8Step::Char) out[n++] = to_cp437(cp);
  if (step == Utf8Step::Bad) {
    out[n++] = '?';
    d.in_bad = true;
  }
  return n;
}
