// The 247-byte record of the door's question file: counted strings in fixed slots.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr std::size_t kQuestionRecordSize = 247;
inline constexpr std::size_t kQuestionLineMax = 60;
inline constexpr std::size_t kAnswerMax = 30;
inline constexpr std::size_t kQuestionLineOffset[2] = {0, 61};
inline constexpr std::size_t kAnswerOffset[4] = {122, 153, 184, 215};
inline constexpr std::size_t kCorrectAnswerOffset = 246;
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
