// Record files and the I/O result: counts, positioning, short reads, pending results.
#include "platform/dos/record_file.h"

#include <gtest/gtest.h>

#include <string>

#include "dos_fixture.h"
#include "platform/dos/files.h"
#include "platform/dos/io_result.h"

namespace {

constexpr uint16_t kSize = 247;

class DosRecordFile : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    map_drive_c();
    // Three whole records and the start of a fourth.
    std::string data;
    for (char c : {'a', 'b', 'c'}) data += std::string(kSize, c);
    data += "partial";
    write_file("HXQUORVX.DAT", data);
    record_assign(f_, "C:\\HXQUORVX.DAT");
  }
  void TearDown() override {
    dos_in_out_res = 0;
    if (f_.open) record_close(f_);
    DosTest::TearDown();
  }
  RecordFile f_;
  char rec_[kSize] = {};
};

TEST_F(DosRecordFile, CountsSeeksAndReadsWholeRecords) {
  record_reset(f_, kSize);
  ASSERT_EQ(dos_io_result(), 0);
  EXPECT_EQ(record_count(f_), 3);
  record_seek(f_, 2);
  record_read(f_, rec_);
  EXPECT_EQ(dos_io_result(), 0);
  EXPECT_EQ(rec_[0], 'c');
  EXPECT_EQ(rec_[kSize - 1], 'c');
  record_seek(f_, 0);
  EXPECT_EQ(record_count(f_), 3);  // counting keeps the position
  record_read(f_, rec_);
  EXPECT_EQ(rec_[0], 'a');
  record_seek(f_, 3);
  record_read(f_, rec_);
  EXPECT_EQ(dos_io_result(), kRtReadPastEnd);
  EXPECT_EQ(dos_io_result(), 0);  // read and cleared
  record_close(f_);
  EXPECT_EQ(dos_io_result(), 0);
  EXPECT_FALSE(f_.open);
}

TEST_F(DosRecordFile, FailuresSetTheResult) {
  record_close(f_);
  EXPECT_EQ(dos_io_result(), kRtFileNotOpen);
  record_read(f_, rec_);
  EXPECT_EQ(dos_io_result(), kRtFileNotOpen);
  EXPECT_EQ(record_count(f_), 0);
  EXPECT_EQ(dos_io_result(), kRtFileNotOpen);
  RecordFile missing;
  record_assign(missing, "C:\\NOPE.DAT");
  record_reset(missing, kSize);
  EXPECT_EQ(dos_io_result(), kDosFileNotFound);
  EXPECT_FALSE(missing.open);
  record_reset(f_, 0);
  EXPECT_EQ(dos_io_result(), kDosInvalidAccess);
  record_reset(f_, kSize);
  record_seek(f_, -1);
  EXPECT_EQ(dos_io_result(), kDosSeekError);
}

TEST_F(DosRecordFile, NothingRunsWhileAResultIsPending) {
  record_reset(f_, kSize);
  ASSERT_EQ(dos_io_result(), 0);
  dos_in_out_res = kDosAccessDenied;
  record_close(f_);
  EXPECT_TRUE(f_.open);
  record_read(f_, rec_);
  EXPECT_EQ(rec_[0], 0);
  EXPECT_EQ(dos_io_result(), kDosAccessDenied);
  record_read(f_, rec_);
  EXPECT_EQ(rec_[0], 'a');
}

TEST_F(DosRecordFile, OpensInTheCurrentFileMode) {
  dos_file_mode = 0x10;  // read, deny all
  record_reset(f_, kSize);
  ASSERT_EQ(dos_io_result(), 0);
  uint16_t h = kNoHandle;
  EXPECT_EQ(dos_open("C:\\HXQUORVX.DAT", 0x40, h), kDosSharingViolation);
  record_close(f_);
  dos_file_mode = 0x20;  // read, deny write
  record_reset(f_, kSize);
  ASSERT_EQ(dos_io_result(), 0);
  EXPECT_EQ(dos_open("C:\\HXQUORVX.DAT", 0x41, h), kDosSharingViolation);
  ASSERT_EQ(dos_open("C:\\HXQUORVX.DAT", 0x40, h), 0);
  EXPECT_EQ(dos_close(h), 0);
}

TEST_F(DosRecordFile, ResetOfAnOpenFileClosesItFirst) {
  dos_file_mode = 0x10;
  record_reset(f_, kSize);
  record_reset(f_, kSize);  // would meet its own deny-all if the first stayed open
  EXPECT_EQ(dos_io_result(), 0);
  EXPECT_TRUE(f_.open);
}

}  // namespace
