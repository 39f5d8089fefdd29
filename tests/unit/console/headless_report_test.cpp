// What an undrawn console tells the sysop on stderr when the program ends with a nonzero code.
#include <functional>
#include <vector>

#include "console_fixture.h"

namespace {

using HeadlessReport = ConsoleTest;

struct ReportCase {
  const char* name;
  std::function<void()> show;
  int exit_code;
  std::string stderr_text;
};

void Wait() {
  crt_key_pressed();
  crt_key_pressed();
}

std::string Dos(std::string_view bytes) {
  for (char c : bytes) dos_con_out(uint8_t(c));
  return {};
}

TEST_F(HeadlessReport, TheMessageBeforeTheEndAsOneLine) {
  const std::vector<ReportCase> cases = {
      {"direct lines joined by blanks",
       [] {
         crt_writeln("HXDOORS.DAT not found!");
         crt_writeln("Halting!!!");
         crt_writeln("  Local Usage:  ");
       },
       1, "hxquorvx: HXDOORS.DAT not found! Halting!!! Local Usage:\n"},
      {"DOS output without its colour sequences, CP437 as UTF-8",
       [] { Dos("\x1b[31;1mQuorvex data file not found!\x1b[0m\r\n\xFE done\r\n"); }, 1,
       "hxquorvx: Quorvex data file not found! done\n"},
      {"a line not ended yet", [] { crt_write("Port 9 has no UART"); }, 1,
       "hxquorvx: Port 9 has no UART\n"},
      {"what came before a wait is forgotten",
       [] {
         crt_writeln("Question 1");
         Wait();
         crt_key_pressed();
         Dos("Your Sysop is returning you to HALCYX!\r\n");
       },
       1, "hxquorvx: Your Sysop is returning you to HALCYX!\n"},
      {"a key test between lines of one message is no wait",
       [] {
         crt_key_pressed();
         Dos("first\r\n");
         crt_key_pressed();
         Dos("second\r\n");
       },
       1, "hxquorvx: first second\n"},
      {"the status line is not a message",
       [] {
         crt_writeln("Quorvex data file holds no questions!");
         crt_window(1, 25, 80, 25);
         crt_write("User: Night Owl");
         crt_window(1, 1, 80, 25);
       },
       1, "hxquorvx: Quorvex data file holds no questions!\n"},
      {"a normal end says nothing", [] { crt_writeln("Thank you for playing Quorvex!"); }, 0, ""},
      {"nothing shown, nothing said", [] {}, 5, ""},
  };
  for (const ReportCase& c : cases) {
    console_reset_headless();
    c.show();
    ::testing::internal::CaptureStderr();
    console_report_exit(c.exit_code);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.stderr_text) << c.name;
  }
}

TEST_F(HeadlessReport, AReasonOfThePlatformStandsForTheDialogue) {
  crt_writeln("Thank you for playing Quorvex!");
  ::testing::internal::CaptureStderr();
  console_report_exit(5, "C:\\HX\\DORBUL1.CLR: access denied (DOS error 5)");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "hxquorvx: C:\\HX\\DORBUL1.CLR: access denied (DOS error 5)\n");
}

TEST_F(HeadlessReport, TheNextLineCanBePassedOnAsItCompletes) {
  crt_writeln("before");
  ::testing::internal::CaptureStderr();
  console_report_next_line();
  crt_write("\xFE 16550");
  crt_writeln(" UART detected.");
  crt_writeln("after");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "hxquorvx: 16550 UART detected.\n");
  ::testing::internal::CaptureStderr();
  console_report_exit(1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "hxquorvx: before after\n");
}

}  // namespace
