// TrimBlanks, ParseNumber and NumberOrZero.
#include "host/numbers.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

Text TrimBlanks(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return Text();
  size_t last = text.find_last_not_of(' ');
  return Text(text.substr(first, last - first + 1));
}

int32_t ParseNumber(std::string_view text, int& errorPos) {
  size_t i = 0;
  size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  // Positions are 1-based; an error at the end of the text points just past it.
  auto fail = [&](size_t at) {
    errorPos = static_cast<int>(at + 1);
    return int32_t{0};
  };
  if (i == n) return fail(i);
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
    if (i == n) return fail(i);
  }
  uint32_t magnitude = 0;
  size_t digitsStart = i;
  if (text[i] == '$') {
    digitsStart = ++i;
    while (i < n && HexDigit(text[i]) >= 0) {
      if (magnitude > 0x0FFFFFFFu) return fail(i);
      magnitude = (magnitude << 4) | uint32_t(HexDigit(text[i]));
      ++i;
    }
  } else {
    while (i < n && text[i] >= '0' && text[i] <= '9') {
      uint32_t next = magnitude * 10 + uint32_t(text[i] - '0');
      if (magnitude > 214748364u || next > 2147483647u) return fail(i);
      magnitude = next;
      ++i;
    }
  }
  if (i == digitsStart || i < n) return fail(i);
  errorPos = 0;
  int32_t value = static_cast<int32_t>(magnitude);
  return negative ? static_cast<int32_t>(0u - magnitude) : value;
}

int32_t NumberOrZero(std::string_view text) {
  int errorPos = 0;
  int32_t value = ParseNumber(text, errorPos);
  return errorPos == 0 ? value : 0;
}

int16_t ClampToInt16(int32_t value) {
  if (value > INT16_MAX) return INT16_MAX;
  if (value < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(value);
}

uint8_t ClampToUint8(int32_t value) {
  if (value > UINT8_MAX) return UINT8_MAX;
  if (value < 0) return 0;
  return static_cast<uint8_t>(value);
}
