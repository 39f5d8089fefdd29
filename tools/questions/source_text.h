// A UTF-8 text of the question source as the CP437 bytes the door sends.
#pragma once

#include <string>
#include <string_view>

// Converts utf8 into *cp437. On failure returns false with *error saying why; only characters
// that the PC set can show are accepted, never control codes.
bool source_text_to_cp437(std::string_view utf8, std::string* cp437, std::string* error);
