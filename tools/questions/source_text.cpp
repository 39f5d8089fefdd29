// UTF-8 source text to the PC character set, refusing anything a caller's screen cannot show.
#include "source_text.h"

#include <cstdint>
#include <cstdio>

#include "platform/unicode/cp437.h"
#include "platform/unicode/utf8_decoder.h"

namespace {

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
    char32_t cp = 0;
    if (!utf8_next(utf8, &i, &cp)) {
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
