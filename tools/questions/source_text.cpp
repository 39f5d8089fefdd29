// UTF-8 source text to the PC character set, refusing anything a caller's screen cannot show.
#include "source_text.h"

#include <cstdint>
#include <cstdio>

#include "platform/console/cp437.h"

namespace {

constexpr char32_t kBadSequence = 0xFFFFFFFF;

// Strict decoding: overlong forms, surrogates and truncated sequences are malformed.
char32_t next_code_point(std::string_view s, size_t& i) {
  uint8_t b = uint8_t(s[i]);
  if (b < 0x80) {
    ++i;
    return b;
  }
  size_t extra;
  char32_t cp, least;
  if ((b & 0xE0) == 0xC0) {
    extra = 1, cp = b & 0x1F, least = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    extra = 2, cp = b & 0x0F, least = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    extra = 3, cp = b & 0x07, least = 0x10000;
  } else {
    return kBadSequence;
  }
  if (s.size() - i <= extra) return kBadSequence;
  for (size_t k = 1; k <= extra; ++k) {
    uint8_t c = uint8_t(s[i + k]);
    if ((c & 0xC0) != 0x80) return kBadSequence;
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kBadSequence;
  i += extra + 1;
  return cp;
}

std::string code_point_name(char32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", unsigned(cp));
  return buf;
}

// Bytes below 20h and 7Fh would reach the caller's terminal as control codes.
bool is_control_byte(int b) {
  return b < 0x20 || b == 0x7F;
}

}  // namespace

bool source_text_to_cp437(std::string_view utf8, std::string* cp437, std::string* error) {
  cp437->clear();
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = next_code_point(utf8, i);
    if (cp == kBadSequence) {
      *error = "invalid UTF-8";
      return false;
    }
    if (cp < 0x20 || cp == 0x7F) {
      *error = "control character " + code_point_name(cp) + " in the text";
      return false;
    }
    int b = unicode_to_cp437(cp);
    if (b < 0) {
      *error = code_point_name(cp) + " is not in the PC character set (CP437)";
      return false;
    }
    if (is_control_byte(b)) {
      *error = code_point_name(cp) + " is a control code in the PC character set";
      return false;
    }
    cp437->push_back(char(b));
  }
  return true;
}
