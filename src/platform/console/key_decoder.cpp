// The key decoding table and the state machine that finds sequences in terminal input.
#include "platform/console/key_decoder.h"

#include <iterator>
#include <string_view>

#include "platform/unicode/cp437.h"

namespace {

// PC scan codes of the extended keys.
enum : uint8_t {
  kShiftTab = 15,
  kF1 = 59,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kHome = 71,
  kUp = 72,
  kPgUp = 73,
  kLeft = 75,
  kRight = 77,
  kEnd = 79,
  kDown = 80,
  kPgDn = 81,
  kIns = 82,
  kDel = 83,
  kShiftF1 = 84,
  kShiftF2,
  kShiftF3,
  kShiftF4,
  kShiftF5,
  kShiftF6,
  kShiftF7,
  kShiftF8,
  kShiftF9,
  kShiftF10,
  kF11 = 133,
  kF12,
};

constexpr uint8_t kEsc = 27;
constexpr uint8_t kCtrl2 = 3;  // NUL: the PC gives 0 3

struct KeySequence {
  std::string_view bytes;  // after the ESC
  uint8_t scan;
};

// What a terminal's description leaves out: xterm and VT220 forms first, then the Linux
// console's and rxvt's.
// clang-format off
constexpr KeySequence kSequences[] = {
    {"OP", kF1}, {"OQ", kF2}, {"OR", kF3}, {"OS", kF4},
    {"[11~", kF1}, {"[12~", kF2}, {"[13~", kF3}, {"[14~", kF4}, {"[15~", kF5},
    {"[17~", kF6}, {"[18~", kF7}, {"[19~", kF8}, {"[20~", kF9}, {"[21~", kF10},
    {"[1;2P", kShiftF1}, {"[1;2Q", kShiftF2}, {"[1;2R", kShiftF3}, {"[1;2S", kShiftF4},
    {"O2P", kShiftF1}, {"O2Q", kShiftF2}, {"O2R", kShiftF3}, {"O2S", kShiftF4},
    {"O1;2P", kShiftF1}, {"O1;2Q", kShiftF2}, {"O1;2R", kShiftF3}, {"O1;2S", kShiftF4},
    {"[11;2~", kShiftF1}, {"[12;2~", kShiftF2}, {"[13;2~", kShiftF3}, {"[14;2~", kShiftF4},
    {"[15;2~", kShiftF5}, {"[17;2~", kShiftF6}, {"[18;2~", kShiftF7}, {"[19;2~", kShiftF8},
    {"[20;2~", kShiftF9}, {"[21;2~", kShiftF10},
    {"[A", kUp}, {"[B", kDown}, {"[C", kRight}, {"[D", kLeft}, {"[H", kHome}, {"[F", kEnd},
    {"OA", kUp}, {"OB", kDown}, {"OC", kRight}, {"OD", kLeft}, {"OH", kHome}, {"OF", kEnd},
    {"[1~", kHome}, {"[2~", kIns}, {"[3~", kDel}, {"[4~", kEnd}, {"[5~", kPgUp}, {"[6~", kPgDn},
    {"[7~", kHome}, {"[8~", kEnd}, {"[Z", kShiftTab},
    {"[[A", kF1}, {"[[B", kF2}, {"[[C", kF3}, {"[[D", kF4}, {"[[E", kF5},
    {"[25~", kShiftF3}, {"[26~", kShiftF4}, {"[28~", kShiftF5}, {"[29~", kShiftF6},
    {"[31~", kShiftF7}, {"[32~", kShiftF8}, {"[33~", kShiftF9}, {"[34~", kShiftF10},
    {"[23~", kF11}, {"[24~", kF12},
};
// clang-format on

// Alt and a key: the PC's scan codes by keyboard row (Alt+Q is 16, Alt+1 is 120).
constexpr std::string_view kAltRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
constexpr uint8_t kAltRowScans[] = {16, 30, 44};
constexpr uint8_t kAltDigitScan = 120;  // Alt+1; Alt+0 is 129, then '-' and '='

// A sequence that outgrows any key's is kept no further but still consumed to its end.
constexpr size_t kMaxSequenceBytes = 16;

void put_extended(std::string& out, uint8_t scan) {
  out += char(0);
  out += char(scan);
}

void finish(KeyDecoder& d, std::string& out) {
  uint8_t scan = d.overlong ? 0 : key_decoder_lookup(d.seq, d.options);
  if (scan) put_extended(out, scan);
  d.seq.clear();
  d.overlong = false;
  d.state = KeyDecoder::State::Ground;
}

void append(KeyDecoder& d, uint8_t byte) {
  if (d.seq.size() < kMaxSequenceBytes)
    d.seq += char(byte);
  else
    d.overlong = true;
}

bool is_terminal_key(const KeyDecoder& d, const std::string& seq) {
  for (const KeyBinding& k : d.options.terminal_keys)
    if (k.bytes == seq) return true;
  return false;
}

// A sequence of the terminal's own that ends where an escape sequence would not (rxvt's
// ESC [23$), known as soon as it is complete.
bool ends_terminal_key(const KeyDecoder& d) {
  if (!is_terminal_key(d, d.seq)) return false;
  for (const KeyBinding& k : d.options.terminal_keys)
    if (k.bytes.size() > d.seq.size() && k.bytes.compare(0, d.seq.size(), d.seq) == 0) return false;
  return true;
}

void put_alt(std::string& out, uint8_t key) {
  uint8_t scan = key_alt_scan(key);
  if (scan) put_extended(out, scan);
}

void put_char(std::string& out, char32_t cp) {
  // A character typed is never a control code, even where CP437 has a glyph at one (U+2665 is
  // drawn at 3, Ctrl+C).
  int ch = unicode_to_cp437(cp);
  if (ch >= 0x80) out += char(ch);
}

bool is_param_byte(uint8_t b) {
  return b >= 0x20 && b <= 0x3F;
}
bool is_final_byte(uint8_t b) {
  return b >= 0x40 && b <= 0x7E;
}

void ground(KeyDecoder& d, uint8_t byte, std::string& out) {
  if (byte == kEsc) {
    d.state = KeyDecoder::State::Escape;
    d.seq.assign(1, char(kEsc));
  } else if (byte == 0) {
    put_extended(out, kCtrl2);
  } else if (d.options.utf8 && byte >= 0x80) {
    // A stray continuation or an invalid lead byte is not a character.
    char32_t cp = 0;
    if (utf8_step(d.utf8, byte, &cp) == Utf8Step::More) d.state = KeyDecoder::State::Utf8;
  } else {
    out += char(byte);
  }
}

void utf8(KeyDecoder& d, uint8_t byte, std::string& out) {
  char32_t cp = 0;
  Utf8Step step = utf8_step(d.utf8, byte, &cp);
  if (step == Utf8Step::More) return;
  d.state = KeyDecoder::State::Ground;
  if (step == Utf8Step::Char) put_char(out, cp);
  if (step == Utf8Step::BadAgain) ground(d, byte, out);
}

// ESC and a printable key is the key with Alt; ESC and anything else is the Esc key, then that.
void escape(KeyDecoder& d, uint8_t byte, std::string& out) {
  d.seq += char(byte);
  if (is_terminal_key(d, d.seq)) {
    finish(d, out);
  } else if (byte == '[' || byte == 'O') {
    d.state = byte == '[' ? KeyDecoder::State::Csi : KeyDecoder::State::Ss3;
  } else if (byte >= 0x20 && byte < 0x7F) {
    d.seq.clear();
    d.state = KeyDecoder::State::Ground;
    put_alt(out, byte);
  } else {
    out += char(kEsc);
    d.seq.clear();
    d.state = KeyDecoder::State::Ground;
    ground(d, byte, out);
  }
}

// A byte that cannot be in a sequence ends it unfinished; it gives nothing and the byte is
// read as a key of its own.
void abandon(KeyDecoder& d, uint8_t byte, std::string& out) {
  d.seq.clear();
  d.overlong = false;
  d.state = KeyDecoder::State::Ground;
  ground(d, byte, out);
}

void csi(KeyDecoder& d, uint8_t byte, std::string& out) {
  if (byte == '[' && d.seq.size() == 2) {
    d.seq += char(byte);
    d.state = KeyDecoder::State::CsiLinux;
  } else if (is_param_byte(byte)) {
    append(d, byte);
    if (ends_terminal_key(d)) finish(d, out);
  } else if (is_final_byte(byte)) {
    append(d, byte);
    finish(d, out);
  } else {
    abandon(d, byte, out);
  }
}

void single_final(KeyDecoder& d, uint8_t byte, std::string& out) {
  if (is_final_byte(byte)) {
    append(d, byte);
    finish(d, out);
  } else {
    abandon(d, byte, out);
  }
}

void ss3(KeyDecoder& d, uint8_t byte, std::string& out) {
  if ((byte >= '0' && byte <= '9') || byte == ';') {
    append(d, byte);
    if (ends_terminal_key(d)) finish(d, out);
  } else {
    single_final(d, byte, out);
  }
}

}  // namespace

