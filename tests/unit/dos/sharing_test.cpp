// Sharing modes enforced between two real processes: a child holds the file open.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "dos_fixture.h"
#include "platform/dos/files.h"

namespace {

constexpr int kCreate = -1;  // the child creates the file instead of opening it

// A child process that opens a file, reports the result, and holds it until released.
class Holder {
 public:
  // Returns the child's DOS result for its open; run_as other than 0 is the child's user.
  int start(const std::string& dos_path, int mode, uid_t run_as = 0) {
    if (pipe(ready_) != 0 || pipe(release_) != 0) return -1;
    pid_ = fork();
    if (pid_ == 0) run_child(dos_path, mode, run_as);
    close(ready_[1]);
    close(release_[0]);
    char result = -1;
    if (read(ready_[0], &result, 1) != 1) return -1;
    return result;
  }
  // Lets the child close the file and end; true when it ended cleanly.
  bool release() {
    char go = 1;
    if (write(release_[1], &go, 1) != 1) return false;
    int status = 0;
    waitpid(pid_, &status, 0);
    close(ready_[0]);
    close(release_[1]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  [[noreturn]] void run_child(const std::string& dos_path, int mode, uid_t run_as) {
    close(ready_[0]);
    close(release_[1]);
    if (run_as != 0 && (setgid(run_as) != 0 || setuid(run_as) != 0)) _exit(2);
    uint16_t h = kNoHandle;
    char result =
        char(mode == kCreate ? dos_create(dos_path, 0, h) : dos_open(dos_path, uint8_t(mode), h));
    char go = 0;
    bool ok = write(ready_[1], &result, 1) == 1 && read(release_[0], &go, 1) == 1;
    if (result == 0) dos_close(h);
    _exit(ok ? 0 : 1);
  }

  pid_t pid_ = -1;
  int ready_[2] = {-1, -1};
  int release_[2] = {-1, -1};
};

class DosSharing : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    map_drive_c();
    write_file("SHARED.DAT", "content");
  }
};

struct ShareCase {
  const char* name;
  int held;      // the child's open mode, or kCreate
  int wanted;    // the parent's
  int expected;  // the parent's result
};

TEST_F(DosSharing, SecondOpenFromAnotherProcess) {
  const ShareCase cases[] = {
      {"deny none / deny none", 0x42, 0x42, 0},
      {"deny none reader / compat", 0x40, 0x02, kDosSharingViolation},
      {"deny none writer / read deny write", 0x41, 0x20, kDosSharingViolation},
      {"deny write / reader", 0x20, 0x40, 0},
      {"deny write / writer", 0x20, 0x41, kDosSharingViolation},
      {"deny write / deny write reader", 0x20, 0x20, 0},
      {"deny all / reader", 0x10, 0x40, kDosSharingViolation},
      {"deny read / reader", 0x31, 0x40, kDosSharingViolation},
      {"deny read / writer", 0x31, 0x41, 0},
      {"compat / deny none reader", 0x00, 0x40, kDosSharingViolation},
      {"compat / compat", 0x02, 0x02, kDosSharingViolation},
      {"created / deny none reader", kCreate, 0x40, kDosSharingViolation},
  };
  for (const ShareCase& c : cases) {
    SCOPED_TRACE(c.name);
    Holder holder;
    ASSERT_EQ(holder.start("C:\\SHARED.DAT", c.held), 0);
    uint16_t h = kNoHandle;
    EXPECT_EQ(dos_open("C:\\SHARED.DAT", uint8_t(c.wanted), h), c.expected);
    if (h != kNoHandle) {
      EXPECT_EQ(dos_close(h), 0);
    }
    ASSERT_TRUE(holder.release());
    // Once the holder is gone the file opens in any mode.
    ASSERT_EQ(dos_open("C:\\SHARED.DAT", uint8_t(c.wanted), h), 0);
    EXPECT_EQ(dos_close(h), 0);
  }
}

// A reader that denies nothing still keeps out an open that denies reading, whichever of the
// two comes first.
TEST_F(DosSharing, DenyNoneReaderAndAnOpenDenyingReadKeepEachOtherOut) {
  const ShareCase cases[] = {
      {"deny none reader / read deny read", 0x40, 0x30, kDosSharingViolation},
      {"deny none reader / write deny all", 0x40, 0x11, kDosSharingViolation},
      {"deny none reader / read deny write", 0x40, 0x20, 0},
      {"read deny read / deny none reader", 0x30, 0x40, kDosSharingViolation},
      {"write deny all / deny none reader", 0x11, 0x40, kDosSharingViolation},
      {"read deny write / deny none reader", 0x20, 0x40, 0},
      {"read deny write / deny none writer", 0x20, 0x41, kDosSharingViolation},
  };
  for (const ShareCase& c : cases) {
    SCOPED_TRACE(c.name);
    Holder holder;
    ASSERT_EQ(holder.start("C:\\SHARED.DAT", c.held), 0);
    Holder other;
    EXPECT_EQ(other.start("C:\\SHARED.DAT", c.wanted), c.expected);
    ASSERT_TRUE(other.release());
    ASSERT_TRUE(holder.release());
  }
}

// Many deny-none readers and read deny-write holders at once (each door holds the question file
// so): all open, and an open that writes or denies reading is still refused among them.
TEST_F(DosSharing, ManyReadersHoldTogetherAndStillKeepOutAWriter) {
  Holder readers[6];
  for (int i = 0; i < 6; ++i) ASSERT_EQ(readers[i].start("C:\\SHARED.DAT", i % 2 ? 0x40 : 0x20), 0);
  uint16_t h = kNoHandle;
  EXPECT_EQ(dos_open("C:\\SHARED.DAT", 0x20, h), 0);
  EXPECT_EQ(dos_close(h), 0);
  EXPECT_EQ(dos_open("C:\\SHARED.DAT", 0x42, h), kDosSharingViolation);
  EXPECT_EQ(dos_open("C:\\SHARED.DAT", 0x30, h), kDosSharingViolation);
  for (Holder& r : readers) ASSERT_TRUE(r.release());
  ASSERT_EQ(dos_open("C:\\SHARED.DAT", 0x12, h), 0);
  EXPECT_EQ(dos_close(h), 0);
}

TEST_F(DosSharing, CreateWhileHeldIsRefusedAndLosesNothing) {
  Holder holder;
  ASSERT_EQ(holder.start("C:\\SHARED.DAT", 0x40), 0);
  uint16_t h = kNoHandle;
  EXPECT_EQ(dos_create("C:\\SHARED.DAT", 0, h), kDosSharingViolation);
  EXPECT_EQ(h, kNoHandle);
  EXPECT_EQ(read_file("SHARED.DAT"), "content");
  ASSERT_TRUE(holder.release());
  ASSERT_EQ(dos_create("C:\\SHARED.DAT", 0, h), 0);
  EXPECT_EQ(dos_close(h), 0);
  EXPECT_EQ(read_file("SHARED.DAT"), "");
}

TEST_F(DosSharing, ChildIsRefusedWhileTheParentHoldsDenyWrite) {
  uint16_t h = kNoHandle;
  ASSERT_EQ(dos_open("C:\\SHARED.DAT", 0x20, h), 0);
  Holder writer;
  EXPECT_EQ(writer.start("C:\\SHARED.DAT", 0x42), kDosSharingViolation);
  EXPECT_TRUE(writer.release());
  Holder reader;
  EXPECT_EQ(reader.start("C:\\SHARED.DAT", 0x40), 0);
  EXPECT_TRUE(reader.release());
  EXPECT_EQ(dos_close(h), 0);
}

// A user who may only read the file cannot hold the exclusive mutex byte; the sharing between
// it and a process that can still holds.
TEST_F(DosSharing, ReaderWithoutWritePermissionStillDenies) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to start a child as another user";
  const uid_t nobody = 65534;
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  Holder holder;
  ASSERT_EQ(holder.start("C:\\SHARED.DAT", 0x20, nobody), 0);
  uint16_t h = kNoHandle;
  EXPECT_EQ(dos_open("C:\\SHARED.DAT", 0x42, h), kDosSharingViolation);
  ASSERT_EQ(dos_open("C:\\SHARED.DAT", 0x40, h), 0);
  EXPECT_EQ(dos_close(h), 0);
  ASSERT_TRUE(holder.release());
  // Its read/write open is granted as read only (a file the host lets it only read).
  Holder reader;
  EXPECT_EQ(reader.start("C:\\SHARED.DAT", 0x42, nobody), 0);
  EXPECT_TRUE(reader.release());
}

// A drop file written by the BBS's own user: readable, not writable, for the door's user.
TEST_F(DosSharing, ReadWriteOpenOfAFileOnlyReadableIsGrantedAsReadOnly) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to start a child as another user";
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    uint16_t h = kNoHandle, done = 0;
    char buf[4];
    if (dos_open("C:\\SHARED.DAT", 0x42, h) != 0) _exit(3);
    if (dos_read(h, buf, 1, done) != 0 || done != 1) _exit(4);
    if (dos_write(h, buf, 1, done) != kDosAccessDenied) _exit(5);
    // A write-only open is still refused: the host does not allow it.
    uint16_t w = kNoHandle;
    if (dos_open("C:\\SHARED.DAT", 0x41, w) != kDosAccessDenied) _exit(6);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
