// The top-ten table of the best percentages, its review screen and the caller's entry.
#pragma once

#include <cstdint>

#include "game/top_ten_table.h"
#include "platform/dos/pstring.h"

// Questions answered, right or wrong, that a caller needs to enter the top ten.
constexpr int kTopTenMinimumAnswers = 20;

void ShowTopTen(bool entered);
bool QualifiesForTopTen(int16_t percent);
void EnterTopTen();
// A new call in the same process (tests): the table and the newest kept generation seen go.
void ForgetTopTen();

// The percentage at the start of an entry line; 0 when it is not a number.
uint8_t EntryPercent(const Text& line);
// The caller's line: percentage, name behind dots, date as MM-DD-YY.
Text MakeEntryLine(int percent, const Text& name, int year, int month, int day);
