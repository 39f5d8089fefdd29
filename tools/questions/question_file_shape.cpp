// A file whose size or length bytes make no sense as records is named as no question file.
#include "question_file_shape.h"

#include "question_record.h"

namespace {

bool lengths_fit(std::string_view rec) {
  for (size_t off : kQuestionLineOffset)
    if (uint8_t(rec[off]) > kQuestionLineMax) return false;
  for (size_t off : kAnswerOffset)
    if (uint8_t(rec[off]) > kAnswerMax) return false;
  return true;
}

}  // namespace

std::string question_file_doubt(std::string_view bytes) {
  if (bytes.size() % kQuestionRecordSize != 0)
    return "its size, " + std::to_string(bytes.size()) + " bytes, is not a multiple of " +
           std::to_string(kQuestionRecordSize);
  size_t records = bytes.size() / kQuestionRecordSize, misfits = 0;
  for (size_t k = 0; k < records; ++k)
    misfits += !lengths_fit(bytes.substr(k * kQuestionRecordSize, kQuestionRecordSize));
  // One damaged record is a damaged question file; most of them, something else entirely.
  if (records > 0 && 2 * misfits >= records)
    return std::to_string(misfits) + " of its " + std::to_string(records) +
           " records have length bytes beyond their slots";
  return "";
}
