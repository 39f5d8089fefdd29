// The game: question screens, the timed answer, right, wrong and timed-out answers.
#pragma once

#include <cstdint>
#include <string_view>

// Time-outs in a row that end the questions.
constexpr uint8_t kTimeoutsEndingQuestions = 13;
// Time-outs in a row standing when the questions end that hang up on a remote caller: one fewer
// than end them, so that questions stopped for lack of time right after the twelfth hang up too.
constexpr uint8_t kTimeoutsHangingUp = 12;
// Minutes left at or below which the questions stop: the caller's time is used up.
constexpr int16_t kMinutesLeftEndingQuestions = 2;

void PlayQuestions();
// Waits up to answerTimeout seconds for one of the allowed keys; returns it upper-cased, or
// the last poll's key (normally 0) when the time is up.
char GetTimedKey(std::string_view allowed);
