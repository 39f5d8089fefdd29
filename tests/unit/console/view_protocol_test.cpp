// The view's frames and keys as bytes: round trips in any chunking, and streams refused.
#include "platform/console/view_protocol.h"

#include <gtest/gtest.h>

#include <string>

namespace {

ViewFrame SampleFrame() {
  ViewFrame f;
  for (int row = 0; row < kScreenRows; ++row)
    for (int col = 0; col < kScreenCols; ++col)
      f.cells[row][col] = ScreenCell{uint8_t(row * 7 + col), uint8_t(0xFF - col)};
  f.cursor_col = 80;
  f.cursor_row = 25;
  f.bells = 3;
  return f;
}

bool SameFrame(const ViewFrame& a, const ViewFrame& b) {
  for (int row = 0; row < kScreenRows; ++row)
    for (int col = 0; col < kScreenCols; ++col)
      if (a.cells[row][col].ch != b.cells[row][col].ch ||
          a.cells[row][col].attr != b.cells[row][col].attr)
        return false;
  return a.cursor_col == b.cursor_col && a.cursor_row == b.cursor_row && a.bells == b.bells;
}

TEST(ViewProtocol, FramesSurviveAnyChunking) {
  ViewFrame sent = SampleFrame();
  std::string bytes;
  view_encode_frame(sent, bytes);
  view_encode_frame(ViewFrame{}, bytes);
  ASSERT_EQ(bytes.size(), 2 * kViewFrameSize);
  for (size_t chunk : {size_t(1), size_t(9), size_t(1000), bytes.size()}) {
    ViewFrameReader reader;
    ViewFrame got;
    std::string error;
    int frames = 0;
    for (size_t at = 0; at < bytes.size(); at += chunk) {
      view_frame_feed(reader, std::string_view(bytes).substr(at, chunk));
      ViewRead r;
      while ((r = view_frame_next(reader, got, error)) == ViewRead::Frame) {
        EXPECT_TRUE(SameFrame(got, frames == 0 ? sent : ViewFrame{})) << chunk;
        ++frames;
      }
      ASSERT_EQ(r, ViewRead::NeedMore) << error;
    }
    EXPECT_EQ(frames, 2) << chunk;
  }
}

TEST(ViewProtocol, StreamsThatAreNotThisViewAreRefusedAtTheHeader) {
  std::string good;
  view_encode_frame(SampleFrame(), good);
  struct Case {
    size_t at;
    uint8_t value;
    const char* error;
  };
  const Case cases[] = {
      {0, 'X', "not a Quorvex screen view"},
      {3, 2, "the node sends view version 2; this viewer reads version 1"},
      {4, 132, "the node sends a screen of 132x25, not 80x25"},
      {5, 50, "the node sends a screen of 80x50, not 80x25"},
      {6, 0, "the node sends a cursor off the screen"},
      {7, 26, "the node sends a cursor off the screen"},
  };
  for (const Case& c : cases) {
    std::string bytes = good.substr(0, kViewHeaderSize);
    bytes[c.at] = char(c.value);
    ViewFrameReader reader;
    ViewFrame f;
    std::string error;
    view_frame_feed(reader, bytes);
    EXPECT_EQ(view_frame_next(reader, f, error), ViewRead::Bad) << c.error;
    EXPECT_EQ(error, c.error);
    // Broken for good: a good frame after it is not taken.
    view_frame_feed(reader, good);
    EXPECT_EQ(view_frame_next(reader, f, error), ViewRead::Bad);
  }
}

TEST(ViewProtocol, KeysPassOnlyWhole) {
  ViewKeyReader reader;
  std::string codes;
  view_keys_feed(reader, std::string("a\0", 2), codes);
  EXPECT_EQ(codes, "a");
  view_keys_feed(reader, std::string("\x54\0\0b", 4), codes);
  EXPECT_EQ(codes, std::string("a\0\x54\0\0b", 6));  // Shift+F1, then 0 0, then b
}

}  // namespace
