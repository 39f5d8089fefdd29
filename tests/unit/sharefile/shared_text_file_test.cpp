// The shared text file device: open modes, sharing, the buffer's write sizes.
#include "sharefile/shared_text_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "node_dir.h"
#include "platform/dos/files.h"
#include "platform/dos/io_result.h"

namespace {

class SharedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dos_set_version(5, 0);
    SetShareMode(ShareReadWrite);
    (void)dos_io_result();
  }
  void TearDown() override { dos_set_version(5, 0); }
  NodeDir node;
};

std::vector<uint16_t> g_writes;

uint16_t RecordingWrite(SharedTextFile& f) {
  g_writes.push_back(f.bufferPos);
  return SharedWrite(f);
}

TEST_F(SharedFileTest, WritesLeaveInBlocksOf128AndAtClose) {
  for (int length : {100, 300}) {
    g_writes.clear();
    SharedTextFile f;
    AssignShared(f, "OUT.TXT");
    text_rewrite(f);
    ASSERT_EQ(dos_io_result(), 0);
    f.transferOp = RecordingWrite;
    text_write(f, std::string(size_t(length), 'x'));
    text_close(f);
    ASSERT_EQ(dos_io_result(), 0);
    std::vector<uint16_t> expected =
        length == 100 ? std::vector<uint16_t>{100} : std::vector<uint16_t>{128, 128, 44};
    EXPECT_EQ(g_writes, expected);
    EXPECT_EQ(node.read("OUT.TXT"), std::string(size_t(length), 'x'));
  }
}

// A write that fails reaches the text layer as its I/O result, so a writer can keep the file it
// meant to replace; a flush moves what waits without closing.
TEST_F(SharedFileTest, AFailedWriteIsReportedAndAFlushWritesWhatWaits) {
  node.write("RO.TXT", "");
  SharedTextFile f;
  AssignShared(f, "OUT.TXT");
  text_rewrite(f);
  ASSERT_EQ(dos_io_result(), 0);
  text_write(f, "abc");
  text_flush(f);
  EXPECT_EQ(dos_io_result(), 0);
  EXPECT_EQ(node.read("OUT.TXT"), "abc");
  uint16_t own = f.handle;
  ASSERT_EQ(dos_open("RO.TXT", 0x40, f.handle), 0);  // a handle that may only read
  text_write(f, "def");
  text_flush(f);
  EXPECT_EQ(dos_io_result(), kDosAccessDenied);
  EXPECT_EQ(lastDosError, kDosAccessDenied);
  CloseSharedQuietly(f);
  EXPECT_EQ(dos_close(own), 0);
}

TEST_F(SharedFileTest, ShareModesByVersion) {
  struct Case {
    uint8_t major, mode, expected;
  };
  const Case cases[] = {
      {3, ShareReadOnly, 0x20},      {3, ShareWriteOnly, 0x11},
      {3, ShareReadWrite, 0x02},     {3, ShareDenyNoneRead, 0x40},
      {3, ShareDenyNoneWrite, 0x41}, {3, ShareDenyNoneReadWrite, 0x42},
      {2, ShareReadOnly, 0},         {2, ShareWriteOnly, 1},
      {2, ShareReadWrite, 2},        {2, ShareDenyNoneRead, 0},
      {2, ShareDenyNoneWrite, 1},    {2, ShareDenyNoneReadWrite, 2},
  };
  for (const Case& c : cases) {
    dos_set_version(c.major, c.major == 3 ? 30 : 11);
    OpenMode = 0x77;
    SetShareMode(c.mode);
    EXPECT_EQ(OpenMode, c.expected) << int(c.major) << " " << int(c.mode);
  }
  OpenMode = 0x42;
  SetShareMode(9);
  EXPECT_EQ(OpenMode, 0x42);
}

