// Keys from the terminfo descriptions of common terminals, decoded as a PC gives them.
#include "platform/console/key_terminfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/key_decoder.h"

namespace {

const std::string E = "\x1b";

std::string ext(int scan) {
  return std::string(1, '\0') + char(scan);
}

std::string decode(const std::string& term, const std::string& bytes) {
  KeyDecoder d;
  d.options.terminal_keys = key_terminfo_for(term);
  std::string out;
  for (char c : bytes) key_decoder_feed(d, uint8_t(c), out);
  key_decoder_flush(d, out);
  return out;
}

struct TermCase {
  const char* term;
  std::string bytes;  // as the terminal sends them
  std::string codes;
};

// What tmux sends into a pane for S-F1, S-F9, F11 and M-1 (xterm's forms), then each terminal's
// own F1, F11 and the keys its description names F13 and up: Shift+F1 and up where F13 carries
// xterm's Shift modifier, Shift+F3 and up where Shift+F1 and F2 send F11 and F12 (Linux, rxvt,
// VT220), so that there the key labelled Shift+F9 (F19) hangs up.
const std::string kTmuxKeys = E + "[1;2P" + E + "[20;2~" + E + "[23~" + E + "1";
const std::string kTmuxCodes = ext(84) + ext(92) + ext(133) + ext(120);

const TermCase kTerms[] = {
    {"xterm", kTmuxKeys + E + "OP" + E + "[1;2P" + E + "[20;2~" + E + "[23~",
     kTmuxCodes + ext(59) + ext(84) + ext(92) + ext(133)},
    {"xterm-256color", kTmuxKeys + E + "OH" + E + "OF", kTmuxCodes + ext(71) + ext(79)},
    {"linux", kTmuxKeys + E + "[[A" + E + "[25~" + E + "[33~" + E + "[23~" + E + "\t",
     kTmuxCodes + ext(59) + ext(86) + ext(92) + ext(133) + ext(15)},
    {"screen", kTmuxKeys + E + "OP" + E + "[23~" + E + "[24~",
     kTmuxCodes + ext(59) + ext(133) + ext(134)},
    {"tmux", kTmuxKeys + E + "OP" + E + "[1;2P", kTmuxCodes + ext(59) + ext(84)},
    {"tmux-256color", kTmuxKeys, kTmuxCodes},
    {"rxvt-unicode", kTmuxKeys + E + "[11~" + E + "[25~" + E + "[23~" + E + "[7~" + E + "[8~",
     kTmuxCodes + ext(59) + ext(86) + ext(133) + ext(71) + ext(79)},
    {"rxvt-unicode-256color", kTmuxKeys + E + "[11~" + E + "[23~", kTmuxCodes + ext(59) + ext(133)},
    {"rxvt", kTmuxKeys + E + "[33~" + E + "[23$" + E + "[23~",
     kTmuxCodes + ext(92) + ext(135) + ext(133)},
    {"vt220", kTmuxKeys + E + "OP" + E + "[25~" + E + "[23~",
     kTmuxCodes + ext(59) + ext(86) + ext(133)},
};

TEST(KeyTerminfo, CommonTerminals) {
  for (const TermCase& c : kTerms) {
    EXPECT_FALSE(key_terminfo_for(c.term).empty()) << c.term;
    EXPECT_EQ(decode(c.term, c.bytes), c.codes) << c.term;
  }
}

// The key a description names F11 is F11 on every terminal, never Shift+F1.
TEST(KeyTerminfo, F11IsNeverShifted) {
  for (const TermCase& c : kTerms)
    for (const KeyBinding& k : key_terminfo_for(c.term)) {
      if (k.bytes == E + "[23~") {
        EXPECT_EQ(k.scan, 133) << c.term;
      }
    }
}

TEST(KeyTerminfo, UnknownTypeHasNoKeys) {
  EXPECT_TRUE(key_terminfo_for("no-such-terminal-type").empty());
  EXPECT_EQ(decode("no-such-terminal-type", E + "[1;2P" + E + "[23~"), ext(84) + ext(133));
}

}  // namespace
