// DOS handles on real files: errors, the read-only attribute, transfers, seeking, the table.
#include "platform/dos/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "dos_fixture.h"

namespace {

class DosFiles : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    map_drive_c();
    write_file("DATA.TXT", "hello world");
    make_dir("Sub");
  }
  void TearDown() override {
    for (uint16_t h : opened_) dos_close(h);
    DosTest::TearDown();
  }
  int open(const std::string& dos_path, uint8_t mode) {
    uint16_t h = 0;
    int err = dos_open(dos_path, mode, h);
    if (err == 0)
      opened_.push_back(h);
    else
      EXPECT_EQ(h, kNoHandle);
    return err;
  }
  std::vector<uint16_t> opened_;
};

TEST(DosErrno, MapsHostErrorsToDosErrors) {
  const std::pair<int, int> cases[] = {
      {ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4}, {ENFILE, 4}, {EACCES, 5},
      {EPERM, 5},  {EISDIR, 5},  {EROFS, 5},  {EBADF, 6},  {0, 0},
  };
  for (auto [err, dos] : cases) EXPECT_EQ(dos_error_from_errno(err), dos) << std::strerror(err);
}

TEST_F(DosFiles, OpenRefusesWhatDosRefuses) {
  EXPECT_EQ(open("C:\\DATA.TXT", 0x42), 0);
  struct Case {
    const char* path;
    uint8_t mode;
    int error;
  };
  const Case cases[] = {
      {"C:\\NOPE.TXT", 0x00, kDosFileNotFound},    {"C:\\NODIR\\X.TXT", 0x00, kDosPathNotFound},
      {"C:\\SUB", 0x00, kDosAccessDenied},         {"C:\\DATA.TXT", 0x03, kDosInvalidAccess},
      {"C:\\DATA.TXT", 0x07, kDosInvalidAccess},   {"C:\\DATA.TXT", 0x50, kDosInvalidAccess},
      {"C:\\DATA.TXT\\X", 0x00, kDosPathNotFound},
  };
  for (const Case& c : cases)
    EXPECT_EQ(open(c.path, c.mode), c.error) << c.path << " " << int(c.mode);
  uint16_t h = 0;
  EXPECT_EQ(dos_create("C:\\SUB", 0, h), kDosAccessDenied);
  EXPECT_EQ(dos_create("C:\\NODIR\\X.TXT", 0, h), kDosPathNotFound);
}

TEST_F(DosFiles, ReadOnlyAttributeDeniesWritingEvenToRoot) {
  write_file("RO.TXT", "keep", 0444);
  EXPECT_EQ(open("C:\\RO.TXT", 0x02), kDosAccessDenied);
  EXPECT_EQ(open("C:\\RO.TXT", 0x41), kDosAccessDenied);
  EXPECT_EQ(open("C:\\RO.TXT", 0x42), kDosAccessDenied);
  uint16_t h = 0;
  EXPECT_EQ(dos_create("C:\\RO.TXT", 0, h), kDosAccessDenied);
  EXPECT_EQ(read_file("RO.TXT"), "keep");
  EXPECT_EQ(open("C:\\RO.TXT", 0x40), 0);
  char buf[8];
  uint16_t done = 0;
  EXPECT_EQ(dos_read(opened_.back(), buf, sizeof buf, done), 0);
  EXPECT_EQ(std::string(buf, done), "keep");
}

TEST_F(DosFiles, AccessOfTheHandleIsEnforced) {
  ASSERT_EQ(open("C:\\DATA.TXT", 0x40), 0);
  uint16_t reader = opened_.back();
  ASSERT_EQ(open("C:\\DATA.TXT", 0x41), 0);
  uint16_t writer = opened_.back();
  char buf[4] = {'x', 'x', 'x', 'x'};
  uint16_t done = 1;
  EXPECT_EQ(dos_write(reader, buf, 4, done), kDosAccessDenied);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(dos_read(writer, buf, 4, done), kDosAccessDenied);
  EXPECT_EQ(read_file("DATA.TXT"), "hello world");
}

