// A question file turned back into a source that builds the same records.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct QuestionExport {
  std::string source;               // UTF-8, one block a record, LF line ends
  std::vector<std::string> faults;  // "record N: what is wrong", one a line
};

// Every whole record that a source can state is written; one that cannot is left out with a
// comment in its place and each of its faults listed.
QuestionExport question_export(std::string_view bytes);
