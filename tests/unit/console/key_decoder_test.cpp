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
    {"F11 F12", E + "[23~" + E + "[24~" + "x", ext(133) + ext(134) + "x"},
    {"unknown sequences give nothing", E + "[1;5A" + E + "[99~" + E + "[200~" + E + "Ox" + "k",
     "k"},
    {"overlong sequence consumed whole", E + "[" + std::string(40, '1') + "~" + "a", "a"},
    {"lone ESC", E, "\x1b"},
    {"NUL is Ctrl+2", std::string(1, '\0') + "a" + std::string(1, '\0'), ext(3) + "a" + ext(3)},
    {"Alt+digits", E + "1" + E + "2" + E + "9" + E + "0" + E + "-" + E + "=",
     ext(120) + ext(121) + ext(128) + ext(129) + ext(130) + ext(131)},
    {"Alt+letters either case", E + "q" + E + "Q" + E + "p" + E + "a" + E + "l" + E + "z" + E + "m",
     ext(16) + ext(16) + ext(25) + ext(30) + ext(38) + ext(44) + ext(50)},
    {"Alt+O and Alt+[ wait out their time", E + "O", ext(24)},
    {"Alt+[ has no PC code", E + "[", ""},
    {"Alt with no PC code gives nothing", E + "," + E + " " + "k", "k"},
    {"ESC then a control key", E + "\r", "\x1b\r"},
    {"ESC ESC sequence", E + E + "[A", "\x1b" + ext(72)},
    {"unfinished sequence as typed", E + "[1", "\x1b[1"},
    {"control byte breaks a sequence", E + "[1\x03", "\x03"},
    {"UTF-8 to CP437", "\xc3\xa9\xe2\x95\x94\xc3\x87", "\x82\xc9\x80"},
    {"UTF-8 outside CP437 gives nothing",
     "\xe2\x82\xac"
     "a",
     "a"},
    {"overlong UTF-8",
     "\xe0\x80\x80\xe0\x80\x83\xc0\x80\xc1\xbf\xf0\x80\x80\x80"
     "a",
     "a"},
    {"surrogates and above U+10FFFF",
     "\xed\xa0\x80\xed\xbf\xbf\xf4\x90\x80\x80\xf5\x80"
     "b",
     "b"},
    {"a broken sequence gives back the byte that broke it", "\xe2\x95" + E + "[A", ext(72)},
    {"a glyph at a control code is no control",
     "\xe2\x99\xa5\xe2\x98\xba\xe2\x8c\x82"
     "c",
     "c"},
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

// The terminal's own keys come first: a key it names F11 is F11, its F13 and up are shifted.
TEST(KeyDecoder, TerminalKeysBeforeTheTable) {
  KeyDecoderOptions linux_console;
  linux_console.terminal_keys = {{E + "[23~", 133}, {E + "[25~", 84}, {E + "\t", 15}};
  EXPECT_EQ(decode(E + "[23~" + E + "[25~" + E + "\t", linux_console),
            ext(133) + ext(84) + ext(15));
  EXPECT_EQ(decode(E + "[1;2P" + E + "[20;2~", linux_console), ext(84) + ext(92));
}

// rxvt's ESC [23$ ends on a byte that would not end an escape sequence; nothing waits after it.
TEST(KeyDecoder, TerminalKeyWithAnOddEnd) {
  KeyDecoder d;
  d.options.terminal_keys = {{E + "[23$", 92}, {E + "[2$", 82}, {E + "[2$x", 83}};
  std::string out;
  for (char c : E + "[23$") key_decoder_feed(d, uint8_t(c), out);
  EXPECT_EQ(out, ext(92));
  EXPECT_FALSE(key_decoder_pending(d));
  out.clear();
  for (char c : E + "[2$") key_decoder_feed(d, uint8_t(c), out);
  EXPECT_TRUE(key_decoder_pending(d));  // a longer key begins so
  key_decoder_feed(d, 'x', out);
  EXPECT_EQ(out, ext(83));
}

TEST(KeyDecoder, NoLoneZeroFromAnyByte) {
  for (int b = 0; b < 256; ++b) {
    std::string out = decode(std::string(1, char(b)) + E + std::string(1, char(b)));
    for (size_t i = 0; i < out.size(); ++i) {
      if (out[i] == 0) {
        EXPECT_LT(++i, out.size()) << b;
      }
    }
  }
}

TEST(KeyDecoder, BytesAsThemselvesWithoutUtf8) {
  KeyDecoderOptions latin;
  latin.utf8 = false;
  EXPECT_EQ(decode("\xc3\xa9\x82", latin), "\xc3\xa9\x82");
}

}  // namespace
