// The question file: 247-byte records, asked in order from a random start.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos/pstring.h"

constexpr uint16_t kQuestionRecordSize = 247;

struct QuestionRecord {
  PString<60> questionLine[2];
  PString<30> answer[4];
  char correctAnswer = '\0';
  // The byte at the first character position of each question line's slot, whatever its
  // length byte says: "\" hides the line, ";" shows it empty.
  char lineMarker[2] = {};
};

extern QuestionRecord currentQuestion;
extern int16_t questionCursor;

// The record as stored: length bytes larger than their slot are cut to the slot.
QuestionRecord DecodeQuestionRecord(const uint8_t (&raw)[kQuestionRecordSize]);

// Ends the call on a question file that cannot serve: the message, then exit code 1.
[[noreturn]] void QuestionFileUnusable(std::string_view why);
constexpr const char* kNoQuestionsMessage = "Quorvex data file holds no questions!";

void StartQuestions();
void ReadNextQuestion();