uint8_t key_decoder_lookup(const std::string& seq, const KeyDecoderOptions& options) {
  if (seq.size() < 2 || uint8_t(seq[0]) != kEsc) return 0;
  for (const KeyBinding& k : options.terminal_keys)
    if (k.bytes == seq) return k.scan;
  std::string_view rest = std::string_view(seq).substr(1);
  for (const KeySequence& k : kSequences)
    if (k.bytes == rest) return k.scan;
  return 0;
}

uint8_t key_alt_scan(uint8_t key) {
  if (key >= 'a' && key <= 'z') key = uint8_t(key - 'a' + 'A');
  for (size_t row = 0; row < std::size(kAltRows); ++row) {
    size_t at = kAltRows[row].find(char(key));
    if (at != std::string_view::npos) return uint8_t(kAltRowScans[row] + at);
  }
  if (key >= '1' && key <= '9') return uint8_t(kAltDigitScan + key - '1');
  if (key == '0') return kAltDigitScan + 9;
  if (key == '-') return kAltDigitScan + 10;
  if (key == '=') return kAltDigitScan + 11;
  return 0;
}

void key_decoder_feed(KeyDecoder& d, uint8_t byte, std::string& out) {
  switch (d.state) {
    case KeyDecoder::State::Ground:
      ground(d, byte, out);
      break;
    case KeyDecoder::State::Utf8:
      utf8(d, byte, out);
      break;
    case KeyDecoder::State::Escape:
      escape(d, byte, out);
      break;
    case KeyDecoder::State::Csi:
      csi(d, byte, out);
      break;
    case KeyDecoder::State::CsiLinux:
      single_final(d, byte, out);
      break;
    case KeyDecoder::State::Ss3:
      ss3(d, byte, out);
      break;
  }
}

bool key_decoder_pending(const KeyDecoder& d) {
  return d.state != KeyDecoder::State::Ground;
}

void key_decoder_flush(KeyDecoder& d, std::string& out) {
  bool alt = d.seq.size() == 2 && d.state != KeyDecoder::State::Escape;  // ESC [ or ESC O
  if (alt)
    put_alt(out, uint8_t(d.seq[1]));
  else if (d.state != KeyDecoder::State::Utf8 && !d.overlong)
    out += d.seq;
  d.seq.clear();
  d.overlong = false;
  d.state = KeyDecoder::State::Ground;
  d.utf8 = Utf8Decoder{};
}
