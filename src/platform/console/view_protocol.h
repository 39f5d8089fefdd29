// The view of a node's local screen on a Unix socket: the frames the node sends and the keys
// a viewer sends back.
//
// A frame is the whole screen: "QVF", the version (1), the columns (80) and rows (25), the
// cursor's column and row (1-based), the low byte of the bell count and a reserved 0; then the
// 2000 cells row by row, each its CP437 character and PC attribute byte. The node sends one on
// attaching and then after changes, at most one every 15 ms; a viewer that falls behind misses
// whole frames, never part of one, and the next one it gets is the screen as it is then. The
// viewer sends PC key codes as the local keyboard gives them: an ordinary key as its byte, an
// extended key as 0 then its scan code (Shift+F1 is 0 84, Shift+F9 0 92).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console/screen_cell.h"

constexpr uint8_t kViewVersion = 1;
constexpr size_t kViewHeaderSize = 10;
constexpr size_t kViewFrameSize = kViewHeaderSize + size_t(kScreenCols) * kScreenRows * 2;

struct ViewFrame {
  ScreenCell cells[kScreenRows][kScreenCols];
  int cursor_col = 1, cursor_row = 1;
  uint8_t bells = 0;
};

// Appends the frame's bytes to out.
void view_encode_frame(const ViewFrame& frame, std::string& out);

// The viewer's side: frames out of the byte stream.
struct ViewFrameReader {
  std::string buffer;
  bool failed = false;
};
enum class ViewRead { NeedMore, Frame, Bad };
void view_frame_feed(ViewFrameReader& reader, std::string_view bytes);
// The next whole frame; Bad (with one line in error) on a stream that is not a view this
// reader understands, and from then on.
ViewRead view_frame_next(ViewFrameReader& reader, ViewFrame& frame, std::string& error);

// The node's side: key codes out of the viewer's bytes. An extended key is passed on only
// whole, so that its two codes reach the keyboard together.
struct ViewKeyReader {
  bool extended = false;
};
void view_keys_feed(ViewKeyReader& reader, std::string_view bytes, std::string& codes);
