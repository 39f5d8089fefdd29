// A host that writes DOOR32.SYS and hands the door its caller's socket: --com1=door32.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "caller.h"
#include "door_process.h"
#include "node_dir.h"
#include "pty_door.h"
#include "socket_pair.h"
#include "whole_game.h"

namespace {

// Comm type, socket handle, baud, BBS, user record, real name, alias, level, minutes, ANSI,
// node: the handle is the descriptor the host passes (3).
std::string HostDropFile(const char* comm_type, const char* handle = "3") {
  return std::string(comm_type) + "\r\n" + handle +
         "\r\n115200\r\nHost BBS 1.0\r\n7\r\nAda Lovelace\r\nNight Owl\r\n30\r\n45\r\n1\r\n2\r\n";
}

TEST(Door32Call, TelnetCallerPlaysAWholeGame) {
  NodeDir node;
  WriteQuestionFile(node, "HXQUORVX.DAT", 3);
  node.write("DOOR32.SYS", HostDropFile("2"));
  int caller_fd = -1, host_fd = -1;
  ASSERT_TRUE(ConnectLoopback(caller_fd, host_fd));
  int host_copy = dup(host_fd);  // the host's own hold on its caller
  PtyDoor door(node.path(), {"--com1=door32"}, {}, host_fd);
  Caller caller(caller_fd, true);
  ASSERT_TRUE(caller.WaitFor("Do you want ANSI/GRAPHICS? [y/n]")) << caller.Screen();
  // Comm type 2: the door speaks telnet (IAC WILL ECHO) without being told.
  EXPECT_NE(caller.Raw().find("\xFF\xFB\x01"), std::string::npos);
  ASSERT_TRUE(door.WaitFor("Baud: 115200")) << door.Screen();
  std::string status = door.Row(25);
  EXPECT_EQ(status.substr(0, 15), "User: Night Owl") << status;
  EXPECT_EQ(status.substr(39, 12), "Security: 30") << status;
  // Colour is on from the drop file: answering no to the question leaves it on.
  ASSERT_TRUE(PlayWholeGame(caller));
  EXPECT_NE(caller.Received().find("You have been playing 0 minutes with 45 remaining."),
            std::string::npos);
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_NE(node.read("HXQUORVX.TOP").find("NIGHT OWL"), std::string::npos);
  // The host has its caller back.
  const std::string back = "Back at the board.\r\n";
  ASSERT_EQ(write(host_copy, back.data(), back.size()), ssize_t(back.size()));
  EXPECT_TRUE(caller.WaitFor("Back at the board.", 10)) << caller.Screen();
  close(host_copy);
}

TEST(Door32Call, AHandleTheHostDidNotPassIsRefused) {
  NodeDir node;
  WriteQuestionFile(node, "HXQUORVX.DAT", 3);
  node.write("DOOR32.SYS", HostDropFile("2", "9"));
  DoorOptions o;
  o.args = {"--com1=door32"};
  DoorRun run = RunDoor(node.path(), o);
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.err.find("hxquorvx: --com1=door32: " + node.path() +
                         "/DOOR32.SYS line 2: handle 9 is not open"),
            std::string::npos)
      << run.err;
}

TEST(Door32Call, ALocalDoor32FileNeedsNoLine) {
  NodeDir node;
  WriteQuestionFile(node, "HXQUORVX.DAT", 3);
  node.write("door32.sys", HostDropFile("0", "0"));
  PtyDoor door(node.path(), {"--com1=door32"});
  ASSERT_TRUE(door.WaitFor("[y/n]")) << door.Screen();
  EXPECT_TRUE(door.WaitFor("User: Night Owl")) << door.Screen();
  door.Type("n");
  ASSERT_TRUE(door.WaitFor("with 45 remaining.")) << door.Screen();
  door.Type("q");
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_EQ(door.Screen().find("Returning to HALCYX.  Please stand by..."), std::string::npos);
}

}  // namespace
