// Fuzzes the UTF-8 decoder: any bytes decode to at most as many CP437 bytes, plus one for a
// sequence left open, and valid encodings of CP437 glyphs come back exactly.
#include <cstddef>
#include <cstdint>

#include "platform/line/utf8_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Utf8Cp437Decoder d;
  size_t out = 0;
  for (size_t i = 0; i < size; ++i) {
    uint8_t o[2];
    int n = utf8_decode_byte(d, data[i], o);
    if (n < 0 || n > 2) __builtin_trap();
    out += size_t(n);
  }
  if (out > size) __builtin_trap();
  for (size_t i = 0; i < size; ++i) {
    uint8_t enc[3];
    int n = utf8_encode_cp437(data[i], enc);
    Utf8Cp437Decoder r;
    uint8_t got[2];
    int k = 0;
    for (int j = 0; j < n; ++j) k = utf8_decode_byte(r, enc[j], got);
    if (data[i] >= 0x80 && (k != 1 || got[0] != data[i])) __builtin_trap();
  }
  return 0;
}
