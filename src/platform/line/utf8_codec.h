// CP437 to UTF-8 for a caller's modern terminal, and UTF-8 from it back to CP437.
#pragma once

#include <cstdint>

// Encodes one CP437 byte: control codes and ASCII pass as they are (the door's CR, LF and ANSI
// sequences), 80h-FFh as the glyph's UTF-8. Returns the length (1 to 3).
int utf8_encode_cp437(uint8_t ch, uint8_t out[3]);

// A streaming decoder. Whatever the input, every byte in comes out as at most a byte or two:
// a code point with a CP437 glyph as that byte, anything else (a broken or overlong sequence, a
// surrogate, a character CP437 lacks) as '?'.
struct Utf8Decoder {
  uint32_t cp = 0;
  int need = 0;      // continuation bytes still expected
  int have = 0;      // continuation bytes seen
  uint32_t min = 0;  // the smallest code point this length may encode
};
// Feeds one byte; writes 0 to 2 CP437 bytes to out and returns how many.
int utf8_decode_byte(Utf8Decoder& d, uint8_t in, uint8_t out[2]);
