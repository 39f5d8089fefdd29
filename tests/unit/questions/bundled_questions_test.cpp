// The bundled question source builds, stays within the limits and reaches the build tree.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "question_record.h"
#include "question_source.h"

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

QuestionSource bundled() {
  return question_source_parse(slurp(std::string(QUORVEX_SOURCE_DIR) + "/data/questions.txt"));
}

TEST(BundledQuestions, ParseWithoutErrorsAndVary) {
  QuestionSource s = bundled();
  for (const QuestionSourceError& e : s.errors)
    ADD_FAILURE() << "data/questions.txt:" << e.line << ": " << e.message;
  ASSERT_GE(s.questions.size(), 30u);
  int right[4] = {};
  int twoLines = 0;
  for (const SourceQuestion& q : s.questions) {
    ++right[q.correctAnswer - '1'];
    twoLines += !q.line[1].empty();
    // A marker in the bundled set would hide text a caller should see.
    EXPECT_NE(q.line[0][0], '\\') << q.sourceLine;
    EXPECT_NE(q.line[0][0], ';') << q.sourceLine;
  }
  for (int n : right) EXPECT_GE(n, int(s.questions.size()) / 6);
  EXPECT_GE(twoLines, 3);
}

TEST(BundledQuestions, TheBuildTreeHoldsTheirQuestionFile) {
  QuestionSource s = bundled();
  ASSERT_TRUE(s.errors.empty());
  std::string expected;
  for (const SourceQuestion& q : s.questions) {
    QuestionRecordBytes rec = question_record_encode(q);
    expected.append(reinterpret_cast<const char*>(rec.data()), rec.size());
  }
  EXPECT_EQ(slurp(std::string(QUORVEX_BINARY_DIR) + "/HXQUORVX.DAT"), expected);
}

}  // namespace