TEST_F(DosFiles, CreateWritesSeeksReadsAndCuts) {
  uint16_t h = 0;
  ASSERT_EQ(dos_create("C:\\NEW.DAT", 0, h), 0);
  EXPECT_GE(h, 5);
  uint16_t done = 0;
  EXPECT_EQ(dos_write(h, "hello world", 11, done), 0);
  EXPECT_EQ(done, 11);
  uint32_t pos = 99;
  EXPECT_EQ(dos_seek(h, -5, 2, pos), 0);
  EXPECT_EQ(pos, 6u);
  char buf[16] = {};
  EXPECT_EQ(dos_read(h, buf, sizeof buf, done), 0);
  EXPECT_EQ(std::string(buf, done), "world");
  EXPECT_EQ(dos_read(h, buf, sizeof buf, done), 0);
  EXPECT_EQ(done, 0);  // the end
  EXPECT_EQ(dos_seek(h, 2, 0, pos), 0);
  EXPECT_EQ(dos_seek(h, 3, 1, pos), 0);
  EXPECT_EQ(pos, 5u);
  EXPECT_EQ(dos_write(h, nullptr, 0, done), 0);  // a count of 0 cuts here
  EXPECT_EQ(dos_seek(h, 0, 3, pos), kDosInvalidFunction);
  EXPECT_EQ(dos_seek(h, -1, 0, pos), kDosSeekError);
  EXPECT_EQ(dos_close(h), 0);
  EXPECT_EQ(read_file("NEW.DAT"), "hello");
  // Creating again empties it.
  ASSERT_EQ(dos_create("c:\\new.dat", 0, h), 0);
  EXPECT_EQ(dos_close(h), 0);
  EXPECT_EQ(read_file("NEW.DAT"), "");
}

TEST_F(DosFiles, StandardAndFreeHandlesAreInvalid) {
  char buf[4];
  uint16_t done = 0;
  uint32_t pos = 0;
  for (uint16_t h : std::initializer_list<uint16_t>{0, 1, 2, 3, 4, 5, 19, 20, 0xFFFF}) {
    EXPECT_EQ(dos_close(h), kDosInvalidHandle) << h;
    EXPECT_EQ(dos_read(h, buf, 4, done), kDosInvalidHandle) << h;
    EXPECT_EQ(dos_write(h, buf, 4, done), kDosInvalidHandle) << h;
    EXPECT_EQ(dos_seek(h, 0, 0, pos), kDosInvalidHandle) << h;
  }
  uint16_t h = 0;
  ASSERT_EQ(dos_open("C:\\DATA.TXT", 0x40, h), 0);
  EXPECT_EQ(dos_close(h), 0);
  EXPECT_EQ(dos_close(h), kDosInvalidHandle);
}

TEST_F(DosFiles, FullTableIsTooManyOpenFilesAndAFreedSlotIsReused) {
  for (int i = 5; i < kDosHandleCount; ++i) ASSERT_EQ(open("C:\\DATA.TXT", 0x40), 0) << i;
  EXPECT_EQ(open("C:\\DATA.TXT", 0x40), kDosTooManyOpenFiles);
  uint16_t h = 0;
  EXPECT_EQ(dos_create("C:\\OTHER.TXT", 0, h), kDosTooManyOpenFiles);
  uint16_t freed = opened_[3];
  EXPECT_EQ(dos_close(freed), 0);
  opened_.erase(opened_.begin() + 3);
  EXPECT_EQ(open("C:\\DATA.TXT", 0x40), 0);
  EXPECT_EQ(opened_.back(), freed);
}

TEST_F(DosFiles, VersionIsFiveUnlessSet) {
  uint8_t major = 0, minor = 9;
  dos_version(major, minor);
  EXPECT_EQ(major, 5);
  EXPECT_EQ(minor, 0);
  dos_set_version(2, 11);
  dos_version(major, minor);
  EXPECT_EQ(major, 2);
  EXPECT_EQ(minor, 11);
}

}  // namespace
