// DOS paths mapped onto a node directory with mixed-case names, and splitting paths.
#include "platform/dos/path.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "dos_fixture.h"
#include "platform/dos/files.h"

namespace {

class DosPath : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    make_dir("Hx");
    make_dir("Hx/Display");
    write_file("Hx/Display/DorBul1.Ans", "x");
    write_file("Hx/Data.dat", "upper");
    write_file("Hx/data.dat", "lower");
    write_file("Hx/plain", "a file, not a directory");
    map_drive_c();
  }
};

struct MapCase {
  const char* dos_path;
  PathUse use;
  int error;
  const char* host;  // under the node directory, when error is 0
};

TEST_F(DosPath, MapsDrivePathsCaseInsensitively) {
  constexpr PathUse E = PathUse::Existing, C = PathUse::Create;
  const MapCase cases[] = {
      {"C:\\HX\\DISPLAY\\DORBUL1.ANS", E, 0, "/Hx/Display/DorBul1.Ans"},
      {"c:/hx/display/dorbul1.ans", E, 0, "/Hx/Display/DorBul1.Ans"},
      {"C:HX\\DISPLAY\\DORBUL1.ANS", E, 0, "/Hx/Display/DorBul1.Ans"},
      {"C:\\HX\\Data.dat", E, 0, "/Hx/Data.dat"},  // exact spelling wins
      {"C:\\HX\\data.dat", E, 0, "/Hx/data.dat"},
      {"C:\\HX\\DATA.DAT", E, 0, "/Hx/Data.dat"},  // else the first in sorted order
      {"C:\\HX\\.\\DISPLAY\\..\\DATA.DAT", E, 0, "/Hx/Data.dat"},
      {"C:\\..\\..\\HX\\DATA.DAT", E, 0, "/Hx/Data.dat"},  // ".." stops at the drive's root
      {"C:\\\\HX\\\\DATA.DAT", E, 0, "/Hx/Data.dat"},
      {"C:\\HX\\DISPLAY\\", E, 0, "/Hx/Display"},
      {"C:", E, 0, ""},
      {"C:\\HX\\DISPLAY\\NOPE.ANS", E, kDosFileNotFound, nullptr},
      {"C:\\HX\\NOPE\\DORBUL1.ANS", E, kDosPathNotFound, nullptr},
      {"C:\\HX\\NOPE\\NEW.BBS", C, kDosPathNotFound, nullptr},
      {"C:\\HX\\PLAIN\\X", E, kDosPathNotFound, nullptr},         // a file is no directory
      {"C:\\HX\\DISPLAY\\NEW.BBS", C, 0, "/Hx/Display/NEW.BBS"},  // the name as given
      {"C:\\hx\\display\\New.Bbs", C, 0, "/Hx/Display/New.Bbs"},
      {"C:\\HX\\DISPLAY\\DORBUL1.ANS", C, 0, "/Hx/Display/DorBul1.Ans"},  // the file there
      {"\\HX\\DATA.DAT", E, 0, "/Hx/Data.dat"},  // from the root of the current drive, C:
      {"\\..\\HX\\DATA.DAT", E, 0, "/Hx/Data.dat"},
      {"", E, kDosPathNotFound, nullptr},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.dos_path);
    std::string host;
    EXPECT_EQ(dos_map_path(c.dos_path, c.use, host), c.error);
    if (c.error == 0) {
      EXPECT_EQ(host, dir_ + c.host);
    }
  }
}

