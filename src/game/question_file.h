// The question file: 247-byte records, asked in order from a random start.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "game/question_record_layout.h"
#include "platform/dos/pstring.h"
#include "platform/dos/record_file.h"

struct QuestionRecord {
  PString<kQuestionLineMax> questionLine[2];
  PString<kAnswerMax> answer[4];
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

// Opens the question file for reading in the current open mode: the node's HXQUORVX.DAT, or
// when the node has none the one installed with the program. Says on stderr which file it uses
// when it is the installed one, and what is wrong when none can be opened. Returns the open's
// DOS error (0: open).
int OpenQuestionRecords(RecordFile& file);
// The host path of the question file opened last, for messages.
const std::string& QuestionFilePath();

void StartQuestions();
void ReadNextQuestion();
