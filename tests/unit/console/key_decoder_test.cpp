// The key decoding table: terminal bytes in, PC key codes out.
#include "platform/console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  const char* name;
  std::string bytes;
  std::string codes;  // after the input has waited out its time
};

std::string ext(int scan) {
  return std::string(1, '\0') + char(scan);
}

const std::string E = "\x1b";

const Case kCases[] = {
    {"ordinary bytes", "aQ1 \r\x03\x7f", "aQ1 \r\x03\x7f"},
    {"F1-F4 SS3", E + "OP" + E + "OQ" + E + "OR" + E + "OS", ext(59) + ext(60) + ext(61) + ext(62)},
    {"F1-F5 VT220", E + "[11~" + E + "[12~" + E + "[13~" + E + "[14~" + E + "[15~",
     ext(59) + ext(60) + ext(61) + ext(62) + ext(63)},
    {"F6-F10", E + "[17~" + E + "[18~" + E + "[19~" + E + "[20~" + E + "[21~",
     ext(64) + ext(65) + ext(66) + ext(67) + ext(68)},
    {"Shift+F1 xterm", E + "[1;2P", ext(84)},
    {"Shift+F2-F4 xterm", E + "[1;2Q" + E + "[1;2R" + E + "[1;2S", ext(85) + ext(86) + ext(87)},
    {"Shift+F1 old xterm", E + "O2P", ext(84)},
    {"Shift+F5-F10 xterm", E + "[15;2~" + E + "[17;2~" + E + "[18;2~" + E + "[19;2~" + E + "[21;2~",
     ext(88) + ext(89) + ext(90) + ext(91) + ext(93)},
    {"Shift+F9 xterm", E + "[20;2~", ext(92)},
    {"cursor keys", E + "[A" + E + "[B" + E + "[C" + E + "[D",
     ext(72) + ext(80) + ext(77) + ext(75)},
    {"application cursor keys", E + "OA" + E + "OD", ext(72) + ext(75)},
    {"Home End", E + "[H" + E + "[F" + E + "OH" + E + "OF", ext(71) + ext(79) + ext(71) + ext(79)},
    {"editing keys", E + "[1~" + E + "[2~" + E + "[3~" + E + "[4~" + E + "[5~" + E + "[6~",
     ext(71) + ext(82) + ext(83) + ext(79) + ext(73) + ext(81)},
    {"Linux console F1-F5", E + "[[A" + E + "[[B" + E + "[[C" + E + "[[D" + E + "[[E",
     ext(59) + ext(60) + ext(61) + ext(62) + ext(63)},
    {"Linux console Shift+F3-F10",
     E + "[25~" + E + "[26~" + E + "[28~" + E + "[29~" + E + "[31~" + E + "[32~" + E + "[33~" + E +
         "[34~",
     ext(86) + ext(87) + ext(88) + ext(89) + ext(90) + ext(91) + ext(92) + ext(93)},
    {"F11 F12 give nothing", E + "[23~" + E + "[24~" + "x", "x"},
    {"unknown sequences give nothing", E + "[1;5A" + E + "[99~" + E + "[200~" + E + "Ox" + "k",
     "k"},
    {"overlong sequence consumed whole", E + "[" + std::string(40, '1') + "~" + "a", "a"},
    {"lone ESC", E, "\x1b"},
    {"ESC then a key", E + "x", "\x1bx"},
    {"ESC ESC sequence", E + E + "[A", "\x1b" + ext(72)},
    {"unfinished sequence as typed", E + "[1", "\x1b[1"},
    {"control byte breaks a sequence", E + "[1\x03", "\x03"},
    {"UTF-8 to CP437", "\xc3\xa9\xe2\x95\x94\xc3\x87", "\x82\xc9\x80"},
    {"UTF-8 outside CP437 gives nothing",
     "\xe2\x82\xac"
     "a",
     "a"},
    {"broken UTF-8",
     "\xc3"
     "A\xa9"
     "B",
     "AB"},
};

std::string decode(const std::string& bytes, KeyDecoderOptions options = {}) {
  KeyDecoder d;
  d.options = options;
  std::string out;
  for (char c : bytes) key_decoder_feed(d, uint8_t(c), out);
  key_decoder_flush(d, out);
  EXPECT_FALSE(key_decoder_pending(d));
  return out;
}

TEST(KeyDecoder, Table) {
  for (const Case& c : kCases) EXPECT_EQ(decode(c.bytes), c.codes) << c.name;
}

TEST(KeyDecoder, CompleteSequencesNeedNoTimeOut) {
  KeyDecoder d;
  std::string out;
  for (char c : E + "[1;2P") key_decoder_feed(d, uint8_t(c), out);
  EXPECT_EQ(out, ext(84));
  EXPECT_FALSE(key_decoder_pending(d));
  out.clear();
  key_decoder_feed(d, 27, out);
  EXPECT_TRUE(key_decoder_pending(d));
  EXPECT_EQ(out, "");
}

// On the Linux console and rxvt, F11 and F12 are what Shift+F1 and Shift+F2 send.
TEST(KeyDecoder, ShiftedF11F12Terminals) {
  KeyDecoderOptions linux_console;
  linux_console.shifted_f11_f12 = true;
  EXPECT_EQ(decode(E + "[23~" + E + "[24~", linux_console), ext(84) + ext(85));
  EXPECT_EQ(decode(E + "[33~", linux_console), ext(92));
}

TEST(KeyDecoder, BytesAsThemselvesWithoutUtf8) {
  KeyDecoderOptions latin;
  latin.utf8 = false;
  EXPECT_EQ(decode("\xc3\xa9\x82", latin), "\xc3\xa9\x82");
}

}  // namespace
