// The bundled question sources build, and the build tree holds all of them, mixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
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

// One source a category, in name order as the build takes them.
std::vector<std::string> bundled_paths() {
  std::vector<std::string> paths;
  for (const auto& e :
       std::filesystem::directory_iterator(std::string(QUORVEX_SOURCE_DIR) + "/data/questions"))
    if (e.path().extension() == ".txt") paths.push_back(e.path().string());
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::vector<SourceQuestion> bundled_in(const std::string& path) {
  QuestionSource s = question_source_parse(slurp(path));
  for (const QuestionSourceError& e : s.errors)
    ADD_FAILURE() << path << ":" << e.line << ": " << e.message;
  return s.questions;
}

std::vector<SourceQuestion> bundled() {
  std::vector<SourceQuestion> all;
  for (const std::string& path : bundled_paths()) {
    std::vector<SourceQuestion> some = bundled_in(path);
    all.insert(all.end(), some.begin(), some.end());
  }
  return all;
}

std::string record_of(const SourceQuestion& q) {
  QuestionRecordBytes rec = question_record_encode(q);
  return std::string(reinterpret_cast<const char*>(rec.data()), rec.size());
}

std::vector<std::string> built_records() {
  std::string file = slurp(std::string(QUORVEX_BINARY_DIR) + "/HXQUORVX.DAT");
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
    for (const std::string& line : q.line) {
      EXPECT_NE(line[0], '\\') << q.sourceLine;
      EXPECT_NE(line[0], ';') << q.sourceLine;
    }
  }
  EXPECT_GE(twoLines, 3);
}

TEST(BundledQuestions, TheBuildTreeHoldsThemAllInAMixedOrder) {
  std::vector<std::string> inSourceOrder;
  for (const SourceQuestion& q : bundled()) inSourceOrder.push_back(record_of(q));
  std::vector<std::string> built = built_records();
  ASSERT_EQ(built.size(), inSourceOrder.size());
  EXPECT_NE(built, inSourceOrder);
  std::vector<std::string> a = built, b = inSourceOrder;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b);
}

// A call asks from a random record on, in file order: any ten in a row should mix categories.
TEST(BundledQuestions, AnyTenInARowComeFromSeveralCategories) {
  std::vector<std::string> paths = bundled_paths();
  if (paths.size() < 4) GTEST_SKIP() << "fewer than four categories";
  std::map<std::string, size_t> category;
  for (size_t i = 0; i < paths.size(); ++i)
    for (const SourceQuestion& q : bundled_in(paths[i])) category[record_of(q)] = i;
  std::vector<std::string> built = built_records();
  for (size_t start = 0; start < built.size(); ++start) {
    std::set<size_t> seen;
    for (size_t k = 0; k < 10; ++k) seen.insert(category[built[(start + k) % built.size()]]);
    EXPECT_GE(seen.size(), 3u) << "records " << start + 1 << " to " << start + 10
                               << "; another shuffle seed would mix them better";
  }
}

}  // namespace
