// The top-ten table in memory: the ten entry lines and their percentages, best first once sorted.
#pragma once

#include <cstdint>

#include "platform/dos/pstring.h"

struct TopTenTable {
  Text entryLine[11];        // slots 1 to 10
  uint8_t entryPercent[11];  // slots 1 to 10
};

extern TopTenTable topTen;

constexpr const char* kDefaultEntryLine = "  0% .................YOUR NAME COULD BE HERE";
constexpr const char* kTopTenTitle = "             - Top Ten Review -";

// Best percentage first; entries of the same percentage keep their order.
void SortTopTen();
