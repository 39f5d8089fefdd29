// The clock, minutes played and left, the time-used line and the time allowance file.
#include <gtest/gtest.h>

#include "door_fixture.h"
#include "host/clock_time.h"

namespace {

class TimeTest : public DoorFixture {
 protected:
  void StartAt(int hour, int minute, int second) {
    clock_use_virtual(LocalTime(2026, 12, 22, hour, minute, second));
    door.startClock = SecondsSinceMidnight();
  }
  static void Advance(int seconds) { clock_advance_us(uint64_t(seconds) * 1000000u); }
};

TEST_F(TimeTest, SecondsSinceMidnight) {
  StartAt(23, 59, 30);
  EXPECT_EQ(SecondsSinceMidnight(), 86370);
  Advance(30);
  EXPECT_EQ(SecondsSinceMidnight(), 0);
}

TEST_F(TimeTest, AcrossMidnight) {
  StartAt(23, 59, 30);
  door.timeAllowed = 10;
  Advance(5 * 60);
  EXPECT_EQ(MinutesPlayed(), 5);
  EXPECT_EQ(TimeLeft(), 5);
}

TEST_F(TimeTest, WholeMinutesAndNegativeLeft) {
  StartAt(10, 0, 0);
  door.timeAllowed = 1;
  Advance(59);
  EXPECT_EQ(MinutesPlayed(), 0);
  Advance(1);
  EXPECT_EQ(MinutesPlayed(), 1);
  Advance(125);
  EXPECT_EQ(MinutesPlayed(), 3);
  EXPECT_EQ(TimeLeft(), -2);
}

TEST_F(TimeTest, TimeUsedLine) {
  struct Case {
    int seconds;
    int16_t allowed;
    const char* line;
  };
  const Case cases[] = {
      {59, 10, "You have been playing 0 minutes with 10 remaining."},
      {60, 10, "You have been playing 1 minute with 9 remaining."},
      {119, 2, "You have been playing 1 minute with 1 remaining."},
      {180, 1, "You have been playing 3 minutes with -2 remaining."},
  };
  for (const Case& c : cases) {
    console_reset_headless();
    StartAt(8, 0, 0);
    door.timeAllowed = c.allowed;
    Advance(c.seconds);
    ShowTimeUsed();
    EXPECT_EQ(console_row_utf8(1), c.line);
  }
}

class TimeLimitsTest : public TimeTest {
 protected:
  int16_t Lookup(const char* file, int16_t level, int16_t fromDropFile = 30) {
    node.write("HXQUORVX.LMT", file);
    door.securityLevel = level;
    door.timeAllowed = fromDropFile;
    ReadTimeLimits();
    return door.timeAllowed;
  }
};

TEST_F(TimeLimitsTest, Cases) {
  struct Case {
    const char* file;
    int16_t level;
    int16_t minutes;
  };
  const Case cases[] = {
      {"10,15\r\n10,30\r\n", 10, 15},
      {"10,abc\r\n10,30\r\n", 10, 30},
      {"10 ,30\r\n", 10, 99},
      {"10, 30\r\n", 10, 30},
      {"  10,30  \r\n", 10, 30},
      {"10,30,5\r\n", 10, 99},
      {"1030\r\n", 10, 99},
      {"-5,20\r\n", -5, 20},
      {"255,60\r\n10,5\r\n", 10, 5},
      {"10,-3\r\n", 10, -3},
      {"10,0\r\n", 10, 0},
      {"10,45", 10, 45},
      {"20,1\n10,40\n", 10, 40},
      {"10,7\x1a"
       "10,8\r\n",
       10, 7},
      {"\x1a"
       "10,8\r\n",
       10, 99},
      {"$A,12\r\n", 10, 12},
      {"65546,12\r\n", 10, 12},
  };
  for (const Case& c : cases) EXPECT_EQ(Lookup(c.file, c.level, 99), c.minutes) << c.file;
}

TEST_F(TimeLimitsTest, NoFileLeavesTheDropFileAllowance) {
  door.securityLevel = 10;
  door.timeAllowed = 30;
  ReadTimeLimits();
  EXPECT_EQ(door.timeAllowed, 30);
}

}  // namespace
