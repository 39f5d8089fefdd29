// The bundled question sources build, and the build tree holds all of them, mixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "question_record.h"
#include "question_source.h"

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<SourceQuestion> bundled() {
  std::vector<std::string> paths;
  for (const auto& e :
       std::filesystem::directory_iterator(std::string(QUORVEX_SOURCE_DIR) + "/data/questions"))
    if (e.path().extension() == ".txt") paths.push_back(e.path().string());
  std::sort(paths.begin(), paths.end());
  std::vector<SourceQuestion> all;
  for (const std::string& path : paths) {
    QuestionSource s = question_source_parse(slurp(path));
    for (const QuestionSourceError& e : s.errors)
      ADD_FAILURE() << path << ":" << e.line << ": " << e.message;
    all.insert(all.end(), s.questions.begin(), s.questions.end());
  }
  return all;
}

std::vector<std::string> records_of(const std::string& file) {
  std::vector<std::string> out;
  for (size_t k = 0; k + kQuestionRecordSize <= file.size(); k += kQuestionRecordSize)
    out.push_back(file.substr(k, kQuestionRecordSize));
  return out;
}

TEST(BundledQuestions, ShowEveryLineTheyHold) {
  std::vector<SourceQuestion> all = bundled();
  ASSERT_FALSE(all.empty());
  int twoLines = 0;
  for (const SourceQuestion& q : all) {
    twoLines += !q.line[1].empty();
    // A marker in the bundled set would hide text a caller should see.
    EXPECT_NE(q.line[0][0], '\\') << q.sourceLine;
    EXPECT_NE(q.line[0][0], ';') << q.sourceLine;
    EXPECT_NE(q.line[1][0], '\\') << q.sourceLine;
    EXPECT_NE(q.line[1][0], ';') << q.sourceLine;
  }
  EXPECT_GE(twoLines, 3);
}

TEST(BundledQuestions, TheBuildTreeHoldsThemAllInAMixedOrder) {
  std::vector<std::string> inSourceOrder;
  for (const SourceQuestion& q : bundled()) {
    QuestionRecordBytes rec = question_record_encode(q);
    inSourceOrder.emplace_back(reinterpret_cast<const char*>(rec.data()), rec.size());
  }
  std::vector<std::string> built =
      records_of(slurp(std::string(QUORVEX_BINARY_DIR) + "/HXQUORVX.DAT"));
  ASSERT_EQ(built.size(), inSourceOrder.size());
  EXPECT_NE(built, inSourceOrder);
  std::vector<std::string> a = built, b = inSourceOrder;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b);
}

}  // namespace
