// Encoding and decoding the screen view's frames and keys.
#include "platform/console/view_protocol.h"

namespace {

constexpr char kMagic[3] = {'Q', 'V', 'F'};

bool check_header(const std::string& b, std::string& error) {
  if (b.compare(0, 3, kMagic, 3) != 0) {
    error = "not a Quorvex screen view";
    return false;
  }
  if (uint8_t(b[3]) != kViewVersion) {
    error = "the node sends view version " + std::to_string(uint8_t(b[3])) +
            "; this viewer reads version " + std::to_string(kViewVersion);
    return false;
  }
  int cols = uint8_t(b[4]), rows = uint8_t(b[5]);
  if (cols != kScreenCols || rows != kScreenRows) {
    error = "the node sends a screen of " + std::to_string(cols) + "x" + std::to_string(rows) +
            ", not 80x25";
    return false;
  }
  int col = uint8_t(b[6]), row = uint8_t(b[7]);
  if (col < 1 || col > kScreenCols || row < 1 || row > kScreenRows) {
    error = "the node sends a cursor off the screen";
    return false;
  }
  return true;
}

}  // namespace

void view_encode_frame(const ViewFrame& frame, std::string& out) {
  out.append(kMagic, 3);
  out += char(kViewVersion);
  out += char(kScreenCols);
  out += char(kScreenRows);
  out += char(frame.cursor_col);
  out += char(frame.cursor_row);
  out += char(frame.bells);
  out += '\0';
  for (const auto& row : frame.cells)
    for (const ScreenCell& cell : row) {
      out += char(cell.ch);
      out += char(cell.attr);
    }
}

void view_frame_feed(ViewFrameReader& reader, std::string_view bytes) {
  if (!reader.failed) reader.buffer.append(bytes);
}

ViewRead view_frame_next(ViewFrameReader& reader, ViewFrame& frame, std::string& error) {
  if (reader.failed) {
    error = "the view stream is broken";
    return ViewRead::Bad;
  }
  std::string& b = reader.buffer;
  // The header is judged as soon as it is there, so a wrong peer is told at once.
  if (b.size() >= kViewHeaderSize && !check_header(b, error)) {
    reader.failed = true;
    b.clear();
    return ViewRead::Bad;
  }
  if (b.size() < kViewFrameSize) return ViewRead::NeedMore;
  frame.cursor_col = uint8_t(b[6]);
  frame.cursor_row = uint8_t(b[7]);
  frame.bells = uint8_t(b[8]);
  size_t at = kViewHeaderSize;
  for (auto& row : frame.cells)
    for (ScreenCell& cell : row) {
      cell.ch = uint8_t(b[at]);
      cell.attr = uint8_t(b[at + 1]);
      at += 2;
    }
  b.erase(0, kViewFrameSize);
  return ViewRead::Frame;
}

void view_keys_feed(ViewKeyReader& reader, std::string_view bytes, std::string& codes) {
  for (char c : bytes) {
    if (reader.extended) {
      codes += '\0';
      codes += c;
      reader.extended = false;
    } else if (c == '\0') {
      reader.extended = true;
    } else {
      codes += c;
    }
  }
}
