// ParseNumber and TrimBlanks on any text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/numbers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size < 255 ? size : 255);
  int errorPos = 0;
  int32_t value = ParseNumber(text, errorPos);
  if (errorPos != 0 && value != 0) __builtin_trap();
  if (errorPos < 0 || size_t(errorPos) > text.size() + 1) __builtin_trap();
  Text trimmed = TrimBlanks(text);
  if (trimmed.length() > 0 && (trimmed[0] == ' ' || trimmed[trimmed.length() - 1] == ' '))
    __builtin_trap();
  return 0;
}
