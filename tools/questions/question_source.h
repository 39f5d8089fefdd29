// The sysop's plain-text question source: parsed into questions or a list of errors.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "question_record.h"

struct QuestionSourceError {
  int line;  // from 1
  std::string message;
};

struct QuestionSource {
  std::vector<SourceQuestion> questions;  // only meaningful when errors is empty
  std::vector<QuestionSourceError> errors;
};

// After this many errors the parser reports one more line and stops reading.
inline constexpr int kQuestionSourceMaxErrors = 20;

QuestionSource question_source_parse(std::string_view text);
