// Whether bytes look like a question file at all, before their records are read.
#pragma once

#include <string>
#include <string_view>

// Why the bytes are not a question file ("its size, 100 bytes, is not a multiple of 247"), or
// empty when they may be one.
std::string question_file_doubt(std::string_view bytes);
