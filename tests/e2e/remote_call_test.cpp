// The real door with a caller on COM1 over a socket the host passes on.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <future>
#include <string>
#include <vector>

#include "caller.h"
#include "door_process.h"
#include "node_dir.h"
#include "pty_door.h"
#include "socket_pair.h"
#include "whole_game.h"

namespace {

class RemoteCall : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteQuestionFile(node, "HXQUORVX.DAT", 3);
    node.write("HXDOORS.DAT", NightOwlDropFile("2400"));
    ASSERT_TRUE(OpenSocketPair(fds));
  }
  // Starts the door with its end of the socket as COM1; the test keeps the other end.
  std::future<DoorRun> Start(std::vector<std::string> args) {
    DoorOptions o;
    o.args = std::move(args);
    o.args.push_back("--com1=fd:3");
    o.pass_fd = fds[1];
    std::string dir = node.path();
    return std::async(std::launch::async, [dir, o] { return RunDoor(dir, o); });
  }
  NodeDir node;
  int fds[2] = {-1, -1};
};

TEST_F(RemoteCall, CallerPlaysAndIsHandedBack) {
  std::future<DoorRun> run = Start({});
  Caller caller(fds[0]);
  ASSERT_TRUE(ReachFirstQuestion(caller));
  EXPECT_NE(caller.Screen().find("You have been playing 0 minutes with 30 remaining."),
            std::string::npos);
  caller.Type("1");
  ASSERT_TRUE(caller.WaitFor("You are right!")) << caller.Screen();
  ASSERT_TRUE(caller.WaitForNth("HALCYX]? ", 2)) << caller.Screen();
  EXPECT_NE(caller.Screen().find("RIGHT: 1"), std::string::npos);
  caller.Type("q");
  ASSERT_TRUE(caller.WaitFor("Returning to HALCYX.  Please stand by...")) << caller.Screen();
  EXPECT_TRUE(caller.WaitForHangUp());
  DoorRun result = run.get();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // The sysop saw the same dialogue, with the UART found on the line to the caller.
  EXPECT_NE(result.screen.find("Returning to HALCYX.  Please stand by..."), std::string::npos);
  // The caller never sees the status line or the UART line.
  EXPECT_EQ(caller.Received().find("UART detected"), std::string::npos);
  EXPECT_EQ(caller.Received().find("Security:"), std::string::npos);
}

TEST_F(RemoteCall, ColourSequencesReachTheCaller) {
  std::future<DoorRun> run = Start({});
  Caller caller(fds[0]);
  ASSERT_TRUE(caller.WaitFor("[y/n]"));
  // The banner is written before colour is on: plain text, and the box in CP437.
  EXPECT_EQ(caller.Received().find('\x1b'), std::string::npos);
  EXPECT_NE(caller.Received().find("\xC9\xCD\xCD\xCD"), std::string::npos);
  caller.Type("y");
  // With colour the prompt ends in the reset sequence; the door waits for keys after that.
  ASSERT_TRUE(caller.WaitForNth("HALCYX]? \x1b[00;40m", 1)) << caller.Received();
  EXPECT_NE(caller.Received().find("\x1b[37;40;1m>>>>>>> QUORVEX FOR HALCYX BBS <<<<<<\r\n"
                                   "\x1b[00;40m"),
            std::string::npos);
  caller.Type("q");
  EXPECT_TRUE(caller.WaitForHangUp());
  EXPECT_EQ(run.get().exit_code, 0);
}

// A space typed with the colour answer cuts the first question screen short, and the prompt
// still comes; a time-out then blinks in red.
TEST_F(RemoteCall, SpaceCutsTheQuestionScreenAndTheTimeOutBlinksInRed) {
  std::future<DoorRun> run = Start({"/D1"});
  Caller caller(fds[0]);
  ASSERT_TRUE(caller.WaitFor("[y/n]"));
  caller.Type("y ");
  ASSERT_TRUE(caller.WaitForNth("HALCYX]? \x1b[00;40m", 1)) << caller.Screen();
  EXPECT_EQ(caller.Received().find("QUESTION:"), std::string::npos) << caller.Screen();
  EXPECT_TRUE(caller.WaitForNth("\x1b[31;40;1m\x1b[5mTimed Out!\r\n\x1b[00;40m", 1))
      << caller.Screen();
  ASSERT_TRUE(caller.WaitForNth("HALCYX]? \x1b[00;40m", 2)) << caller.Screen();
  EXPECT_EQ(caller.Received().find("\x1b[5;m"), std::string::npos);
  caller.Type("q");
  EXPECT_TRUE(caller.WaitForHangUp());
  EXPECT_EQ(run.get().exit_code, 0);
}

