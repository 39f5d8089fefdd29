// The key decoding table and the state machine that finds sequences in terminal input.
#include "platform/console/key_decoder.h"

#include <string_view>

#include "platform/console/cp437.h"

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
};

constexpr uint8_t kEsc = 27;

struct KeySequence {
  std::string_view bytes;  // after the ESC
  uint8_t scan;
};

// xterm and VT220 forms first, then the Linux console's and rxvt's. F11 and F12 ([23~, [24~)
// are not listed: the PC's keyboard read gives nothing for them.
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
};
// clang-format on

// Only on terminals known to send them for Shift+F1 and Shift+F2; elsewhere they are F11, F12.
constexpr KeySequence kShiftedF11F12[] = {{"[23~", kShiftF1}, {"[24~", kShiftF2}};

// A sequence that outgrows any key's is kept no further but still consumed to its end.
constexpr size_t kMaxSequenceBytes = 16;

void finish(KeyDecoder& d, std::string& out) {
  uint8_t scan = d.overlong ? 0 : key_decoder_lookup(d.seq, d.options);
  if (scan) {
    out += char(0);
    out += char(scan);
  }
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
  } else if (d.options.utf8 && byte >= 0xC2 && byte <= 0xF4) {
    d.state = KeyDecoder::State::Utf8;
    d.utf8_left = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
    d.utf8_cp = byte & (byte >= 0xF0 ? 0x07 : byte >= 0xE0 ? 0x0F : 0x1F);
  } else if (d.options.utf8 && byte >= 0x80) {
    // A stray continuation or an invalid lead byte is not a character.
  } else {
    out += char(byte);
  }
}

void utf8(KeyDecoder& d, uint8_t byte, std::string& out) {
  if ((byte & 0xC0) != 0x80) {
    d.state = KeyDecoder::State::Ground;
    ground(d, byte, out);
    return;
  }
  d.utf8_cp = (d.utf8_cp << 6) | (byte & 0x3F);
  if (--d.utf8_left > 0) return;
  d.state = KeyDecoder::State::Ground;
  int ch = unicode_to_cp437(d.utf8_cp);
  if (ch >= 0) out += char(ch);
}

// Alt+key arrives as ESC and the key; the PC has no such code, so it reads as ESC, then key.
void escape(KeyDecoder& d, uint8_t byte, std::string& out) {
  if (byte == '[' || byte == 'O') {
    d.seq += char(byte);
    d.state = byte == '[' ? KeyDecoder::State::Csi : KeyDecoder::State::Ss3;
    return;
  }
  out += char(kEsc);
  d.seq.clear();
  d.state = KeyDecoder::State::Ground;
  ground(d, byte, out);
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
  if ((byte >= '0' && byte <= '9') || byte == ';')
    append(d, byte);
  else
    single_final(d, byte, out);
}

}  // namespace

uint8_t key_decoder_lookup(const std::string& seq, const KeyDecoderOptions& options) {
  if (seq.size() < 2 || uint8_t(seq[0]) != kEsc) return 0;
  std::string_view rest = std::string_view(seq).substr(1);
  for (const KeySequence& k : kSequences)
    if (k.bytes == rest) return k.scan;
  if (options.shifted_f11_f12)
    for (const KeySequence& k : kShiftedF11F12)
      if (k.bytes == rest) return k.scan;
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
  if (d.state != KeyDecoder::State::Utf8 && !d.overlong) out += d.seq;
  d.seq.clear();
  d.overlong = false;
  d.state = KeyDecoder::State::Ground;
  d.utf8_left = 0;
}
