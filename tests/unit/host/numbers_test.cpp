// TrimBlanks, ParseNumber and NumberOrZero.
#include "host/numbers.h"

#include <gtest/gtest.h>

namespace {

struct ParseCase {
  const char* text;
  int32_t value;
  int errorPos;
};

TEST(ParseNumber, Cases) {
  const ParseCase cases[] = {
      {"2400", 2400, 0},
      {"   42", 42, 0},
      {"+7", 7, 0},
      {"-1", -1, 0},
      {"$960", 2400, 0},
      {"$ff", 255, 0},
      {"-$10", -16, 0},
      {"$FFFFFFFF", -1, 0},
      {"$7FFFFFFF", 2147483647, 0},
      {"2147483647", 2147483647, 0},
      {"0", 0, 0},
      {"", 0, 1},
      {"   ", 0, 4},
      {"+", 0, 2},
      {"-", 0, 2},
      {"$", 0, 2},
      {"$100000000", 0, 10},
      {"2147483648", 0, 10},
      {"99999999999", 0, 10},
      {"2400 bps", 0, 5},
      {"2400 ", 0, 5},
      {"12x", 0, 3},
      {"x", 0, 1},
      {"$G", 0, 2},
      {"\t5", 0, 1},
      {"1.5", 0, 2},
  };
  for (const ParseCase& c : cases) {
    int errorPos = -1;
    EXPECT_EQ(ParseNumber(c.text, errorPos), c.value) << '"' << c.text << '"';
    EXPECT_EQ(errorPos, c.errorPos) << '"' << c.text << '"';
  }
}

TEST(NumberOrZero, ErrorsReadAsZero) {
  EXPECT_EQ(NumberOrZero("115200"), 115200);
  EXPECT_EQ(NumberOrZero("2400 bps"), 0);
  EXPECT_EQ(NumberOrZero(""), 0);
}

TEST(TrimBlanks, Cases) {
  const std::pair<const char*, const char*> cases[] = {
      {"  2400  ", "2400"}, {"", ""},         {"     ", ""}, {"a b", "a b"},
      {"\tx\t", "\tx\t"},   {" \tx ", "\tx"}, {"x", "x"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(TrimBlanks(in).view(), out) << '"' << in << '"';
}

}  // namespace
