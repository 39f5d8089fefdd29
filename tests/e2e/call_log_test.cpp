// The call log of the real door: a file shared by calls, each call one line, a log that cannot be
// written never stopping the call.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <regex>
#include <string>
#include <vector>

#include "caller.h"
#include "door_process.h"
#include "node_dir.h"
#include "socket_pair.h"
#include "whole_game.h"

namespace {

class CallLog : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteQuestionFile(node, "HXQUORVX.DAT", 3);
    node.write("HXDOORS.DAT", NightOwlDropFile("2400"));
  }
  std::future<DoorRun> Start(int door_fd, std::vector<std::string> args) {
    DoorOptions o;
    o.args = std::move(args);
    o.args.push_back("--com1=fd:3");
    o.pass_fd = door_fd;
    std::string dir = node.path();
    return std::async(std::launch::async, [dir, o] { return RunDoor(dir, o); });
  }
  // One call: answers the first question right, then quits or drops the line.
  DoorRun Call(const std::vector<std::string>& args, bool quit) {
    int fds[2] = {-1, -1};
    EXPECT_TRUE(OpenSocketPair(fds));
    std::future<DoorRun> run = Start(fds[1], args);
    Caller caller(fds[0]);
    EXPECT_TRUE(ReachFirstQuestion(caller));
    caller.Type("1");
    EXPECT_TRUE(caller.WaitForNth("HALCYX]? ", 2)) << caller.Screen();
    if (quit) {
      caller.Type("q");
      EXPECT_TRUE(caller.WaitForHangUp());
    } else {
      caller.HangUp();
    }
    close(fds[1]);
    return run.get();
  }
  NodeDir node;
};

const char* kStamp = "20[0-9]{2}-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-5][0-9]";

TEST_F(CallLog, EachCallAppendsItsLine) {
  const std::string log = node.path() + "/calls.log";
  DoorRun first = Call({"--log=" + log}, true);
  EXPECT_EQ(first.exit_code, 0) << first.err;
  DoorRun second = Call({"--log=calls.log"}, false);  // relative: the node's directory
  EXPECT_EQ(second.exit_code, 0) << second.err;
  EXPECT_EQ(first.err.find("--log"), std::string::npos) << first.err;

  std::string text = node.read("calls.log");
  const std::string common = std::string(" node=\"") + node.path() +
                             "\" nodenum=0 name=\"Night Owl\" line=\"fd:3\" speed=2400 ";
  std::regex lines("start=" + std::string(kStamp) + " end=" + kStamp +
                   std::regex_replace(common, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                   "ended=quit code=0 answered=1 right=1 percent=100 topten=no\n"
                   "start=" +
                   kStamp + " end=" + kStamp +
                   std::regex_replace(common, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                   "ended=carrier-lost code=0 answered=1 right=1 percent=100 topten=no\n");
  EXPECT_TRUE(std::regex_match(text, lines)) << text;
}

TEST_F(CallLog, SignalEndsTheCallAndIsLogged) {
  int fds[2] = {-1, -1};
  ASSERT_TRUE(OpenSocketPair(fds));
  std::future<DoorRun> run = Start(fds[1], {"--log=calls.log"});
  Caller caller(fds[0]);
  ASSERT_TRUE(ReachFirstQuestion(caller));
  // The door is the only hxquorvx in this node: its pid from /proc by its directory.
  std::string pid_text;
  DIR* proc = opendir("/proc");
  ASSERT_NE(proc, nullptr);
  while (dirent* e = readdir(proc)) {
    std::string base = std::string("/proc/") + e->d_name;
    char cwd[4096], exe[4096];
    ssize_t n = readlink((base + "/cwd").c_str(), cwd, sizeof cwd - 1);
    ssize_t m = readlink((base + "/exe").c_str(), exe, sizeof exe - 1);
    if (n <= 0 || m <= 0) continue;
    cwd[n] = exe[m] = '\0';
    if (node.path() == cwd && std::string(exe).find("/hxquorvx") != std::string::npos)
      pid_text = e->d_name;
  }
  closedir(proc);
  ASSERT_FALSE(pid_text.empty());
  kill(std::stoi(pid_text), SIGTERM);
  EXPECT_TRUE(caller.WaitForHangUp());
  close(fds[1]);
  DoorRun result = run.get();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(node.read("calls.log").find(" ended=signal code=0 answered=0 "), std::string::npos)
      << node.read("calls.log");
}

TEST_F(CallLog, UnwritableLogIsSaidOnceAndTheCallGoesOn) {
  mkdir((node.path() + "/taken").c_str(), 0755);  // a directory where the file would be
  DoorRun result = Call({"--log=taken", "--log=calls.log"}, true);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.err.find("hxquorvx: --log=taken: Is a directory; the call goes on without it\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(result.err.find("--log=taken", result.err.find("--log=taken") + 1), std::string::npos);
  // The other destination still has its line.
  EXPECT_NE(node.read("calls.log").find(" ended=quit "), std::string::npos);
}

TEST_F(CallLog, MissingDirectoryIsRefusedAtStart) {
  DoorOptions o;
  o.args = {"/L", "--log=" + node.path() + "/no/such/calls.log"};
  DoorRun result = RunDoor(node.path(), o);
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.err, "hxquorvx: --log: '" + node.path() +
                            "/no/such/calls.log': the directory '" + node.path() +
                            "/no/such' does not exist\n");
}

}  // namespace
