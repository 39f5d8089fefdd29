// The real hxqtool: building, checking and listing files, its messages and exit codes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "question_record.h"
#include "run_tool.h"

namespace {

const std::string kGood =
    "Q: Which is the odd one out?\n"
    "1: Red\n2: Green\n3: Square\n4: Blue\n"
    "A: 3\n"
    "\n"
    "Q: How many?\nQ: \\\n"
    "1: One\n2: Two\n3: Three\n4: Four\n"
    "A: 4\n";

std::string encoded_good() {
  SourceQuestion a;
  a.line[0] = "Which is the odd one out?";
  a.hasSecondLine = false;  // one Q: line in the source
  a.answer[0] = "Red";
  a.answer[1] = "Green";
  a.answer[2] = "Square";
  a.answer[3] = "Blue";
  a.correctAnswer = '3';
  SourceQuestion b;
  b.line[0] = "How many?";
  b.line[1] = "\\";
  b.answer[0] = "One";
  b.answer[1] = "Two";
  b.answer[2] = "Three";
  b.answer[3] = "Four";
  b.correctAnswer = '4';
  std::string out;
  for (const SourceQuestion& q : {a, b}) {
    QuestionRecordBytes rec = question_record_encode(q);
    out.append(reinterpret_cast<const char*>(rec.data()), rec.size());
  }
  return out;
}

TEST(Hxqtool, BuildWritesTheRecordsBackToBackReadableByOthers) {
  ScratchDir dir;
  dir.write("q.txt", kGood);
  ToolRun r = run_hxqtool({"build", "q.txt", "HXQUORVX.DAT"}, dir);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dir.read("HXQUORVX.DAT"), encoded_good());
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"HXQUORVX.DAT", "q.txt"}));
  struct stat st;
  ASSERT_EQ(stat(dir.path("HXQUORVX.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);  // the door may run as another user
}

TEST(Hxqtool, AFailedBuildLeavesTheOldFileAsItWasAndNoTemporary) {
  ScratchDir dir;
  dir.write("OUT.DAT", "the previous file");
  dir.write("bad.txt", kGood + "\nQ: third\n1: a\n2: b\n3: c\n");
  ToolRun r = run_hxqtool({"build", "bad.txt", "OUT.DAT"}, dir);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "bad.txt:19: question ends without answer 4\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(dir.read("OUT.DAT"), "the previous file");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"OUT.DAT", "bad.txt"}));
}

TEST(Hxqtool, AWriteThatFailsHalfwayLeavesTheOldFileAsItWas) {
  ScratchDir dir;
  dir.write("q.txt", kGood);
  dir.write("OUT.DAT", "the previous file");
  ToolRun r = run_hxqtool({"build", "q.txt", "OUT.DAT"}, dir, 300);  // two records are 494
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "OUT.DAT: cannot write: File too large\n");
  EXPECT_EQ(dir.read("OUT.DAT"), "the previous file");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"OUT.DAT", "q.txt"}));
}

TEST(Hxqtool, AnUnwritableTargetIsReportedAndLeavesNothingBehind) {
  ScratchDir dir;
  dir.write("q.txt", kGood);
  ToolRun missing = run_hxqtool({"build", "q.txt", "nodir/OUT.DAT"}, dir);
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err, "nodir/OUT.DAT: cannot write: No such file or directory\n");
  ASSERT_EQ(mkdir(dir.path("OUT.DAT").c_str(), 0755), 0);
  ToolRun isDir = run_hxqtool({"build", "q.txt", "OUT.DAT"}, dir);
  EXPECT_EQ(isDir.exitCode, 1);
  EXPECT_EQ(isDir.err, "OUT.DAT: cannot write: Is a directory\n");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"OUT.DAT", "q.txt"}));
}

TEST(Hxqtool, CheckValidatesWithoutWriting) {
  ScratchDir dir;
  dir.write("q.txt", kGood);
  ToolRun ok = run_hxqtool({"check", "q.txt"}, dir);
  EXPECT_EQ(ok.exitCode, 0);
  EXPECT_EQ(ok.out, "q.txt: 2 questions, no errors\n");
  dir.write("bad.txt", "Q: x\n1: a\n2: b\n3: c\n4: d\nA: 9\n\nQ: " + std::string(61, 'y') + "\n");
  ToolRun bad = run_hxqtool({"check", "bad.txt"}, dir);
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err,
            "bad.txt:6: \"A:\" takes the number of the right answer, 1 to 4\n"
            "bad.txt:8: question line has 61 characters, at most 60 fit\n"
            "bad.txt:8: question ends without answer 1\n");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"bad.txt", "q.txt"}));
  ToolRun absent = run_hxqtool({"check", "none.txt"}, dir);
  EXPECT_EQ(absent.exitCode, 1);
  EXPECT_EQ(absent.err, "none.txt: cannot read: No such file or directory\n");
}

TEST(Hxqtool, ListShowsAFileAndSaysWhenItHasProblems) {
  ScratchDir dir;
  dir.write("good.DAT", encoded_good());
  ToolRun good = run_hxqtool({"list", "good.DAT"}, dir);
  EXPECT_EQ(good.exitCode, 0) << good.err;
  EXPECT_EQ(good.out.rfind("good.DAT: 2 records of 247 bytes\n", 0), 0u) << good.out;
  EXPECT_NE(good.out.find("  line 2: \"\\\" [hidden: \"\\\" marker]\n"), std::string::npos);
  EXPECT_NE(good.out.find("  right answer: 4\n"), std::string::npos);

  std::string broken = encoded_good();
  broken[61] = char(255);
  dir.write("broken.DAT", broken + "abc");
  ToolRun bad = run_hxqtool({"list", "broken.DAT"}, dir);
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.out.find("[length byte 255 is over 60; the slot's 60 characters shown]"),
            std::string::npos);
  EXPECT_NE(bad.out.find("3 bytes after the last whole record are never read\n"),
            std::string::npos);
  // Line 2's length runs over its unused zero bytes as well: two notes and the tail.
  EXPECT_NE(bad.out.find("3 problems found\n"), std::string::npos) << bad.out;

  dir.write("empty.DAT", "");
  EXPECT_EQ(run_hxqtool({"list", "empty.DAT"}, dir).exitCode, 1);
  ToolRun absent = run_hxqtool({"list", "NONE.DAT"}, dir);
  EXPECT_EQ(absent.exitCode, 1);
  EXPECT_EQ(absent.err, "NONE.DAT: cannot read: No such file or directory\n");
}

TEST(Hxqtool, UsageErrorsAreOneLineAndExitTwo) {
  ScratchDir dir;
  const std::string usage =
      " (usage: hxqtool build SOURCE OUT.DAT | hxqtool check SOURCE | hxqtool list FILE.DAT)\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{}, "hxqtool: no command given" + usage},
      {{"build", "q.txt"}, "hxqtool: build takes SOURCE and OUT.DAT" + usage},
      {{"build", "a", "b", "c"}, "hxqtool: build takes SOURCE and OUT.DAT" + usage},
      {{"check"}, "hxqtool: check takes SOURCE" + usage},
      {{"list", "a", "b"}, "hxqtool: list takes FILE.DAT" + usage},
      {{"make", "q.txt"}, "hxqtool: unknown command \"make\"" + usage},
  };
  for (const Case& c : cases) {
    ToolRun r = run_hxqtool(c.args, dir);
    EXPECT_EQ(r.exitCode, 2) << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  ToolRun help = run_hxqtool({"--help"}, dir);
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out, usage.substr(2, usage.size() - 4) + "\n");
  EXPECT_TRUE(dir.names().empty());
}

}  // namespace
