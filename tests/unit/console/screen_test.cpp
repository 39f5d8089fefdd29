// The Crt unit's screen: window, cursor, attribute rules and direct output.
#include "console_fixture.h"

namespace {

using CrtScreen = ConsoleTest;

TEST_F(CrtScreen, ValidWindowHomesCursorInvalidOnesAreIgnored) {
  crt_goto_xy(30, 12);
  crt_window(10, 5, 20, 8);
  EXPECT_EQ(console_cursor_col(), 10);
  EXPECT_EQ(console_cursor_row(), 5);
  EXPECT_EQ(crt_where_x(), 1);
  EXPECT_EQ(crt_where_y(), 1);
  crt_goto_xy(3, 2);

  struct Bad {
    int left, top, right, bottom;
  };
  for (Bad b : {Bad{0, 1, 80, 25}, Bad{1, 0, 80, 25}, Bad{1, 1, 81, 25}, Bad{1, 1, 80, 26},
                Bad{21, 5, 20, 8}, Bad{10, 9, 20, 8}}) {
    crt_window(b.left, b.top, b.right, b.bottom);
    ScreenWindow w = console_window();
    EXPECT_EQ(w.left, 10);
    EXPECT_EQ(w.top, 5);
    EXPECT_EQ(w.right, 20);
    EXPECT_EQ(w.bottom, 8);
    EXPECT_EQ(console_cursor_col(), 12) << b.left << "," << b.top << "," << b.right;
    EXPECT_EQ(console_cursor_row(), 6);
  }
  crt_window(5, 25, 5, 25);  // a single cell is a window
  EXPECT_EQ(console_window().top, 25);
}

TEST_F(CrtScreen, GotoOutsideTheWindowIsIgnored) {
  crt_window(1, 1, 80, 24);
  crt_goto_xy(7, 24);
  EXPECT_EQ(crt_where_x(), 7);
  EXPECT_EQ(crt_where_y(), 24);
  for (auto [x, y] : {std::pair{0, 5}, {5, 0}, {81, 5}, {5, 25}}) {
    crt_goto_xy(x, y);
    EXPECT_EQ(console_cursor_col(), 7);
    EXPECT_EQ(console_cursor_row(), 24);
  }
  crt_window(10, 5, 20, 8);
  crt_goto_xy(11, 4);  // the window is 11 x 4
  crt_goto_xy(12, 1);
  EXPECT_EQ(console_cursor_col(), 20);
  EXPECT_EQ(console_cursor_row(), 8);
}

TEST_F(CrtScreen, ClearFillsOnlyTheWindowInTheCurrentAttribute) {
  crt_write("x");
  crt_window(10, 5, 20, 8);
  crt_set_text_attr(0x1E);
  crt_write("abc");
  crt_clr_scr();
  EXPECT_EQ(crt_where_x(), 1);
  EXPECT_EQ(crt_where_y(), 1);
  for (int row = 5; row <= 8; ++row)
    for (int col = 10; col <= 20; ++col) {
      EXPECT_EQ(console_cell(col, row).ch, ' ');
      EXPECT_EQ(console_cell(col, row).attr, 0x1E);
    }
  EXPECT_EQ(console_cell(9, 5).attr, 0x07);
  EXPECT_EQ(console_cell(21, 8).attr, 0x07);
  EXPECT_EQ(console_cell(10, 9).attr, 0x07);
  EXPECT_EQ(console_cell(1, 1).ch, 'x');
}

TEST_F(CrtScreen, TextAttributeRules) {
  struct Case {
    const char* name;
    uint8_t before;
    void (*op)();
    uint8_t after;
  };
  const Case cases[] = {
      {"colour keeps background", 0x17, [] { crt_text_color(14); }, 0x1E},
      {"colour above 15 blinks", 0x17, [] { crt_text_color(14 + 16); }, 0x9E},
      {"colour up to 15 clears blink", 0x9E, [] { crt_text_color(7); }, 0x17},
      {"colour 255", 0x10, [] { crt_text_color(255); }, 0x9F},
      {"background keeps fore and blink", 0x9E, [] { crt_text_background(0); }, 0x8E},
      {"background uses 3 bits", 0x0E, [] { crt_text_background(9); }, 0x1E},
      {"high video", 0x17, [] { crt_high_video(); }, 0x1F},
      {"norm video restores start", 0x9E, [] { crt_norm_video(); }, 0x07},
  };
  for (const Case& c : cases) {
    crt_set_text_attr(c.before);
    c.op();
    EXPECT_EQ(crt_text_attr(), c.after) << c.name;
  }
}

TEST_F(CrtScreen, WriteUsesAttributeAndWrapsAtTheWindowEdge) {
  crt_window(10, 5, 20, 8);
  crt_set_text_attr(0x4F);
  crt_write("0123456789ABCDE");
  EXPECT_EQ(cells(10, 5, 11), "0123456789A");
  EXPECT_EQ(cells(10, 6, 5), "BCDE ");
  EXPECT_EQ(console_cell(21, 5).ch, ' ');  // nothing past the right edge
  EXPECT_EQ(console_cell(10, 6).attr, 0x4F);
  EXPECT_EQ(crt_where_x(), 5);
  EXPECT_EQ(crt_where_y(), 2);
}

TEST_F(CrtScreen, ScrollingMovesOnlyTheWindow) {
  for (int row = 1; row <= 25; ++row) {
    crt_window(1, row, 80, row);
    crt_write(std::string(80, char('A' + row - 1)).substr(0, 79));
  }
  crt_window(10, 5, 20, 8);
  crt_set_text_attr(0x30);
  crt_goto_xy(1, 4);
  crt_writeln("z");
  // Rows 6 to 8 moved up, the new bottom line is blank in the current attribute.
  EXPECT_EQ(cells(10, 5, 11), std::string(11, 'F'));
  EXPECT_EQ(cells(10, 7, 11), "z" + std::string(10, 'H'));
  EXPECT_EQ(cells(10, 8, 11), std::string(11, ' '));
  EXPECT_EQ(console_cell(10, 8).attr, 0x30);
  // Outside the window nothing moved.
  EXPECT_EQ(cells(9, 5, 1), "E");
  EXPECT_EQ(cells(21, 8, 1), "H");
  EXPECT_EQ(cells(10, 4, 11), std::string(11, 'D'));
  EXPECT_EQ(cells(10, 9, 11), std::string(11, 'I'));
  EXPECT_EQ(crt_where_x(), 1);
  EXPECT_EQ(crt_where_y(), 4);
}

// The output writer's step for a status line: CR LF on row 24 of a 24-row window scrolls the
// window and leaves row 25 alone.
TEST_F(CrtScreen, LineEndOnTheLastRowKeepsTheStatusLine) {
  crt_window(1, 25, 80, 25);
  crt_text_background(1);
  crt_clr_scr();
  crt_write("User:");
  crt_window(1, 1, 80, 24);
  crt_text_background(0);
  crt_write("top");
  crt_goto_xy(4, 24);
  crt_writeln();
  EXPECT_EQ(crt_where_x(), 1);
  EXPECT_EQ(crt_where_y(), 24);
  EXPECT_EQ(cells(1, 25, 5), "User:");
  EXPECT_EQ(console_cell(80, 25).attr, 0x17);
  EXPECT_EQ(cells(1, 1, 3), "   ");  // "top" scrolled off
}

TEST_F(CrtScreen, ControlCharactersInDirectOutput) {
  crt_window(5, 1, 40, 10);
  crt_write("abc\rX");  // CR: window column 1
  EXPECT_EQ(cells(5, 1, 3), "Xbc");
  crt_write("\nY");  // LF: next row, column kept
  EXPECT_EQ(console_cell(6, 2).ch, 'Y');
  crt_write("\r\b\b\bZ");  // BS stops at the window's left edge
  EXPECT_EQ(console_cell(5, 2).ch, 'Z');
  uint64_t beeps = console_beep_count();
  crt_write("\a");
  EXPECT_EQ(console_beep_count(), beeps + 1);
  EXPECT_EQ(console_cell(6, 2).ch, 'Y');  // the bell drew nothing
  crt_write("\t\x1b[m");                  // other controls and ESC are glyphs
  EXPECT_EQ(cells(6, 2, 4), "\t\x1b[m");
}

// DOS output may leave the shared cursor below the window; direct output still stays inside.
TEST_F(CrtScreen, DirectOutputBringsTheCursorBackIntoTheWindow) {
  crt_window(1, 1, 80, 24);
  dos_write("\x1b[25;10H");
  EXPECT_EQ(crt_where_y(), 25);
  crt_write("in");
  EXPECT_EQ(cells(10, 24, 2), "in");
  EXPECT_EQ(console_cell(10, 25).ch, ' ');
}

}  // namespace
