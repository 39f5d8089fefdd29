// The one path by which dialogue text reaches the caller and the local screen.
#pragma once

#include <string_view>

// WriteOut writes nothing while the call's outputAborted is set (see call/call_state.h, which
// also ends it).

void WriteOut(std::string_view text);
void WriteOutLine(std::string_view text);
void NewLine();
void CheckAbort();
