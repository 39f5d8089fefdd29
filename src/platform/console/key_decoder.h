// Terminal input bytes to PC key codes: a pure state machine over one table of sequences.
#pragma once

#include <cstdint>
#include <string>

struct KeyDecoderOptions {
  // UTF-8 characters arrive as one CP437 key (none when the set has no such glyph).
  bool utf8 = true;
  // The Linux console and rxvt send Shift+F1 and Shift+F2 as xterm's F11 and F12.
  bool shifted_f11_f12 = false;
};

struct KeyDecoder {
  enum class State : uint8_t { Ground, Escape, Csi, CsiLinux, Ss3, Utf8 };
  KeyDecoderOptions options;
  State state = State::Ground;
  std::string seq;  // the bytes of the unfinished sequence, ESC included
  bool overlong = false;
  int utf8_left = 0;
  char32_t utf8_cp = 0;
};

// Feeds one byte; appends the PC key codes it completes to out (an extended key is 0 and its
// scan code). A complete escape sequence not in the table is consumed and gives nothing.
void key_decoder_feed(KeyDecoder& d, uint8_t byte, std::string& out);
// True while bytes wait for the rest of a sequence.
bool key_decoder_pending(const KeyDecoder& d);
// Nothing more came in time: an unfinished escape sequence is taken as typed (a lone ESC is
// the key 27), an unfinished UTF-8 character is dropped.
void key_decoder_flush(KeyDecoder& d, std::string& out);
// The PC scan code of a complete escape sequence (ESC included), or 0 when it has none.
uint8_t key_decoder_lookup(const std::string& seq, const KeyDecoderOptions& options);