TEST_F(RemoteCall, LostCarrierEndsTheCallWithCode0AndNoClosingMessages) {
  std::future<DoorRun> run = Start({});
  {
    Caller caller(fds[0]);
    ASSERT_TRUE(ReachFirstQuestion(caller));
    caller.HangUp();
  }
  DoorRun result = run.get();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.screen.find("Thank you for playing Quorvex!"), std::string::npos);
}

TEST_F(RemoteCall, LocalSwitchDoesNotStopADropFileWithASpeed) {
  std::future<DoorRun> run = Start({"/L"});
  Caller caller(fds[0]);
  ASSERT_TRUE(ReachFirstQuestion(caller));
  caller.HangUp();
  EXPECT_EQ(run.get().exit_code, 0);
}

TEST_F(RemoteCall, StatusLineAndTheTimeAllowance) {
  node.write("HXQUORVX.LMT", "5,10\r\n10,40\r\n");
  PtyDoor door(node.path(), {"--com1=fd:3"}, {}, fds[1]);
  Caller caller(fds[0]);
  ASSERT_TRUE(ReachFirstQuestion(caller));
  EXPECT_NE(caller.Screen().find("You have been playing 0 minutes with 40 remaining."),
            std::string::npos)
      << caller.Screen();
  ASSERT_TRUE(door.WaitFor("Baud: 2400")) << door.Screen();
  std::string row = door.Row(25);
  EXPECT_EQ(row.substr(0, 15), "User: Night Owl");
  EXPECT_EQ(row.substr(39, 12), "Security: 10");
  EXPECT_EQ(row.substr(59, 10), "Baud: 2400");
  caller.HangUp();
  EXPECT_EQ(door.Wait(), 0);
}

// The sysop's session stops reading (an ssh connection gone quiet): the caller's game goes on
// and the door still ends.
TEST_F(RemoteCall, StalledSysopTerminalDoesNotHoldTheCaller) {
  PtyDoor door(node.path(), {"--com1=fd:3"}, {}, fds[1]);
  Caller caller(fds[0]);
  ASSERT_TRUE(ReachFirstQuestion(caller));
  for (int answered = 1; answered <= 60; ++answered) {
    caller.Type("2");
    ASSERT_TRUE(caller.WaitForNth("HALCYX]? ", answered + 1, 10)) << "question " << answered;
  }
  caller.Type("q");
  // Sixty answers, none right: the review comes again with its colour question.
  ASSERT_TRUE(caller.WaitForNth("[y/n] ", 2, 10)) << caller.Screen();
  caller.Type("n");
  EXPECT_TRUE(caller.WaitFor("Returning to HALCYX.  Please stand by...", 10)) << caller.Screen();
  EXPECT_EQ(door.WaitWithoutReading(10), 0);
}

// The sysop's Shift+F1 and Shift+F9 are tested on every handover in host_handback_test.cpp.

// At 2400 bps the banner and the top ten take seconds to go out; Shift+F1 pressed as the banner
// shows is taken between two lines of it, not lost.
TEST_F(RemoteCall, ShiftF1DuringALongScreenSendsTheCallerBack) {
  std::string drop = NightOwlDropFile("2400");
  drop.replace(drop.find("115200"), 6, "2400");  // the port locked at 2400 too
  node.write("HXDOORS.DAT", drop);
  PtyDoor door(node.path(), {"--com1=fd:3"}, {}, fds[1]);
  Caller caller(fds[0]);
  ASSERT_TRUE(door.WaitFor("Quorvex For HALCYX Doors")) << door.Screen();
  door.Type("\x1b[1;2P");
  EXPECT_TRUE(caller.WaitFor("Your Sysop is returning you to HALCYX!")) << caller.Screen();
  EXPECT_EQ(door.Wait(), 1);
  EXPECT_EQ(caller.Received().find("Top Ten Review"), std::string::npos) << caller.Screen();
}

TEST_F(RemoteCall, TerminateSignalEndsTheCallAsALostCarrier) {
  PtyDoor door(node.path(), {"--com1=fd:3"}, {}, fds[1]);
  Caller caller(fds[0]);
  ASSERT_TRUE(ReachFirstQuestion(caller));
  kill(door.pid(), SIGTERM);
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_TRUE(caller.WaitForHangUp());
  EXPECT_EQ(caller.Received().find("Thank you for playing"), std::string::npos);
  EXPECT_EQ(door.Row(25), "");  // the exit procedure cleared the status line
}

}  // namespace