TEST_F(SharedFileTest, InputOpensReadWriteDenyNoneWhateverTheModeAndRestoresIt) {
  node.write("IN.TXT", "line\r\n");
  SetShareMode(ShareReadOnly);
  SharedTextFile f;
  AssignShared(f, "IN.TXT");
  text_reset(f);
  ASSERT_EQ(dos_io_result(), 0);
  EXPECT_EQ(OpenMode, 2);
  // Deny-none: another open for writing with deny-none sharing still succeeds.
  uint16_t other = kNoHandle;
  EXPECT_EQ(dos_open("IN.TXT", 0x41, other), 0);
  dos_close(other);
  text_close(f);
  EXPECT_EQ(dos_io_result(), 0);
  EXPECT_EQ(OpenMode, 2);
}

TEST_F(SharedFileTest, ReadOnlyFileCannotBeOpenedForInput) {
  node.write("RO.TXT", "x\r\n");
  chmod((node.path() + "/RO.TXT").c_str(), 0444);
  SharedTextFile f;
  AssignShared(f, "RO.TXT");
  text_reset(f);
  EXPECT_EQ(dos_io_result(), 5);
  EXPECT_EQ(f.mode, TextMode::Closed);
  EXPECT_EQ(OpenMode, 2);
}

TEST_F(SharedFileTest, MissingFileAndPath) {
  SharedTextFile f;
  AssignShared(f, "NOPE.TXT");
  text_reset(f);
  EXPECT_EQ(dos_io_result(), 2);
  AssignShared(f, "NODIR\\NOPE.TXT");
  text_reset(f);
  EXPECT_EQ(dos_io_result(), 3);
  EXPECT_EQ(lastDosError, 3);
}

TEST_F(SharedFileTest, OutputEmptiesAnExistingFile) {
  node.write("OLD.TXT", "old content that is long\r\n");
  SharedTextFile f;
  AssignShared(f, "old.txt");
  text_rewrite(f);
  text_write_line(f, "new");
  text_close(f);
  EXPECT_EQ(dos_io_result(), 0);
  EXPECT_EQ(node.read("OLD.TXT"), "new\r\n");
}

// Another process holding a file open: it lets go when this side's end of its pipe closes (the
// test's end, or this process's), and it is reaped however the test ends.
class OtherHolder {
 public:
  // The file opened with the mode in the child; what its dos_open said, -1 when none came.
  int Open(const char* name, uint8_t mode) {
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) return -1;
    pid_ = fork();
    if (pid_ == 0) {
      close(release[1]);
      uint16_t h = kNoHandle;
      char ok = dos_open(name, mode, h) == 0 ? 1 : 0;
      if (write(ready[1], &ok, 1) != 1) _exit(2);
      char b;
      while (read(release[0], &b, 1) > 0) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char ok = 0;
    ssize_t n = read(ready[0], &ok, 1);
    close(ready[0]);
    return n == 1 ? ok : -1;
  }
  ~OtherHolder() {
    if (release_ >= 0) close(release_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
};

TEST_F(SharedFileTest, ReadsWhileAnotherProcessHoldsTheFileDenyNone) {
  node.write("TOP.TXT", "a\r\nb\r\n");
  OtherHolder other;
  int ok = other.Open("TOP.TXT", 0x42);
  ASSERT_EQ(ok, 1);
  SharedTextFile f;
  AssignShared(f, "TOP.TXT");
  text_reset(f);
  EXPECT_EQ(dos_io_result(), 0);
  Text line;
  text_read_line(f, line);
  EXPECT_EQ(line, "a");
  text_close(f);
  // Creating it for output in compatibility mode conflicts with the other holder; nothing lost.
  text_rewrite(f);
  EXPECT_EQ(dos_io_result(), 32);
  EXPECT_EQ(node.read("TOP.TXT"), "a\r\nb\r\n");
}

TEST_F(SharedFileTest, OverlongPathFailsInsteadOfNamingAnotherFile) {
  std::string dir(70, 'D');
  ASSERT_EQ(mkdir((node.path() + "/" + dir).c_str(), 0755), 0);
  SharedTextFile f;
  AssignShared(f, dir + "\\DORBUL1.BBS");
  text_rewrite(f);
  EXPECT_NE(dos_io_result(), 0);
  // Cut at 64 characters the path would have named (and created) this file.
  EXPECT_FALSE(node.exists(std::string(64, 'D')));
}

}  // namespace
