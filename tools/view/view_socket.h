// A node's view socket from the viewer's side: connecting and reading frames.
#pragma once

#include <string>

#include "platform/console/view_protocol.h"

// Connects to the socket at path; -1 with one line in error.
int view_connect(const std::string& path, std::string& error);
// Reads from fd into reader until a whole frame is there or timeout_ms passes; false with one
// line in error (a closed view, not a view, no frame in time).
bool view_read_frame(int fd, ViewFrameReader& reader, ViewFrame& frame, int timeout_ms,
                     std::string& error);
// Row `row` (1-based) of a frame as UTF-8, trailing blanks removed.
std::string view_frame_row(const ViewFrame& frame, int row);
