// The question loop.
#include "game/question_loop.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "call/call_clock.h"
#include "call/call_state.h"
#include "game/question_file.h"
#include "game/time_used.h"
#include "game/timed_key.h"
#include "termio/carrier.h"
#include "termio/colour_writer.h"
#include "termio/hang_up.h"
#include "termio/output_writer.h"

namespace {

constexpr size_t kColumnWidth = 36;

std::string PadColumn(std::string_view text) {
  if (text.size() >= kColumnWidth) return std::string(text);
  std::string padded(kColumnWidth, ' ');
  std::copy(text.begin(), text.end(), padded.begin());
  return padded;
}

void WriteRule() {
  for (int i = 0; i < 50; ++i) WriteStyled("-", kClassPlain, false);
  NewLine();
}

void WriteQuestionLine(int i) {
  if (currentQuestion.lineMarker[i] == '\\') return;
  if (currentQuestion.lineMarker[i] == ';') {
    NewLine();
    return;
  }
  WriteStyledLine(currentQuestion.questionLine[i].view(), kClassMagenta, false);
}

std::string AnswerText(int i) {
  return "<" + std::to_string(i + 1) + "> " + currentQuestion.answer[i].str();
}

void ShowQuestionScreen() {
  WriteStyledLine(door.headerLine.view(), kClassWhite, false);
  ShowTimeUsed();
  WriteRule();
  WriteStyled(PadColumn("RIGHT: " + std::to_string(door.rightCount)), kClassWhite, false);
  WriteStyledLine("WRONG: " + std::to_string(door.wrongCount), kClassRed, false);
  WriteRule();
  NewLine();
  WriteStyledLine("QUESTION:", kClassCyan, false);
  WriteQuestionLine(0);
  WriteQuestionLine(1);
  NewLine();
  WriteStyled(PadColumn(AnswerText(0)), kClassMagenta, false);
  WriteStyledLine(AnswerText(1), kClassMagenta, false);
  WriteStyled(PadColumn(AnswerText(2)), kClassMagenta, false);
  WriteStyledLine(AnswerText(3), kClassMagenta, false);
  NewLine();
  EndOutputAbort();
  WriteStyled("Enter Answer: [1,2,3,4,<Q>uit to HALCYX]? ", kClassYellow, false);
}

// A time-out is never right, even for a record whose answer byte is NUL. A quit that is not the
// right answer is neither shown nor counted.
void Judge() {
  if (door.lastKey != '\0' && door.lastKey == currentQuestion.correctAnswer) {
    ++door.rightCount;
    WriteStyledLine("You are right!", kClassWhite, true);
    NewLine();
    return;
  }
  if (door.quitRequested) return;
  if (door.lastKey == '\0') {
    WriteStyledLine("Timed Out!", kClassRed, true);
    ++door.consecutiveTimeouts;
    ++door.wrongCount;
    NewLine();
  } else {
    WriteStyledLine("Sorry, you are wrong!", kClassRed, false);
    ++door.wrongCount;
    NewLine();
  }
}

bool KeepAsking() {
  if (door.quitRequested) return false;
  CarrierCheck();
  if (TimeLeft() <= kMinutesLeftEndingQuestions) return false;
  return door.consecutiveTimeouts < kTimeoutsEndingQuestions;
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
    WriteStyledLine(std::string_view(&door.lastKey, 1), kClassBlue, false);
    NewLine();
    if (door.lastKey != '\0') door.consecutiveTimeouts = 0;
    Judge();
  }
  if (door.consecutiveTimeouts >= kTimeoutsHangingUp && !door.isLocal) HangUp();
}
