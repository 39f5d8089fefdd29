// The question file's 247-byte record: two question lines and four answers as counted strings in
// fixed slots (a length byte, then the characters), then the right answer's digit.
#pragma once

#include <cstddef>

inline constexpr std::size_t kQuestionRecordSize = 247;
inline constexpr std::size_t kQuestionLineMax = 60;
inline constexpr std::size_t kAnswerMax = 30;
inline constexpr std::size_t kQuestionLineOffset[2] = {0, 61};
inline constexpr std::size_t kAnswerOffset[4] = {122, 153, 184, 215};
inline constexpr std::size_t kCorrectAnswerOffset = 246;
