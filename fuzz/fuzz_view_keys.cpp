// Fuzzes the node's reading of a viewer's keys: extended keys always arrive whole.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console/view_protocol.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ViewKeyReader split;
  std::string whole_codes, split_codes;
  ViewKeyReader whole;
  view_keys_feed(whole, bytes, whole_codes);
  for (size_t i = 0; i < size; ++i) view_keys_feed(split, bytes.substr(i, 1), split_codes);
  check(whole_codes == split_codes);
  // Every 0 in the codes leads a pair.
  for (size_t i = 0; i < whole_codes.size(); ++i)
    if (whole_codes[i] == '\0') check(++i < whole_codes.size());
  check(whole_codes.size() + (whole.extended ? 1 : 0) == size);
  return 0;
}
