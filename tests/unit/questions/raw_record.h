// A question record as another program writes it, byte by byte, for the tests.
#pragma once

#include <string>

#include "question_record.h"

struct Raw {
  std::string line[2];
  std::string answer[4];
  char right = '1';
  char emptyMarker[2] = {0, 0};  // at the first position of an empty line
};

// Texts in their slots behind their length bytes; every other byte zero.
inline std::string raw_record(const Raw& r) {
  std::string rec(kQuestionRecordSize, '\0');
  auto put = [&](size_t off, const std::string& text) {
    rec[off] = char(text.size());
    rec.replace(off + 1, text.size(), text);
  };
  for (int i = 0; i < 2; ++i) {
    put(kQuestionLineOffset[i], r.line[i]);
    if (r.line[i].empty() && r.emptyMarker[i]) rec[kQuestionLineOffset[i] + 1] = r.emptyMarker[i];
  }
  for (int i = 0; i < 4; ++i) put(kAnswerOffset[i], r.answer[i]);
  rec[kCorrectAnswerOffset] = r.right;
  return rec;
}
