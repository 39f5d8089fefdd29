// Find-first: DOS wildcards, case-insensitive names and the attribute mask.
#include <gtest/gtest.h>

#include <string>

#include "dos_fixture.h"
#include "platform/dos/files.h"

namespace {

class DosFindFirst : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    write_file("hxdoors.dat", "0123456789");
    write_file("README", "r");
    write_file(".hidden", "h");
    write_file("Locked.Txt", "l", 0444);
    make_dir("Sub");
    write_file("Sub/Inner.Bbs", "i");
    map_drive_c();
    enter_dir();
  }
};

struct FindCase {
  const char* pattern;
  uint8_t mask;
  int error;
  const char* name;  // when found
  uint8_t attr;
};

TEST_F(DosFindFirst, MatchesNamesAndAttributesAsDosDoes) {
  const uint8_t A = kAttrArchive;
  const FindCase cases[] = {
      {"HXDOORS.DAT", kAttrAnyFile, 0, "hxdoors.dat", A},
      {"hxdoors.dat", 0, 0, "hxdoors.dat", A},  // normal files match any mask
      {"HXMAIN.DAT", kAttrAnyFile, kDosNoMoreFiles, nullptr, 0},
      {"HX?OORS.*", 0, 0, "hxdoors.dat", A},
      {"HXDOORS.D?T", 0, 0, "hxdoors.dat", A},
      {"HXDOORS.DATA", 0, kDosNoMoreFiles, nullptr, 0},
      {"HXD*.DAT", 0, 0, "hxdoors.dat", A},
      {"HXD*X.DAT", 0, 0, "hxdoors.dat", A},  // after * the rest of the name is ignored
      {"README.???", 0, 0, "README", A},      // ? also stands for nothing
      {"*", 0, 0, "README", A},               // no full stop: only names without extension
      {"*.TXT", 0, 0, "Locked.Txt", A | kAttrReadOnly},
      {"SUB", 0, kDosNoMoreFiles, nullptr, 0},
      {"SUB", kAttrDirectory, 0, "Sub", kAttrDirectory},
      {".HIDDEN", 0, kDosNoMoreFiles, nullptr, 0},
      {".HIDDEN", kAttrHidden, 0, ".hidden", A | kAttrHidden},
      {"SUB\\*.BBS", 0, 0, "Inner.Bbs", A},
      {"C:\\SUB\\INNER.BBS", 0, 0, "Inner.Bbs", A},
      {"C:\\SUB\\*.TOP", 0, kDosNoMoreFiles, nullptr, 0},
      {"NODIR\\*.*", kAttrAnyFile, kDosPathNotFound, nullptr, 0},
      {"README\\*.*", kAttrAnyFile, kDosPathNotFound, nullptr, 0},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.pattern);
    SearchRec found;
    ASSERT_EQ(dos_find_first(c.pattern, c.mask, found), c.error);
    if (c.error != 0) continue;
    EXPECT_EQ(found.name, c.name);
    EXPECT_EQ(found.attr, c.attr);
  }
}

TEST_F(DosFindFirst, ReportsTheSize) {
  SearchRec found;
  ASSERT_EQ(dos_find_first("HXDOORS.DAT", kAttrAnyFile, found), 0);
  EXPECT_EQ(found.size, 10u);
}

}  // namespace
