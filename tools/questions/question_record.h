// A question as the tool holds it, and its encoding as a record of the door's question file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/question_record_layout.h"

// Record indices are 16-bit signed in the door.
inline constexpr int kMaxQuestionRecords = 32767;

// One question with its texts already in CP437, each within its slot.
struct SourceQuestion {
  std::string line[2];
  bool hasSecondLine = true;  // false: the source gave one line; line 2 is stored hidden
  // The marker ("\\" or ";") stored at the first position of an empty line, or 0.
  char emptyLineMarker[2] = {0, 0};
  std::string answer[4];
  char correctAnswer = '1';
  int sourceLine = 0;  // the line of its first Q:, for messages
};

using QuestionRecordBytes = std::array<uint8_t, kQuestionRecordSize>;

// Each text as its length byte and characters; the rest of every slot is zero.
QuestionRecordBytes question_record_encode(const SourceQuestion& q);
// The question's record added at the end of a question file's bytes.
void question_record_append(std::string& file, const SourceQuestion& q);
