// Fuzzes the viewer's frame reader: any bytes from a socket, in chunks the input chooses.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console/view_protocol.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

// The first byte is the chunk size; the rest is the stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t chunk = size_t(data[0]) * 32 + 1;
  std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
  ViewFrameReader reader;
  ViewFrame frame;
  std::string error;
  size_t frames = 0;
  bool bad = false;
  for (size_t at = 0; at < stream.size(); at += chunk) {
    view_frame_feed(reader, stream.substr(at, chunk));
    ViewRead r;
    while ((r = view_frame_next(reader, frame, error)) == ViewRead::Frame) {
      ++frames;
      check(frame.cursor_col >= 1 && frame.cursor_col <= kScreenCols);
      check(frame.cursor_row >= 1 && frame.cursor_row <= kScreenRows);
    }
    if (r == ViewRead::Bad) {
      check(!error.empty() && error.find('\n') == std::string::npos);
      bad = true;
      break;
    }
    check(reader.buffer.size() < kViewFrameSize);
  }
  check(bad || frames == stream.size() / kViewFrameSize);
  // What decodes encodes to the same bytes.
  if (frames > 0 && !bad) {
    std::string again;
    view_encode_frame(frame, again);
    size_t last = (frames - 1) * kViewFrameSize;
    check(std::string_view(again).substr(0, 9) == stream.substr(last, 9));
    check(std::string_view(again).substr(kViewHeaderSize) ==
          stream.substr(last + kViewHeaderSize, kViewFrameSize - kViewHeaderSize));
  }
  return 0;
}
