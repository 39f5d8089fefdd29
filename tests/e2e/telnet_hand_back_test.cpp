// The real door hands a telnet caller back to the host that keeps the connection: the options
// the call turned on in the client are off again, and the client's answers never reach the host.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <string>

#include "caller.h"
#include "door_process.h"
#include "node_dir.h"
#include "socket_pair.h"
#include "whole_game.h"

namespace {

TEST(TelnetHandBack, HostTalksOnToAClientAsItWasBefore) {
  NodeDir node;
  WriteQuestionFile(node, "HXQUORVX.DAT", 3);
  node.write("HXDOORS.DAT", NightOwlDropFile("2400"));
  int fds[2] = {-1, -1};
  ASSERT_TRUE(OpenSocketPair(fds));
  int host_fd = fcntl(fds[1], F_DUPFD_CLOEXEC, 3);  // the host's own copy, kept after the door
  ASSERT_GE(host_fd, 0);
  DoorOptions o;
  o.args = {"--com1=fd:3,telnet"};
  o.pass_fd = fds[1];
  std::string dir = node.path();
  std::future<DoorRun> run = std::async(std::launch::async, [dir, o] { return RunDoor(dir, o); });
  Caller caller(fds[0], true);
  ASSERT_TRUE(ReachFirstQuestion(caller));
  caller.Type("q");
  ASSERT_TRUE(caller.WaitFor("Returning to HALCYX.  Please stand by...")) << caller.Screen();
  // The client answers the hand-back while the door is ending.
  const std::string wont_echo = "\xFF\xFC\x01";
  const std::string dont_binary("\xFF\xFE\x00", 3);
  ASSERT_TRUE(caller.WaitUntil([&] {
    return caller.Raw().find(dont_binary, caller.Raw().find("Please stand by")) !=
           std::string::npos;
  })) << caller.Raw().substr(caller.Raw().find("Please stand by"));
  std::string tail = caller.Raw().substr(caller.Raw().find("Please stand by"));
  EXPECT_NE(tail.find(wont_echo), std::string::npos);
  EXPECT_NE(tail.find("\xFF\xFC\x03"), std::string::npos);  // WONT SGA
  EXPECT_NE(tail.find("\xFF\xFE\x03"), std::string::npos);  // DONT SGA
  DoorRun result = run.get();
  EXPECT_EQ(result.exit_code, 0) << result.err;

  // The host's end: the connection is still up, and none of the client's answers are left in it.
  fcntl(host_fd, F_SETFL, fcntl(host_fd, F_GETFL) | O_NONBLOCK);
  char buf[64];
  EXPECT_EQ(read(host_fd, buf, sizeof buf), -1);
  EXPECT_EQ(errno, EAGAIN);
  const std::string host = "Host: welcome back\r\n";
  ASSERT_EQ(write(host_fd, host.data(), host.size()), ssize_t(host.size()));
  EXPECT_TRUE(caller.WaitFor("Host: welcome back"));
  close(host_fd);
}

}  // namespace
