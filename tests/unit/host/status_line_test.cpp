// The status line on row 25.
#include "host/status_line.h"

#include <gtest/gtest.h>

#include <string>

#include "door_fixture.h"

namespace {

class StatusLineTest : public DoorFixture {
 protected:
  static std::string Row25(int from, int count) {
    std::string s;
    for (int c = from; c < from + count; ++c) s += char(console_cell(c, 25).ch);
    return s;
  }
};

TEST_F(StatusLineTest, CellsAndColours) {
  door.userName = "Night Owl";
  door.securityLevel = 10;
  door.connectSpeed = 2400;
  DrawStatusLine();
  EXPECT_EQ(Row25(1, 5), "User:");
  EXPECT_EQ(Row25(7, 9), "Night Owl");
  EXPECT_EQ(Row25(40, 9), "Security:");
  EXPECT_EQ(Row25(50, 2), "10");
  EXPECT_EQ(Row25(60, 5), "Baud:");
  EXPECT_EQ(Row25(66, 4), "2400");
  const uint8_t label = 0x1F, value = 0x1E;
  EXPECT_EQ(console_cell(1, 25).attr, label);
  EXPECT_EQ(console_cell(40, 25).attr, label);
  EXPECT_EQ(console_cell(7, 25).attr, value);
  EXPECT_EQ(console_cell(66, 25).attr, value);
  EXPECT_EQ(console_cell(80, 25).attr, label);  // cleared in white on blue
  ScreenWindow w = console_window();
  EXPECT_EQ(w.top, 1);
  EXPECT_EQ(w.bottom, 24);
  EXPECT_EQ(crt_text_attr(), 0x07);  // light grey on black without ANSI
}

TEST_F(StatusLineTest, WithoutAColourDisplayTheValuesAreLightGrey) {
  console_set_headless_colour(false);
  door.userName = "Night Owl";
  DrawStatusLine();
  EXPECT_EQ(console_cell(7, 25).attr, 0x17);
  EXPECT_EQ(console_cell(50, 25).attr, 0x17);
  EXPECT_EQ(console_cell(1, 25).attr, 0x1F);
}

TEST_F(StatusLineTest, LocalShowsNotApplicable) {
  door.userName = "Local Usage";
  door.securityLevel = 10;
  door.isLocal = true;
  DrawStatusLine();
  EXPECT_EQ(Row25(7, 11), "Local Usage");
  EXPECT_EQ(Row25(66, 4), "N/A ");
}

TEST_F(StatusLineTest, HiddenWhenLineOneIsNegative) {
  door.dropLineOne = -1;
  crt_text_color(14);
  DrawStatusLine();
  EXPECT_EQ(Row25(1, 5), "     ");
  EXPECT_EQ(console_window().bottom, 25);
  EXPECT_EQ(crt_text_attr(), 0x07);
}

TEST_F(StatusLineTest, AnsiKeepsTheForeground) {
  door.ansiEnabled = true;
  crt_text_color(14);
  DrawStatusLine();
  EXPECT_EQ(crt_text_attr() & 0x70, 0);
  EXPECT_EQ(crt_text_attr() & 0x0F, 14);
}

TEST_F(StatusLineTest, CursorMovesUpOneRowInTheNewWindow) {
  crt_goto_xy(12, 25);
  DrawStatusLine();
  EXPECT_EQ(crt_where_x(), 12);
  EXPECT_EQ(crt_where_y(), 24);
  console_reset_headless();
  crt_goto_xy(5, 1);
  DrawStatusLine();
  EXPECT_EQ(crt_where_x(), 1);
  EXPECT_EQ(crt_where_y(), 1);
}

TEST_F(StatusLineTest, LongNameLeavesTheLabelsStanding) {
  door.userName = std::string(200, 'N');
  DrawStatusLine();
  EXPECT_EQ(Row25(1, 5), "User:");
  EXPECT_EQ(Row25(40, 9), "Security:");
  EXPECT_EQ(Row25(60, 5), "Baud:");
  EXPECT_EQ(console_window().bottom, 24);
}

// A name longer than 33 characters is cut before the "Security:" label; the row never scrolls.
TEST_F(StatusLineTest, ALongNameEndsBeforeTheSecurityLabel) {
  for (size_t length : {size_t(33), size_t(34), size_t(80), size_t(255)}) {
    door.userName = std::string(length, 'N');
    door.securityLevel = 10;
    door.connectSpeed = 2400;
    DrawStatusLine();
    EXPECT_EQ(Row25(7, 33), std::string(33, 'N')) << length;
    EXPECT_EQ(Row25(40, 9), "Security:") << length;
    EXPECT_EQ(Row25(1, 5), "User:") << length;
    EXPECT_EQ(Row25(66, 4), "2400") << length;
  }
}

}  // namespace
