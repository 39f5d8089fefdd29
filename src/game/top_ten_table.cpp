// The single top-ten table and its order.
#include "game/top_ten_table.h"

#include <utility>

TopTenTable topTen;

void SortTopTen() {
  for (int i = 2; i <= 10; ++i) {
    for (int j = i - 1; j >= 1 && topTen.entryPercent[j + 1] > topTen.entryPercent[j]; --j) {
      std::swap(topTen.entryLine[j], topTen.entryLine[j + 1]);
      std::swap(topTen.entryPercent[j], topTen.entryPercent[j + 1]);
    }
  }
}
