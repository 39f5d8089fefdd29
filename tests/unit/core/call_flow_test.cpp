// The command line, the banner and the exit procedure.
#include "core/call_flow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "call/call_clock.h"
#include "call/call_state.h"
#include "core/shutdown.h"
#include "fresh_call.h"
#include "node_dir.h"
#include "platform/console/console.h"
#include "platform/dos/process.h"
#include "platform/machine/clock.h"
#include "platform/machine/machine.h"

namespace {

using CoreTest = FreshCallTest;

struct CommandLineCase {
  std::vector<std::string> params;
  bool isLocal;
  int16_t answerTimeout;
  const char* bulletinBase;
};

TEST_F(CoreTest, ParseCommandLine) {
  const CommandLineCase cases[] = {
      {{"/d25"}, false, 25, ""},
      {{"/D"}, false, 10, ""},
      {{"/DX"}, false, 10, ""},
      {{"X/D25"}, false, 10, ""},
      {{"/D-3"}, false, -3, ""},
      {{"/D70000"}, false, 4464, ""},
      {{"/l"}, true, 10, ""},
      {{"local"}, true, 10, ""},
      {{"/LOCAL"}, true, 10, ""},
      {{"X/L"}, true, 10, ""},
      {{"/P", "C:\\LOCAL\\BUL"}, true, 10, "C:\\LOCAL\\BUL"},
      {{"/P"}, false, 10, ""},
      {{"/P", ""}, false, 10, ""},
      {{"/p", "c:\\hx\\display\\dorbul1.ans"}, false, 10, "C:\\HX\\DISPLAY\\DORBUL1"},
      {{"/P", "C:\\BULLETINS\\VERYLONGNAME"}, false, 10, "C:\\BULLETINS\\VERYLONG"},
      {{"/P", ".X"}, false, 10, ""},
      {{"/P", "A:\\ONE", "/P", "B:\\TWO"}, false, 10, "B:\\TWO"},
      {{"/P", "/D7"}, false, 7, "refused"},
      {{"/P", "/P"}, false, 10, "refused"},
      {{"/P", "/srv/bbs/BUL"}, false, 10, "refused"},
      {{"/P", "C:\\HX\\X.Y/LONGFILENAME"}, true, 10, "C:\\HX\\X"},  // "/L" in it too
      {{"/P", "C:\\HX/BUL"}, false, 10, "refused"},
      {{"/P", "D:" + std::string(65, 'D') + "\\BUL"}, false, 10, "refused"},
      {{"/P", "D:" + std::string(64, 'D') + "\\BUL"},
       false,
       10,
       "D:DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD\\BUL"},
      {{"/P", "D:\\" + std::string(70, 'D') + "\\SUB\\BUL"}, false, 10, "refused"},
      {{"/PX", "C:\\BUL"}, false, 10, ""},
  };
  for (const CommandLineCase& c : cases) {
    ResetCall();
    dos_set_params(c.params);
    ParseCommandLine();
    std::string label = c.params[0] + (c.params.size() > 1 ? " " + c.params[1] : "");
    EXPECT_EQ(door.isLocal, c.isLocal) << label;
    EXPECT_EQ(door.answerTimeout, c.answerTimeout) << label;
    // A refused /P leaves a base that no file name fits after: every open of the table fails.
    if (std::string_view(c.bulletinBase) == "refused")
      EXPECT_EQ(door.bulletinBase.length(), 79) << label;
    else
      EXPECT_EQ(door.bulletinBase.view(), c.bulletinBase) << label;
  }
}

TEST_F(CoreTest, BannerIsEightBoxLinesOf47Characters) {
  door.ansiEnabled = true;
  ShowBanner();
  for (int row = 1; row <= 8; ++row) {
    EXPECT_EQ(console_cell(1, row).ch, row == 1 ? 201 : row == 8 ? 200 : 186) << row;
    EXPECT_EQ(console_cell(47, row).ch, row == 1 ? 187 : row == 8 ? 188 : 186) << row;
    EXPECT_EQ(console_cell(48, row).ch, ' ') << row;
    EXPECT_EQ(console_cell(1, row).attr, 0x0E) << row;  // bright yellow from ESC[33;40;1m
  }
  for (int col = 2; col <= 46; ++col) EXPECT_EQ(console_cell(col, 1).ch, 205);
  EXPECT_EQ(console_row_utf8(2), "║  " + std::string(11, '>') + " QUORVEX " + std::string(11, '<') +
                                     std::string(12, ' ') + "║");
  EXPECT_EQ(console_row_utf8(3).rfind("║               Release 1.1 ", 0), 0u);
  EXPECT_EQ(console_row_utf8(4).rfind("║      Quorvex For HALCYX Doors ", 0), 0u);
  EXPECT_EQ(crt_text_attr() & 0x80, 0);
}

TEST_F(CoreTest, ClosingMessages) {
  struct Case {
    uint8_t timeouts;
    int16_t allowed;
    bool local;
    bool tryAgain, timeUsed, standBy;
  };
  const Case cases[] = {
      {12, 10, true, false, false, false}, {13, 10, true, true, false, false},
      {0, 2, true, false, true, false},    {0, 3, true, false, false, false},
      {13, 1, false, true, true, true},
  };
  for (const Case& c : cases) {
    StartFreshCall(LocalTime(2026, 12, 22, 12));
    door.consecutiveTimeouts = c.timeouts;
    door.timeAllowed = c.allowed;
    door.startClock = SecondsSinceMidnight();
    door.isLocal = c.local;
    ShowClosingMessages();
    std::string screen = console_screen_utf8();
    auto has = [&](const char* t) { return screen.find(t) != std::string::npos; };
    EXPECT_EQ(has("Try again when you have time to play the game!\n"), c.tryAgain);
    EXPECT_EQ(has("You have used all your allotted time!\n"), c.timeUsed);
    EXPECT_TRUE(has("Thank you for playing Quorvex!\n"));
    EXPECT_EQ(has("Thank you for playing Quorvex!\nReturning to HALCYX.  Please stand by...\n"),
              c.standBy);
    EXPECT_TRUE(has("╚═════════════════════════════════════════════╝"));
  }
}

TEST_F(CoreTest, ShutdownClearsRow25AndLeavesGreyOnBlackAtRow24) {
  crt_window(1, 25, 80, 25);
  crt_text_color(15);
  crt_text_background(1);
  crt_clr_scr();
  crt_write("User: someone");
  crt_window(1, 1, 80, 24);
  crt_text_color(14);
  ShutdownCall();
  EXPECT_EQ(console_row_utf8(25), "");
  ScreenWindow w = console_window();
  EXPECT_EQ(w.top, 1);
  EXPECT_EQ(w.bottom, 25);
  EXPECT_EQ(crt_where_x(), 1);
  EXPECT_EQ(crt_where_y(), 24);
  EXPECT_EQ(crt_text_attr(), 0x07);
}

TEST_F(CoreTest, ShutdownRunsAndPassesOnToThePreviousExitProcedure) {
  EXPECT_EXIT(
      {
        dos_exit_proc = [] { _exit(dos_exit_code + 40); };
        RegisterShutdown();
        Halt(3);
      },
      ::testing::ExitedWithCode(43), "");
}

}  // namespace
