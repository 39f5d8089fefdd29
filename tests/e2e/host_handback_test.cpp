// The door as a BBS host runs it: the host hands the caller's socket over (as fd 3 or as stdio),
// keeps its own copy, and wants its caller back, with every byte the door wrote, when it ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "caller.h"
#include "door_process.h"
#include "node_dir.h"
#include "pty_door.h"
#include "socket_pair.h"
#include "terminal.h"
#include "whole_game.h"

namespace {

constexpr char kHostLine[] = "Back at the HALCYX main menu.";

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

enum class HandedAs { Fd3, Stdio };

// How the door gets its caller's socket, and whether the host keeps a copy of it meanwhile.
struct Handover {
  const char* name;
  HandedAs as;
  bool host_keeps_copy;
};

void PrintTo(const Handover& h, std::ostream* os) {
  *os << h.name;
}

class HostHandback : public ::testing::TestWithParam<Handover> {
 protected:
  void SetUp() override {
    WriteQuestionFile(node, "HXQUORVX.DAT", 3);
    node.write("HXDOORS.DAT", NightOwlDropFile("38400"));
    ASSERT_TRUE(OpenSocketPair(fds));
    if (GetParam().host_keeps_copy) host_copy = dup(fds[1]);
  }
  void TearDown() override {
    if (host_copy >= 0) close(host_copy);
  }
  std::string ComOption() const {
    return GetParam().as == HandedAs::Fd3 ? "--com1=fd:3" : "--com1=stdio";
  }
  // The door's copy of the socket goes to it; the host keeps host_copy.
  std::future<DoorRun> StartHeadless() {
    DoorOptions o;
    o.args = {ComOption()};
    (GetParam().as == HandedAs::Fd3 ? o.pass_fd : o.stdio_fd) = fds[1];
    std::string dir = node.path();
    return std::async(std::launch::async, [dir, o] { return RunDoor(dir, o); });
  }
  std::unique_ptr<PtyDoor> StartWithSysop() {
    bool fd3 = GetParam().as == HandedAs::Fd3;
    return std::make_unique<PtyDoor>(node.path(), std::vector<std::string>{ComOption()},
                                     std::vector<std::string>{}, fd3 ? fds[1] : -1,
                                     fd3 ? -1 : fds[1]);
  }
  // After the door has gone, the host talks to its caller again.
  ::testing::AssertionResult HostStillReachesTheCaller(Caller& caller) {
    std::string line = std::string(kHostLine) + "\r\n";
    if (write(host_copy, line.data(), line.size()) != ssize_t(line.size()))
      return ::testing::AssertionFailure() << "the host could not write to its caller";
    if (!caller.WaitFor(kHostLine, 10))
      return ::testing::AssertionFailure() << "the caller never saw the host:\n" << caller.Screen();
    return ::testing::AssertionSuccess();
  }
  NodeDir node;
  int fds[2] = {-1, -1};
  int host_copy = -1;
};

TEST_P(HostHandback, AfterQuitTheHostKeepsItsCallerWithTheLastLineEnd) {
  std::future<DoorRun> run = StartHeadless();
  Caller caller(fds[0]);
  ASSERT_TRUE(ReachFirstQuestion(caller));
  caller.Type("q");
  DoorRun result = run.get();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  ASSERT_TRUE(HostStillReachesTheCaller(caller));
  std::string before_host = caller.Received().substr(0, caller.Received().find(kHostLine));
  EXPECT_TRUE(EndsWith(before_host, "Returning to HALCYX.  Please stand by...\r\n\r\n"))
      << before_host.substr(before_host.size() > 80 ? before_host.size() - 80 : 0);
}

INSTANTIATE_TEST_SUITE_P(Handed, HostHandback,
                         ::testing::Values(Handover{"Fd3", HandedAs::Fd3, true},
                                           Handover{"Stdio", HandedAs::Stdio, true}),
                         [](const auto& test) { return std::string(test.param.name); });

// The sysop's two keys, on every handover and on a socket that only the door holds.
class SysopKey : public HostHandback {};

TEST_P(SysopKey, ShiftF1SendsTheCallerBack) {
  std::unique_ptr<PtyDoor> door = StartWithSysop();
  Caller caller(fds[0]);
  ASSERT_TRUE(ReachFirstQuestion(caller));
  ASSERT_TRUE(door->WaitFor("HALCYX]?")) << door->Screen();
  door->Type("\x1b[1;2P");
  EXPECT_TRUE(caller.WaitFor("Your Sysop is returning you to HALCYX!")) << caller.Screen();
  EXPECT_EQ(door->Wait(), 1);
  if (host_copy < 0) return;
  // The host keeps its caller.
  ASSERT_TRUE(HostStillReachesTheCaller(caller));
  std::string before_host = caller.Received().substr(0, caller.Received().find(kHostLine));
  EXPECT_TRUE(EndsWith(before_host, "Your Sysop is returning you to HALCYX!\r\n"))
      << before_host.substr(before_host.size() > 80 ? before_host.size() - 80 : 0);
}

// The sysop's hang-up: DTR drops, the line is closed on the caller even where the host still
// holds the socket, and the door ends as on a lost carrier.
TEST_P(SysopKey, ShiftF9HangsUp) {
  std::unique_ptr<PtyDoor> door = StartWithSysop();
  Caller caller(fds[0]);
  ASSERT_TRUE(ReachFirstQuestion(caller));
  ASSERT_TRUE(door->WaitFor("HALCYX]?")) << door->Screen();
  door->Type("\x1b[20;2~");
  EXPECT_TRUE(caller.WaitForHangUp());
  EXPECT_EQ(door->Wait(), 0);
  EXPECT_EQ(door->Screen().find("Thank you for playing Quorvex!"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Handed, SysopKey,
                         ::testing::Values(Handover{"Fd3", HandedAs::Fd3, true},
                                           Handover{"Stdio", HandedAs::Stdio, true},
                                           Handover{"Fd3DoorOnly", HandedAs::Fd3, false}),
                         [](const auto& test) { return std::string(test.param.name); });

// A whole paced call at 38400 on each UART: the caller gets every byte, the final CR LF too.
class PacedCall : public ::testing::TestWithParam<std::string> {};

TEST_P(PacedCall, EveryByteReachesTheCaller) {
  NodeDir node;
  WriteQuestionFile(node, "HXQUORVX.DAT", 3);
  node.write("HXDOORS.DAT", NightOwlDropFile("38400"));
  int fds[2];
  ASSERT_TRUE(OpenSocketPair(fds));
  DoorOptions o;
  o.args = {"--com1=fd:3", "--uart=" + GetParam()};
  o.pass_fd = fds[1];
  std::string dir = node.path();
  std::future<DoorRun> run = std::async(std::launch::async, [dir, o] { return RunDoor(dir, o); });
  Caller caller(fds[0]);
  ASSERT_TRUE(ReachFirstQuestion(caller));
  caller.Type("1");
  ASSERT_TRUE(caller.WaitForNth("HALCYX]? ", 2)) << caller.Screen();
  caller.Type("q");
  EXPECT_TRUE(caller.WaitForHangUp());
  DoorRun result = run.get();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  const std::string& got = caller.Received();
  EXPECT_TRUE(EndsWith(got,
                       "Thank you for playing Quorvex!\r\n"
                       "Returning to HALCYX.  Please stand by...\r\n\r\n"))
      << got.substr(got.size() > 120 ? got.size() - 120 : 0);
  // Headless, the sysop finds the UART on stderr.
  std::string uart = GetParam() == "16550a" ? "16550" : GetParam();
  EXPECT_EQ(result.err, "hxquorvx: " + uart + " UART detected.\n");
}

INSTANTIATE_TEST_SUITE_P(Uarts, PacedCall, ::testing::Values("8250", "16450", "16550", "16550a"));

// A serial device (here a pty pair) is left with the modes it had, after the last bytes.
TEST(TtyCall, TheDeviceKeepsItsModesAndTheCallerEveryByte) {
  NodeDir node;
  WriteQuestionFile(node, "HXQUORVX.DAT", 3);
  node.write("HXDOORS.DAT", NightOwlDropFile("2400"));
  PtyPair pty;
  ASSERT_TRUE(OpenPtyPair(pty));
  const int master = pty.master, slave = pty.slave;
  termios before{};
  tcgetattr(slave, &before);
  cfsetispeed(&before, B19200);
  cfsetospeed(&before, B19200);
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &before), 0);
  tcgetattr(slave, &before);
  DoorOptions o;
  o.args = {"--com1=tty:" + pty.name};
  std::string dir = node.path();
  std::future<DoorRun> run = std::async(std::launch::async, [dir, o] { return RunDoor(dir, o); });
  Caller caller(master);
  ASSERT_TRUE(ReachFirstQuestion(caller));
  caller.Type("q");
  DoorRun result = run.get();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  termios after{};
  tcgetattr(slave, &after);
  EXPECT_TRUE(SameModes(before, after));
  EXPECT_TRUE(caller.WaitForNth("Please stand by...\r\n\r\n", 1, 10)) << caller.Received().substr(
      caller.Received().size() > 80 ? caller.Received().size() - 80 : 0);
  close(slave);
}

// COM2 named by the drop file but not wired: no phantom call, and the sysop is told.
TEST(UnwiredPort, DropFileNamingCom2EndsAtOnceAndSaysWhichOptionWiresIt) {
  NodeDir node;
  WriteQuestionFile(node, "HXQUORVX.DAT", 3);
  node.write("HXDOORS.DAT", NightOwlDropFile("2400", "2"));
  int fds[2];
  ASSERT_TRUE(OpenSocketPair(fds));
  DoorOptions o;
  o.args = {"--com1=fd:3"};
  o.pass_fd = fds[1];
  o.timeout_s = 20;  // a phantom call plays on for minutes
  DoorRun result = RunDoor(node.path(), o);
  close(fds[0]);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.err.find("hxquorvx: COM2 is not wired (HXDOORS.DAT names it): give --com2="),
            std::string::npos)
      << result.err;
  EXPECT_EQ(result.err.find("COM2 is not wired"), result.err.rfind("COM2 is not wired"));
  EXPECT_EQ(result.screen.find("HALCYX]?"), std::string::npos) << result.screen;
}

}  // namespace
