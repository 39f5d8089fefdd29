// The question loop.
#include "game/question_loop.h"

#include <string>

#include "core/door_state.h"
#include "game/question_file.h"
#include "game/timed_key.h"
#include "host/clock_time.h"
#include "termio/carrier.h"
#include "termio/colour_writer.h"
#include "termio/hang_up.h"
#include "termio/output_writer.h"

namespace {

constexpr size_t kColumnWidth = 36;

std::string PadColumn(std::string text) {
  if (text.size() < kColumnWidth) text.resize(kColumnWidth, ' ');
  return text;
}

void WriteRule() {
  for (int i = 0; i < 50; ++i) WriteStyled("-", 0, false);
  NewLine();
}

void WriteQuestionLine(int i) {
  if (currentQuestion.lineMarker[i] == '\\') return;
  if (currentQuestion.lineMarker[i] == ';') {
    NewLine();
    return;
  }
  WriteStyledLine(currentQuestion.questionLine[i].view(), 5, false);
}

std::string AnswerText(int i) {
  return "<" + std::to_string(i + 1) + "> " + currentQuestion.answer[i].str();
}

void ShowQuestionScreen() {
  WriteStyledLine(door.headerLine.view(), 7, false);
  ShowTimeUsed();
  WriteRule();
  WriteStyled(PadColumn("RIGHT: " + std::to_string(door.rightCount)), 7, false);
  WriteStyledLine("WRONG: " + std::to_string(door.wrongCount), 4, false);
  WriteRule();
  NewLine();
  WriteStyledLine("QUESTION:", 3, false);
  WriteQuestionLine(0);
  WriteQuestionLine(1);
  NewLine();
  WriteStyled(PadColumn(AnswerText(0)), 5, false);
  WriteStyledLine(AnswerText(1), 5, false);
  WriteStyled(PadColumn(AnswerText(2)), 5, false);
  WriteStyledLine(AnswerText(3), 5, false);
  NewLine();
  EndOutputAbort();
  WriteStyled("Enter Answer: [1,2,3,4,<Q>uit to HALCYX]? ", 6, false);
}

// A time-out is never right, even for a record whose answer byte is NUL.
void Judge() {
  if (door.lastKey != '\0' && door.lastKey == currentQuestion.correctAnswer) {
    ++door.rightCount;
    WriteStyledLine("You are right!", 7, true);
    NewLine();
  } else if (door.quitRequested) {
  } else if (door.lastKey == '\0') {
    WriteStyledLine("Timed Out!", 4, true);
    ++door.consecutiveTimeouts;
    ++door.wrongCount;
    NewLine();
  } else {
    WriteStyledLine("Sorry, you are wrong!", 4, false);
    ++door.wrongCount;
    NewLine();
  }
}

bool KeepAsking() {
  if (door.quitRequested) return false;
  CarrierCheck();
  if (TimeLeft() <= 2) return false;
  return door.consecutiveTimeouts < 13;
}

}  // namespace

char GetTimedKey(std::string_view allowed) {
  return WaitForTimedKey(allowed, door.answerTimeout);
}

void PlayQuestions() {
  StartQuestions();
  while (KeepAsking()) {
    ReadNextQuestion();
    CarrierCheck();
    ShowQuestionScreen();
    door.lastKey = GetTimedKey("1234Q");
    if (UpCase(door.lastKey) == 'Q') door.quitRequested = true;
    WriteStyledLine(std::string_view(&door.lastKey, 1), 1, false);
    NewLine();
    if (door.lastKey != '\0') door.consecutiveTimeouts = 0;
    Judge();
  }
  if (door.consecutiveTimeouts >= 12 && !door.isLocal) HangUp();
}
