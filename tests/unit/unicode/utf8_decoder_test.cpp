// The strict UTF-8 decoder against the well-formed sequences and their nearest ill-formed ones.
#include "platform/unicode/utf8_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The whole text decoded, an ill-formed part as -1.
std::vector<long> decode(const std::string& s) {
  std::vector<long> out;
  for (size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    size_t before = i;
    out.push_back(utf8_next(s, &i, &cp) ? long(cp) : -1);
    if (i == before) ++i;  // the byte that broke a sequence off begins the next
  }
  return out;
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<long> cps;
};

const Case kCases[] = {
    {"ASCII and NUL", std::string("a\0", 2), {'a', 0}},
    {"the edges of each length",
     "\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
     {0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF}},
    {"around the surrogates", "\xED\x9F\xBF\xEE\x80\x80", {0xD7FF, 0xE000}},
    {"overlong NUL in three bytes", "\xE0\x80\x80", {-1, -1, -1}},
    {"overlong Ctrl+C in three bytes", "\xE0\x80\x83", {-1, -1, -1}},
    {"overlong in two bytes", "\xC0\x80\xC1\xBF", {-1, -1, -1, -1}},
    {"overlong in four bytes", "\xF0\x8F\xBF\xBF", {-1, -1, -1, -1}},
    {"surrogates", "\xED\xA0\x80\xED\xBF\xBF", {-1, -1, -1, -1, -1, -1}},
    {"above U+10FFFF", "\xF4\x90\x80\x80\xF5\x80", {-1, -1, -1, -1, -1, -1}},
    {"cut short by a new character",
     "\xE2\x96"
     "a",
     {-1, 'a'}},
    {"cut short by the end", "\xF0\x9F\x98", {-1}},
    {"stray continuation and FFh",
     "\x80\xFF"
     "b",
     {-1, -1, 'b'}},
};

TEST(Utf8Decoder, WholeTexts) {
  for (const Case& c : kCases) EXPECT_EQ(decode(c.bytes), c.cps) << c.name;
}

// Byte by byte, a sequence cut short hands back the byte that cut it.
TEST(Utf8Decoder, StreamingHandsBackTheBreakingByte) {
  Utf8Decoder d;
  char32_t cp = 0;
  EXPECT_EQ(utf8_step(d, 0xE2, &cp), Utf8Step::More);
  EXPECT_TRUE(utf8_open(d));
  EXPECT_EQ(utf8_step(d, 0x1B, &cp), Utf8Step::BadAgain);
  EXPECT_FALSE(utf8_open(d));
  EXPECT_EQ(utf8_step(d, 0x1B, &cp), Utf8Step::Char);
  EXPECT_EQ(cp, U'\x1B');
  EXPECT_EQ(utf8_step(d, 0xE0, &cp), Utf8Step::More);
  EXPECT_EQ(utf8_step(d, 0x80, &cp), Utf8Step::BadAgain);
  EXPECT_EQ(utf8_step(d, 0x80, &cp), Utf8Step::Bad);
}

}  // namespace
