// Console character output through ANSI.SYS: the whole screen, its own attribute, the sequences.
#include <vector>

#include "console_fixture.h"

namespace {

using DosOutput = ConsoleTest;

struct CellWant {
  int col, row;
  char ch;
  uint8_t attr;
};

struct Case {
  const char* name;
  std::string bytes;
  int col, row;  // the cursor afterwards
  uint8_t ansi_attr;
  std::vector<CellWant> cells;
};

const std::string kEsc = "\x1b";

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// One table for teletype output and the sequences; every case starts on a clean screen.
// clang-format off
const Case kCases[] = {
    {"plain text", "AB", 3, 1, 0x07, {{1, 1, 'A', 0x07}, {2, 1, 'B', 0x07}}},
    {"CR", "AB\rC", 2, 1, 0x07, {{1, 1, 'C', 0x07}, {2, 1, 'B', 0x07}}},
    {"LF keeps the column", "A\nB", 3, 2, 0x07, {{2, 2, 'B', 0x07}}},
    {"BS not past column 1", "A\b\bX", 2, 1, 0x07, {{1, 1, 'X', 0x07}}},
    {"TAB to column 9", "\tX", 10, 1, 0x07, {{8, 1, ' ', 0x07}, {9, 1, 'X', 0x07}}},
    {"TAB from column 8", "1234567\tX", 10, 1, 0x07, {{8, 1, ' ', 0x07}, {9, 1, 'X', 0x07}}},
    {"TAB from column 9", "12345678\tX", 18, 1, 0x07, {{17, 1, 'X', 0x07}}},
    {"TAB blanks take the attribute", kEsc + "[44m\t", 9, 1, 0x17, {{1, 1, ' ', 0x17}}},
    {"BEL draws nothing", "\aA", 2, 1, 0x07, {{1, 1, 'A', 0x07}}},
    {"wrap at column 80", std::string(80, '-') + "X", 2, 2, 0x07, {{1, 2, 'X', 0x07}}},
    {"the door's colour sequence", kEsc + "[34;40;1m" + kEsc + "[5mHi" + kEsc + "[00;40m!",
     4, 1, 0x07, {{1, 1, 'H', 0x89}, {2, 1, 'i', 0x89}, {3, 1, '!', 0x07}}},
    {"fg in PC order", kEsc + "[31mR" + kEsc + "[33mY" + kEsc + "[36mC",
     4, 1, 0x03, {{1, 1, 'R', 0x04}, {2, 1, 'Y', 0x06}, {3, 1, 'C', 0x03}}},
    {"fg and bg", kEsc + "[32;44mG", 2, 1, 0x12, {{1, 1, 'G', 0x12}}},
    {"bright", kEsc + "[1;37mW", 2, 1, 0x0F, {{1, 1, 'W', 0x0F}}},
    {"reverse", kEsc + "[7mV", 2, 1, 0x70, {{1, 1, 'V', 0x70}}},
    {"reverse of colours", kEsc + "[31;42;7mV", 2, 1, 0x42, {{1, 1, 'V', 0x42}}},
    {"concealed", kEsc + "[31;44;8mQ", 2, 1, 0x11, {{1, 1, 'Q', 0x11}}},
    {"ESC[m alone resets", kEsc + "[1;31;5mX" + kEsc + "[mY",
     3, 1, 0x07, {{1, 1, 'X', 0x8C}, {2, 1, 'Y', 0x07}}},
    {"empty list changes nothing", kEsc + "[31m" + kEsc + "[;mX", 2, 1, 0x04, {{1, 1, 'X', 0x04}}},
    {"empty item skipped", kEsc + "[31m" + kEsc + "[;1mX", 2, 1, 0x0C, {{1, 1, 'X', 0x0C}}},
    {"unknown SGR ignored", kEsc + "[31;4;22;39mX", 2, 1, 0x04, {{1, 1, 'X', 0x04}}},
    {"parameters past 16 dropped", kEsc + "[" + repeat("1;", 20) + "31mR",
     2, 1, 0x0F, {{1, 1, 'R', 0x0F}}},
    {"CUP", kEsc + "[5;10HX", 11, 5, 0x07, {{10, 5, 'X', 0x07}}},
    {"CUP f and defaults", kEsc + "[;7fX" + kEsc + "[HY",
     2, 1, 0x07, {{7, 1, 'X', 0x07}, {1, 1, 'Y', 0x07}}},
    {"CUP clamped, then wraps and scrolls", kEsc + "[99;99HX", 1, 25, 0x07, {{80, 24, 'X', 0x07}}},
    {"CUU CUD CUF CUB",
     kEsc + "[10;10H" + kEsc + "[3A" + kEsc + "[B" + kEsc + "[4C" + kEsc + "[2DX",
     13, 8, 0x07, {{12, 8, 'X', 0x07}}},
    {"moves of 0 are 1, clamped at edges",
     kEsc + "[0B" + kEsc + "[0C" + kEsc + "[50A" + kEsc + "[99D",
     1, 1, 0x07, {}},
    {"CUF stops at column 80", kEsc + "[200C", 80, 1, 0x07, {}},
    {"ED 2 clears in the attribute and homes", "abc" + kEsc + "[44m" + kEsc + "[2J",
     1, 1, 0x17, {{1, 1, ' ', 0x17}, {80, 25, ' ', 0x17}}},
    {"ED 0 from the cursor", "abc\r\nxyz" + kEsc + "[1;2H" + kEsc + "[J",
     2, 1, 0x07, {{1, 1, 'a', 0x07}, {2, 1, ' ', 0x07}, {1, 2, ' ', 0x07}}},
    {"ED 1 up to the cursor", "abc\r\nxyz" + kEsc + "[2;2H" + kEsc + "[1J",
     2, 2, 0x07, {{1, 1, ' ', 0x07}, {2, 2, ' ', 0x07}, {3, 2, 'z', 0x07}}},
    {"EL to the end", "abcdef" + kEsc + "[1;3H" + kEsc + "[K",
     3, 1, 0x07, {{2, 1, 'b', 0x07}, {3, 1, ' ', 0x07}, {6, 1, ' ', 0x07}}},
    {"EL 1 and 2",
     "abcdef\r\nabcdef" + kEsc + "[1;3H" + kEsc + "[1K" + kEsc + "[2;3H" + kEsc + "[2K",
     3, 2, 0x07, {{3, 1, ' ', 0x07}, {4, 1, 'd', 0x07}, {6, 2, ' ', 0x07}}},
    {"save and restore", kEsc + "[5;5H" + kEsc + "[s" + kEsc + "[10;10H" + kEsc + "[uX",
     6, 5, 0x07, {{5, 5, 'X', 0x07}}},
    {"status request ignored", kEsc + "[6n", 1, 1, 0x07, {{1, 1, ' ', 0x07}, {2, 1, ' ', 0x07}}},
    {"key reassignment ignored", kEsc + "[0;68;\"dir\";13p" + kEsc + "[65;66p",
     1, 1, 0x07, {{1, 1, ' ', 0x07}}},
    {"modes ignored", kEsc + "[=7h" + kEsc + "[?25l" + kEsc + "[=7l",
     1, 1, 0x07, {{1, 1, ' ', 0x07}}},
    {"non-sequence byte after ESC shown", kEsc + "AB",
     3, 1, 0x07, {{1, 1, 'A', 0x07}, {2, 1, 'B', 0x07}}},
    {"ESC ESC [", kEsc + kEsc + "[31mR", 2, 1, 0x04, {{1, 1, 'R', 0x04}}},
    {"control byte ends a broken sequence", kEsc + "[12\rX", 2, 1, 0x07, {{1, 1, 'X', 0x07}}},
    {"ESC ends a broken sequence", kEsc + "[1;2" + kEsc + "[32mG", 2, 1, 0x02, {{1, 1, 'G', 0x02}}},
};
// clang-format on

TEST_F(DosOutput, TableOfBytesAndScreens) {
  for (const Case& c : kCases) {
    console_reset_headless();
    dos_write(c.bytes);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(console_cursor_col(), c.col);
    EXPECT_EQ(console_cursor_row(), c.row);
    EXPECT_EQ(console_ansi_attr(), c.ansi_attr);
    for (const CellWant& w : c.cells) {
      EXPECT_EQ(char(console_cell(w.col, w.row).ch), w.ch) << w.col << "," << w.row;
      EXPECT_EQ(console_cell(w.col, w.row).attr, w.attr) << w.col << "," << w.row;
    }
    EXPECT_FALSE(crt_key_pressed());
  }
}

// The interpreter gives an overlong sequence up and shows what follows; a sequence after that
// works again.
TEST_F(DosOutput, OverlongSequenceIsBoundedAndRecovers) {
  dos_write(kEsc + "[\"" + std::string(400, 'x') + "\r\n" + kEsc + "[32mG");
  EXPECT_NE(console_row_utf8(1).find("xxxx"), std::string::npos);
  EXPECT_LT(console_row_utf8(1).size() + console_row_utf8(2).size() + console_row_utf8(3).size() +
                console_row_utf8(4).size(),
            400u);
  EXPECT_EQ(console_cell(console_cursor_col() - 1, console_cursor_row()).ch, 'G');
  EXPECT_EQ(console_cell(console_cursor_col() - 1, console_cursor_row()).attr, 0x02);
}

TEST_F(DosOutput, WholeScreenWithItsOwnAttribute) {
  crt_window(10, 5, 20, 8);
  crt_set_text_attr(0x1E);
  dos_write("0123456789ABCDE");  // starts at the window's corner but ignores its edge
  EXPECT_EQ(cells(10, 5, 15), "0123456789ABCDE");
  EXPECT_EQ(console_cell(10, 5).attr, 0x07);
  EXPECT_EQ(crt_where_x(), 16);  // the one cursor, seen from the window
  EXPECT_EQ(crt_text_attr(), 0x1E);
}

TEST_F(DosOutput, LineFeedOnRow25ScrollsTheWholeScreen) {
  crt_window(1, 1, 80, 24);
  crt_write("top");
  crt_set_text_attr(0x4F);
  dos_write(kEsc + "[25;1Hbottom" + kEsc + "[44m\n");
  EXPECT_EQ(console_row_utf8(24), "bottom");
  EXPECT_EQ(console_row_utf8(25), "");
  EXPECT_EQ(console_cell(1, 25).attr, 0x17);  // the new line in ANSI.SYS's attribute
  EXPECT_EQ(console_row_utf8(1), "");         // "top" scrolled off although outside the window
  EXPECT_EQ(console_cursor_col(), 7);
  EXPECT_EQ(console_cursor_row(), 25);
}

TEST_F(DosOutput, BellIsCountedNotDrawn) {
  dos_write("\a\a");
  EXPECT_EQ(console_beep_count(), 2u);
  EXPECT_EQ(console_cursor_col(), 1);
}

}  // namespace
