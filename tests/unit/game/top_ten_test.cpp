// The top-ten table, its lines and the bulletin files.
#include "game/top_ten.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "core/door_state.h"
#include "fresh_call.h"
#include "game/bulletins.h"
#include "node_dir.h"
#include "platform/console/console.h"
#include "platform/machine/clock.h"
#include "platform/machine/machine.h"
#include "scripted_keyboard.h"
#include "sharefile/shared_text_file.h"

namespace {

class TopTenTest : public FreshCallTest {
 protected:
  void SetUp() override {
    StartFreshCall(LocalTime(1993, 3, 14, 12));
    door.headerLine = ">>>>>>> QUORVEX FOR HALCYX BBS <<<<<<";
    door.bulletinBase = "HXQUORVX";
    door.bulletinPathGiven = false;
    door.topTenExt = ".TOP";
    AssignShared(door.topTenFile, "HXQUORVX.TOP");
  }

  void SetTable(std::initializer_list<int> percents) {
    int i = 1;
    for (int p : percents) {
      topTen.entryLine[i] = MakeEntryLine(p, Text("P" + std::to_string(i)), 1993, 1, 1);
      topTen.entryPercent[i] = uint8_t(p);
      ++i;
    }
  }
  NodeDir node;
};

TEST_F(TopTenTest, EntryLineFormat) {
  EXPECT_EQ(MakeEntryLine(85, "Night Owl", 1993, 3, 14).view(),
            " 85% " + std::string(21, '.') + "NIGHT OWL..03-14-93");
  EXPECT_EQ(MakeEntryLine(5, "", 2000, 1, 1).view(), "  5% " + std::string(30, '.') + "..01-01-00");
  EXPECT_EQ(MakeEntryLine(100, std::string(40, 'a'), 2026, 12, 22).view(),
            "100% " + std::string(5, '.') + std::string(25, 'A') + "..12-22-26");
  EXPECT_EQ(MakeEntryLine(50, std::string(25, 'b'), 1999, 7, 4).view(),
            " 50% ....." + std::string(25, 'B') + "..07-04-99");
  EXPECT_EQ(MakeEntryLine(50, "x", 1999, 7, 4).length(), 45);
}

TEST_F(TopTenTest, PercentOfALine) {
  const std::pair<const char*, int> cases[] = {
      {"  0% .................YOUR NAME COULD BE HERE", 0},
      {" 85% ....NIGHT OWL", 85},
      {"100% ....X", 100},
      {"  5%", 5},
      {"85% no leading space", 0},
      {"", 0},
      {"  ", 0},
      {"999 wraps", 231},
      {" 4x", 0},
  };
  for (const auto& [line, percent] : cases) EXPECT_EQ(EntryPercent(line), percent) << line;
}

TEST_F(TopTenTest, QualifyingNeedsStrictlyMore) {
  SetTable({90, 80, 70, 60, 50, 40, 30, 20, 10, 5});
  EXPECT_FALSE(QualifiesForTopTen(5));
  EXPECT_TRUE(QualifiesForTopTen(6));
}

TEST_F(TopTenTest, SortIsStableAndTheNewLineStaysBelowEqualScores) {
  SetTable({100, 100, 50, 50, 50, 0, 0, 0, 0, 0});
  topTen.entryLine[10] = "NEW";
  topTen.entryPercent[10] = 50;
  SortTopTen();
  EXPECT_EQ(topTen.entryPercent[5], 50);
  EXPECT_EQ(topTen.entryLine[6], "NEW");
  EXPECT_TRUE(topTen.entryLine[3].view().find("P3") != std::string::npos);
  EXPECT_TRUE(topTen.entryLine[5].view().find("P5") != std::string::npos);
  for (int i = 1; i < 10; ++i) EXPECT_GE(topTen.entryPercent[i], topTen.entryPercent[i + 1]);
}

TEST_F(TopTenTest, BulletinsAreWrittenAndReadBack) {
  SetTable({40, 90, 10, 0, 0, 0, 0, 0, 0, 70});
  WriteBulletins();
  std::string plain = node.read("HXQUORVX.TOP");
  std::string expected =
      ">>>>>>> QUORVEX FOR HALCYX BBS <<<<<<\r\n             - Top Ten Review -\r\n";
  ASSERT_EQ(plain.rfind(expected, 0), 0u) << plain;
  EXPECT_EQ(std::count(plain.begin(), plain.end(), '\n'), 12);
  EXPECT_EQ(plain.substr(expected.size(), 4), " 90%");
  std::string colour = node.read("HXQUORVX.CLR");
  size_t pos = 0;
  for (int line = 0; line < 12; ++line) {
    ASSERT_EQ(colour.compare(pos, 2, "\x1b["), 0) << line;
    int number = std::stoi(colour.substr(pos + 2, 2));
    EXPECT_GE(number, 31);
    EXPECT_LE(number, 37);
    EXPECT_EQ(colour.compare(pos + 4, 6, ";40;1m"), 0);
    size_t end = colour.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(colour.compare(end - 7, 7, "\x1b[0;40m"), 0) << line;
    pos = end + 2;
  }
  EXPECT_EQ(pos, colour.size());
  EXPECT_EQ(std::string(door.topTenFile.name), "HXQUORVX.TOP");
}

TEST_F(TopTenTest, BulletinPathGivesBbsAndClr) {
  ASSERT_EQ(system(("mkdir -p " + node.path() + "/hx/display").c_str()), 0);
  door.bulletinBase = "HX\\DISPLAY\\DORBUL1";
  door.bulletinPathGiven = true;
  door.topTenExt = ".BBS";
  SetTable({1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  WriteBulletins();
  EXPECT_TRUE(node.exists("hx/display/DORBUL1.BBS"));
  EXPECT_TRUE(node.exists("hx/display/DORBUL1.CLR"));
}

TEST_F(TopTenTest, FirstCallCreatesAnEmptyFileAndShowsDefaults) {
  door.lastKey = 0;
  ShowTopTen(false);
  EXPECT_TRUE(node.exists("HXQUORVX.TOP"));
  EXPECT_EQ(node.read("HXQUORVX.TOP"), "");
  std::string screen = console_screen_utf8();
  EXPECT_NE(screen.find("- Top Ten Review -"), std::string::npos);
  EXPECT_NE(screen.find("You must answer at least 20 questions to"), std::string::npos);
  EXPECT_NE(screen.find("Do you want ANSI/GRAPHICS? [y/n]"), std::string::npos);
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(topTen.entryLine[i], kDefaultEntryLine);
  EXPECT_FALSE(door.ansiEnabled);
}

TEST_F(TopTenTest, YesTurnsColourOnAndNoLeavesItAsItWas) {
  ScriptedKeyboard keys("[y/n] ", "yN");
  ShowTopTen(false);
  EXPECT_TRUE(door.ansiEnabled);
  ShowTopTen(false);
  EXPECT_EQ(keys.prompts(), 2);
  EXPECT_TRUE(door.ansiEnabled);
}

TEST_F(TopTenTest, EntryReplacesTheTenthLineAndIsShownFromTheFile) {
  node.write("HXQUORVX.TOP", "h\r\nt\r\n 90% a\r\n 50% b\r\n");
  door.userName = "Night Owl";
  door.rightCount = 13;
  door.wrongCount = 7;  // 65 percent
  ScriptedKeyboard keys("continue ", "\r");
  uint64_t before = clock_mono_us();
  EnterTopTen();
  EXPECT_LT(clock_mono_us() - before, 5'000'000u);  // Enter ended the wait
  std::string plain = node.read("HXQUORVX.TOP");
  EXPECT_NE(plain.find(" 90% a\r\n 65% " + std::string(21, '.') + "NIGHT OWL..03-14-93\r\n 50% b"),
            std::string::npos)
      << plain;
  EXPECT_NE(console_screen_utf8().find("CONGRATULATIONS..."), std::string::npos);
  EXPECT_NE(console_screen_utf8().find("Press your ENTER key to continue"), std::string::npos);
}

TEST_F(TopTenTest, NotQualifyingShowsTheReviewAgain) {
  std::string file = "h\r\nt\r\n";
  for (int i = 0; i < 10; ++i) file += " 80% x\r\n";
  node.write("HXQUORVX.TOP", file);
  door.rightCount = 14;
  door.wrongCount = 7;  // 66
  ScriptedKeyboard keys("[y/n] ", "y");
  EnterTopTen();
  EXPECT_EQ(node.read("HXQUORVX.TOP"), file);
  EXPECT_TRUE(door.ansiEnabled);
}

TEST_F(TopTenTest, AnEntryMadeMeanwhileByAnotherNodeIsKept) {
  node.write("HXQUORVX.TOP", "h\r\nt\r\n");
  ShowTopTen(false);  // the review at the start: the table is empty
  node.write("HXQUORVX.TOP", "h\r\nt\r\n 95% OTHER NODE\r\n");
  door.userName = "Me";
  door.rightCount = 20;
  door.wrongCount = 0;
  EnterTopTen();
  std::string plain = node.read("HXQUORVX.TOP");
  EXPECT_NE(plain.find("\r\n100% "), std::string::npos) << plain;
  EXPECT_GT(plain.find(" 95% OTHER NODE\r\n"), plain.find("\r\n100% "));
}

TEST_F(TopTenTest, TableFromTheStartStandsWhenTheFileCannotBeReadAgain) {
  std::string file = "h\r\nt\r\n";
  for (int i = 0; i < 10; ++i) file += " 90% x\r\n";
  node.write("HXQUORVX.TOP", file);
  ShowTopTen(false);
  // The file is out of reach now (here: a directory stands in its place).
  ASSERT_EQ(std::remove((node.path() + "/HXQUORVX.TOP").c_str()), 0);
  ASSERT_EQ(mkdir((node.path() + "/HXQUORVX.TOP").c_str(), 0755), 0);
  door.rightCount = 16;
  door.wrongCount = 4;  // 80 percent: below every entry
  EnterTopTen();
  EXPECT_EQ(console_screen_utf8().find("CONGRATULATIONS"), std::string::npos);
}

TEST_F(TopTenTest, MoreThanTenLinesAreIgnored) {
  std::string file = "h\r\nt\r\n";
  for (int i = 0; i < 15; ++i) file += " 10% line " + std::to_string(i) + "\r\n";
  node.write("HXQUORVX.TOP", file);
  ShowTopTen(false);
  EXPECT_EQ(topTen.entryLine[10], " 10% line 9");
}

}  // namespace
