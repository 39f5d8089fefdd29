// Encoding a question into its 247-byte record.
#include "question_record.h"

#include <algorithm>

namespace {

// The parser never hands over a longer text; the cut keeps a slot from spilling into the next.
void put_text(QuestionRecordBytes& rec, size_t offset, size_t max, const std::string& text) {
  size_t n = std::min(text.size(), max);
  rec[offset] = uint8_t(n);
  for (size_t i = 0; i < n; ++i) rec[offset + 1 + i] = uint8_t(text[i]);
}

}  // namespace

QuestionRecordBytes question_record_encode(const SourceQuestion& q) {
  QuestionRecordBytes rec{};
  for (int i = 0; i < 2; ++i) {
    put_text(rec, kQuestionLineOffset[i], kQuestionLineMax, q.line[i]);
    if (q.line[i].empty() && q.emptyLineMarker[i] != 0)
      rec[kQuestionLineOffset[i] + 1] = uint8_t(q.emptyLineMarker[i]);
  }
  // A one-line question shows no empty line under it.
  if (!q.hasSecondLine) rec[kQuestionLineOffset[1] + 1] = '\\';
  for (int i = 0; i < 4; ++i) put_text(rec, kAnswerOffset[i], kAnswerMax, q.answer[i]);
  rec[kCorrectAnswerOffset] = uint8_t(q.correctAnswer);
  return rec;
}

void question_record_append(std::string& file, const SourceQuestion& q) {
  QuestionRecordBytes rec = question_record_encode(q);
  file.append(reinterpret_cast<const char*>(rec.data()), rec.size());
}
