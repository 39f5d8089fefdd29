// A temporary node directory with the DOS services reset, for the DOS service tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>

class DosTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Paths are relative to the temporary directory.
  std::string path(const std::string& rel) const { return dir_ + "/" + rel; }
  void write_file(const std::string& rel, const std::string& content, mode_t mode = 0644);
  std::string read_file(const std::string& rel) const;
  void make_dir(const std::string& rel);
  // Maps drive C: to the temporary directory.
  void map_drive_c();
  // Makes the temporary directory the current one until the test ends.
  void enter_dir();

  std::string dir_;

 private:
  std::string old_cwd_;
};
