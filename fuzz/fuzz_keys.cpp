// Fuzzes the decoding of terminal input into PC key codes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/console/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  KeyDecoder d;
  d.options.utf8 = data[0] & 1;
  d.options.shifted_f11_f12 = data[0] & 2;
  std::string out;
  for (size_t i = 1; i < size; ++i) {
    key_decoder_feed(d, data[i], out);
    if (d.seq.size() > 16) __builtin_trap();
  }
  key_decoder_flush(d, out);
  // Every key comes from at least as many bytes, and nothing is left waiting.
  if (out.size() > size - 1 || key_decoder_pending(d)) __builtin_trap();
  return 0;
}
