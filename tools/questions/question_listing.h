// A readable listing of an existing question file, for the sysop to check it.
#pragma once

#include <string>
#include <string_view>

struct QuestionListing {
  std::string text;  // UTF-8, one item a line
  int problems = 0;  // things the door would trip over or show wrongly
};

// Lists every whole record of a file's bytes, whatever they hold; never reads past them.
QuestionListing question_listing(std::string_view bytes);
