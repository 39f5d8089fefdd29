// The board at full size, run by `make soak`: 50 and 100 nodes entering together, 100 kills in
// the bulletin write, 240 dropped lines.
#include <gtest/gtest.h>

#include "board_runs.h"

namespace {

TEST(BoardSoak, FiftyNodesEnterAtTheSameMoment) {
  RunNodesEnteringTogether(50);
}

TEST(BoardSoak, AHundredNodesEnterAtTheSameMoment) {
  RunNodesEnteringTogether(100);
}

TEST(BoardSoak, AHundredKillsDuringTheBulletinWrite) {
  RunKillsDuringTheWrite(100);
}

TEST(BoardSoak, TenNodesDroppingTheLine) {
  RunDisconnects(10, 6);
}

TEST(BoardSoak, AHundredNodesAnd240DroppedLines) {
  RunDisconnects(100, 240);
}

}  // namespace
