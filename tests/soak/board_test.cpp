// The board at the suite's size: nodes entering together, a full disk, a node waiting for the
// lock, signals in the middle of the bulletin write. Kill loops and dropped lines are soak runs.
#include "board.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <thread>

#include "board_runs.h"
#include "caller.h"

namespace {

TEST(Board, TenNodesEnterAtTheSameMoment) {
  RunNodesEnteringTogether(10);
}

TEST(Board, AFullBulletinDiskKeepsTheOldTableAndTheCallGoesOn) {
  Board board;
  std::string old = board.read_bulletin("BBS");
  if (mount("tmpfs", board.bulletin_dir().c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << ")";
  board.write_old_table();
  {
    std::ofstream fill(board.bulletin_dir() + "/FILLER", std::ios::binary);
    std::string block(4096, 'f');
    for (int i = 0; i < 64 && fill; ++i) fill.write(block.data(), std::streamsize(block.size()));
  }
  std::vector<Call> calls = {{"Full Disk", 20}};
  std::vector<CallResult> results = board.RunTogether(calls);
  EXPECT_EQ(ExitCodeOf(results[0].status), 0) << results[0].err;
  // Nothing was kept, so nothing is congratulated: the review again, and stderr says why.
  EXPECT_FALSE(results[0].congratulated) << results[0].received;
  EXPECT_TRUE(results[0].reviewed_again) << results[0].received;
  EXPECT_NE(results[0].err.find("hxquorvx: cannot "), std::string::npos) << results[0].err;
  EXPECT_EQ(board.read_bulletin("BBS"), old);
  EXPECT_NE(access(board.bulletin("CLR").c_str(), F_OK), 0);
  EXPECT_FALSE(board.scratch_left());
  umount2(board.bulletin_dir().c_str(), MNT_DETACH);
}

// Another node holds the lock: the waiting node still notices its caller hanging up, and ends
// then rather than after its wait.
TEST(Board, ANodeWaitingForTheLockEndsWhenItsCallerHangsUp) {
  Board board;
  std::string lock = board.bulletin("LCK");
  int held = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(held, 0);
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  ASSERT_EQ(fcntl(held, F_OFD_SETLK, &fl), 0);
  const std::string old = board.read_bulletin("BBS");
  Call call{"Patient", 20};
  int fd = -1;
  pid_t door = board.StartNode(call.name, {}, fd);
  std::chrono::steady_clock::time_point typed_q;
  std::thread player([&] {
    Caller caller(fd);
    caller.WaitFor("[y/n]", 60);
    caller.Type("n");
    for (int q = 1; q <= 20; ++q) {
      caller.WaitForNth("HALCYX]? ", q, 60);
      caller.Type("1");
    }
    caller.WaitForNth("HALCYX]? ", 21, 60);
    caller.Type("q");
    typed_q = std::chrono::steady_clock::now();
    sleep(2);
    int status = 0;
    EXPECT_EQ(waitpid(door, &status, WNOHANG), 0) << "the door did not wait for the lock";
  });
  player.join();  // the caller has hung up
  int status = 0;
  waitpid(door, &status, 0);
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - typed_q).count();
  EXPECT_EQ(ExitCodeOf(status), 0) << board.last_node_output();
  EXPECT_LT(waited, 9.0) << "the door waited out the lock instead of seeing the hang-up";
  EXPECT_EQ(board.read_bulletin("BBS"), old);
  close(held);
}

// A signal that ends the call, sent while the bulletins are written (each sync held by strace
// so that the write lasts long enough to be hit), waits for both files.
TEST(Board, ASignalInTheWriteEndsTheCallWithBothFilesWholeAndNew) {
  std::vector<std::string> wrap = SlowSyncWrap(300);
  if (wrap.empty()) GTEST_SKIP() << "strace is not installed: no way to hold the write open";
  for (int sig : {SIGTERM, SIGHUP, SIGPIPE, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    Board board;
    Call call{"Signalled", 20};
    WrappedNode node(board, call, wrap);
    ASSERT_GT(node.door(), 0) << board.last_node_output();
    node.WaitForEntry();
    // Each sync is held 300 ms; a sanitized door on a loaded machine may take a while to get there.
    time_t deadline = time(nullptr) + 60;
    while (time(nullptr) < deadline && !board.scratch_left()) usleep(1000);
    bool in_write = board.scratch_left();
    EXPECT_TRUE(in_write) << "the write was not seen\n" << board.last_node_output();
    kill(node.door(), in_write ? sig : SIGKILL);
    int status = node.Finish();
    if (!in_write) continue;
    EXPECT_EQ(ExitCodeOf(status), 0) << status << "\n" << board.last_node_output();
    EXPECT_TRUE(TableIsSound(board.read_bulletin("BBS"), {call}, true));
    EXPECT_NE(board.read_bulletin("BBS").find("SIGNALLED"), std::string::npos);
    EXPECT_TRUE(IsWholeBulletin(board.read_bulletin("CLR"), true));
    EXPECT_NE(board.read_bulletin("CLR").find("SIGNALLED"), std::string::npos);
    EXPECT_FALSE(board.scratch_left());
  }
}

}  // namespace