TEST_F(DosPath, HostPathsAndRelativePathsMatchPerComponent) {
  std::string host;
  EXPECT_EQ(dos_map_path(dir_ + "/HX/DISPLAY/DORBUL1.ANS", PathUse::Existing, host), 0);
  EXPECT_EQ(host, dir_ + "/Hx/Display/DorBul1.Ans");
  EXPECT_EQ(dos_map_path(dir_ + "\\HX\\NOPE\\X", PathUse::Existing, host), kDosPathNotFound);

  enter_dir();
  EXPECT_EQ(dos_map_path("HX\\DISPLAY\\DORBUL1.ANS", PathUse::Existing, host), 0);
  EXPECT_EQ(host, "Hx/Display/DorBul1.Ans");
  EXPECT_EQ(dos_map_path("HX\\DISPLAY\\..\\..\\HX\\DATA.DAT", PathUse::Existing, host), 0);
  EXPECT_EQ(host, "Hx/Data.dat");
  std::string base = dir_.substr(dir_.rfind('/') + 1);
  EXPECT_EQ(dos_map_path("..\\" + base + "\\HX\\DATA.DAT", PathUse::Existing, host), 0);
  EXPECT_EQ(host, "../" + base + "/Hx/Data.dat");
  EXPECT_EQ(dos_map_path("NEW.TOP", PathUse::Create, host), 0);
  EXPECT_EQ(host, "NEW.TOP");
  EXPECT_EQ(dos_map_path("NEW.TOP", PathUse::Existing, host), kDosFileNotFound);
}

TEST_F(DosPath, RootPathNeverReachesTheHostRoot) {
  dos_set_drive_map({});
  std::string host;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(dos_map_path("\\TMP", PathUse::Existing, host), kDosPathNotFound);
  EXPECT_EQ(dos_map_path("\\tmp\\NEW.BBS", PathUse::Create, host), kDosPathNotFound);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "hxquorvx: drive C: is not mapped (--drive-c=DIR)\n");
}

TEST_F(DosPath, UnmappedDriveIsPathNotFoundSaidOncePerDrive) {
  std::string host;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(dos_map_path("D:\\X.DAT", PathUse::Existing, host), kDosPathNotFound);
  EXPECT_EQ(dos_map_path("d:\\Y.DAT", PathUse::Create, host), kDosPathNotFound);
  EXPECT_EQ(dos_map_path("E:X", PathUse::Existing, host), kDosPathNotFound);
  std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said,
            "hxquorvx: drive D: is not mapped (--drive-d=DIR)\n"
            "hxquorvx: drive E: is not mapped (--drive-e=DIR)\n");
}

struct SplitCase {
  const char* path;
  const char* dir;
  const char* name;
  const char* ext;
};

TEST(DosFsplit, SplitsAtTheLastSeparatorAndTheFirstFullStop) {
  const SplitCase cases[] = {
      {"C:\\HX\\DISPLAY\\DORBUL1.ANS", "C:\\HX\\DISPLAY\\", "DORBUL1", ".ANS"},
      {"C:\\BULLETINS\\VERYLONGNAME", "C:\\BULLETINS\\", "VERYLONG", ""},
      {".X", "", "", ".X"},
      {"C:DORBUL1", "C:", "DORBUL1", ""},
      {"A.B.C", "", "A", ".B.C"},
      {"NAME.LONGEXT", "", "NAME", ".LON"},
      {"\\DIR.X\\FILE", "\\DIR.X\\", "FILE", ""},
      {"/VAR/BBS/BUL.X", "/VAR/BBS/", "BUL", ".X"},
      {"", "", "", ""},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.path);
    PString<67> dir;
    PString<8> name;
    PString<4> ext;
    dos_fsplit(c.path, dir, name, ext);
    EXPECT_EQ(dir, c.dir);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(ext, c.ext);
  }
}

TEST(DosFsplit, DirectoryIsCutTo67) {
  std::string long_dir = "C:\\" + std::string(80, 'D') + "\\";
  PString<67> dir;
  PString<8> name;
  PString<4> ext;
  dos_fsplit(long_dir + "FILE.TOP", dir, name, ext);
  EXPECT_EQ(dir, long_dir.substr(0, 67));
  EXPECT_EQ(name, "FILE");
  EXPECT_EQ(ext, ".TOP");
}

}  // namespace
