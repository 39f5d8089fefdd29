// The game: question screens, the timed answer, right, wrong and timed-out answers.
#pragma once

#include <string_view>

void PlayQuestions();
// Waits up to answerTimeout seconds for one of the allowed keys; returns it upper-cased, or
// the last poll's key (normally 0) when the time is up.
char GetTimedKey(std::string_view allowed);
