// CP437 to UTF-8 for a caller's modern terminal, and UTF-8 from it back to CP437.
#pragma once

#include <cstdint>

#include "platform/unicode/utf8_decoder.h"

// Encodes one CP437 byte: control codes and ASCII pass as they are (the door's CR, LF and ANSI
// sequences), 80h-FFh as the glyph's UTF-8. Returns the length (1 to 3).
int utf8_encode_cp437(uint8_t ch, uint8_t out[3]);

// A streaming decoder over the strict UTF-8 decoder. Whatever the input, every byte in comes out
// as at most a byte or two: a code point with a CP437 glyph as that byte, a character CP437
// lacks as '?', and an ill-formed sequence with the continuation bytes that follow it as one '?'.
struct Utf8Cp437Decoder {
  Utf8Decoder utf8;
  bool in_bad = false;  // after an ill-formed sequence, until a byte that can begin a character
};
// Feeds one byte; writes 0 to 2 CP437 bytes to out and returns how many.
int utf8_decode_byte(Utf8Cp437Decoder& d, uint8_t in, uint8_t out[2]);
