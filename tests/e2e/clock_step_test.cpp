// The real door under libfaketime, the system clock stepped under a running call.
#include <glob.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <future>
#include <string>

#include "caller.h"
#include "door_process.h"
#include "node_dir.h"
#include "socket_pair.h"

#if defined(__SANITIZE_ADDRESS__)
#define QV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

std::string FakeTimeLibrary() {
  glob_t g{};
  std::string found;
  if (glob("/usr/lib/*/faketime/libfaketime.so.1", 0, nullptr, &g) == 0 && g.gl_pathc > 0)
    found = g.gl_pathv[0];
  globfree(&g);
  return found;
}

// The entry line's date, as the door writes it, of a local day so many days from now.
std::string BerlinDate(int days_ahead) {
  time_t when = time(nullptr) + time_t(days_ahead) * 86400;
  tm t{};
  localtime_r(&when, &t);
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%02d", t.tm_mon + 1, t.tm_mday, t.tm_year % 100);
  return text;
}

void SetOffset(const std::string& file, const char* offset) {
  std::ofstream(file, std::ios::trunc) << offset << "\n";
}

// The call starts on the real time; at the first question the clock steps back 30 seconds,
// after the first answer a day ahead. The answer wait and the minutes carry on, and the entry
// carries the local date of the stepped clock.
TEST(ClockStep, CallSurvivesStepsOfTheSystemClock) {
#if defined(QV_ADDRESS_SANITIZER)
  GTEST_SKIP() << "libfaketime cannot be preloaded ahead of the address sanitizer";
#endif
  std::string library = FakeTimeLibrary();
  ASSERT_FALSE(library.empty()) << "libfaketime missing: run tools/install-deps.sh";
  NodeDir node;
  WriteQuestionFile(node, "HXQUORVX.DAT", 3);
  node.write("HXDOORS.DAT", NightOwlDropFile("38400"));
  std::string offset = node.path() + "/faketime.txt";
  SetOffset(offset, "+0");
  int fds[2] = {-1, -1};
  ASSERT_TRUE(OpenSocketPair(fds));
  setenv("TZ", "Europe/Berlin", 1);
  tzset();

  DoorOptions o;
  o.args = {"/D10", "--com1=fd:3"};
  o.pass_fd = fds[1];
  o.env = {"LD_PRELOAD=" + library, "FAKETIME_TIMESTAMP_FILE=" + offset, "FAKETIME_NO_CACHE=1",
           "FAKETIME_DONT_FAKE_MONOTONIC=1", "TZ=Europe/Berlin"};
  std::string dir = node.path();
  std::future<DoorRun> run = std::async(std::launch::async, [dir, o] { return RunDoor(dir, o); });
  Caller caller(fds[0]);
  const std::string prompt = "HALCYX]? ";
  ASSERT_TRUE(caller.WaitFor("Do you want ANSI/GRAPHICS? [y/n]")) << caller.Screen();
  caller.Type("n");
  ASSERT_TRUE(caller.WaitForNth(prompt, 1)) << caller.Screen();

  SetOffset(offset, "-30");
  EXPECT_FALSE(caller.WaitFor("Timed Out!", 2)) << caller.Screen();
  caller.Type("1");
  ASSERT_TRUE(caller.WaitFor("You are right!")) << caller.Screen();
  SetOffset(offset, "+86400");
  ASSERT_TRUE(caller.WaitForNth(prompt, 2)) << caller.Screen();
  EXPECT_NE(caller.Screen().find("You have been playing 0 minutes with 30 remaining."),
            std::string::npos)
      << caller.Screen();
  EXPECT_EQ(caller.Received().find("You have used all your allotted time!"), std::string::npos);

  for (int asked = 2; asked <= 21; ++asked) {
    ASSERT_TRUE(caller.WaitForNth(prompt, asked, 20)) << asked << "\n" << caller.Screen();
    caller.Type(asked <= 20 ? "1" : "q");
  }
  ASSERT_TRUE(caller.WaitFor("continue")) << caller.Screen();
  caller.Type("\r");
  ASSERT_TRUE(caller.WaitFor("Returning to HALCYX.  Please stand by...")) << caller.Screen();
  EXPECT_TRUE(caller.WaitForHangUp());
  DoorRun result = run.get();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(caller.Received().find("Timed Out!"), std::string::npos);
  std::string table = node.read("HXQUORVX.TOP");
  std::string entry = "NIGHT OWL.." + BerlinDate(1);
  EXPECT_NE(table.find(entry), std::string::npos) << table;
  unsetenv("TZ");
  tzset();
}

}  // namespace
