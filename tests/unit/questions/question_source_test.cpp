// Parsing the question source: what a good source gives and the exact error for a bad one.
#include "question_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kAnswers = "1: a\n2: b\n3: c\n4: d\n";

std::string error_lines(const QuestionSource& s) {
  std::string out;
  for (const QuestionSourceError& e : s.errors)
    out += std::to_string(e.line) + ": " + e.message + "\n";
  return out;
}

TEST(QuestionSource, ReadsQuestionsWithOneOrTwoLines) {
  QuestionSource s = question_source_parse(
      "# a comment\n"
      "\n\n"
      "Q: Which is first?\n"
      "Q: (second line)\n"
      "1: One\n2: Two\n3: Three\n4: Four\n"
      "A: 3\n"
      "   \t \n"
      "Q: Only one line\n"
      "# a comment inside a question\n"
      "1: w\n2: x\n3: y\n4: z\n"
      "A: 1");  // no line end at the end of the file
  ASSERT_EQ(error_lines(s), "");
  ASSERT_EQ(s.questions.size(), 2u);
  const SourceQuestion& a = s.questions[0];
  EXPECT_EQ(a.line[0], "Which is first?");
  EXPECT_EQ(a.line[1], "(second line)");
  EXPECT_EQ(a.answer[0], "One");
  EXPECT_EQ(a.answer[3], "Four");
  EXPECT_EQ(a.correctAnswer, '3');
  EXPECT_EQ(a.sourceLine, 4);
  const SourceQuestion& b = s.questions[1];
  EXPECT_EQ(b.line[0], "Only one line");
  EXPECT_EQ(b.line[1], "");
  EXPECT_EQ(b.answer[2], "y");
  EXPECT_EQ(b.correctAnswer, '1');
  EXPECT_EQ(b.sourceLine, 12);
}

TEST(QuestionSource, TextIsTakenAsWrittenAfterTheSpace) {
  QuestionSource s = question_source_parse(
      "Q:  indented, trailing blanks dropped   \t\n"
      "Q:\n"
      "1: #1 hit\n2: A: no tag\n3: \\ and ;\n4: caf\xC3\xA9\n"
      "A: 4  \n");
  ASSERT_EQ(error_lines(s), "");
  ASSERT_EQ(s.questions.size(), 1u);
  EXPECT_EQ(s.questions[0].line[0], " indented, trailing blanks dropped");
  EXPECT_EQ(s.questions[0].line[1], "");
  EXPECT_EQ(s.questions[0].answer[0], "#1 hit");
  EXPECT_EQ(s.questions[0].answer[1], "A: no tag");
  EXPECT_EQ(s.questions[0].answer[2], "\\ and ;");
  EXPECT_EQ(s.questions[0].answer[3], "caf\x82");
}

TEST(QuestionSource, MarkersAreWrittenAsTheFirstCharacter) {
  QuestionSource s = question_source_parse("Q: \\\nQ: ;rest not shown\n" + kAnswers + "A: 2\n");
  ASSERT_EQ(error_lines(s), "");
  EXPECT_EQ(s.questions[0].line[0], "\\");
  EXPECT_EQ(s.questions[0].line[1], ";rest not shown");
}

TEST(QuestionSource, QuotedTextsKeepTheirBlanksAndMarkersCanStandAlone) {
  QuestionSource s = question_source_parse(
      "Q:\"  two blanks each side  \"  \n"
      "Q:;\n"
      "1:\"\"\n2:\"say \"hi\"\"\n3: \"as written\"\n4:\"   \"\n"
      "A: 1\n"
      "\n"
      "Q:\\\n"
      "1: a\n2: b\n3: c\n4: d\n"
      "A: 4\n");
  ASSERT_EQ(error_lines(s), "");
  ASSERT_EQ(s.questions.size(), 2u);
  const SourceQuestion& a = s.questions[0];
  EXPECT_EQ(a.line[0], "  two blanks each side  ");
  EXPECT_EQ(a.line[1], "");
  EXPECT_EQ(a.emptyLineMarker[1], ';');
  EXPECT_TRUE(a.hasSecondLine);
  EXPECT_EQ(a.answer[0], "");
  EXPECT_EQ(a.answer[1], "say \"hi\"");
  EXPECT_EQ(a.answer[2], "\"as written\"");
  EXPECT_EQ(a.answer[3], "   ");
  const SourceQuestion& b = s.questions[1];
  EXPECT_EQ(b.line[0], "");
  EXPECT_EQ(b.emptyLineMarker[0], '\\');
  EXPECT_FALSE(b.hasSecondLine);
}

TEST(QuestionSource, CrLfLinesAndAByteOrderMarkAreAccepted) {
  QuestionSource s = question_source_parse(
      "\xEF\xBB\xBFQ: one\r\n1: a\r\n2: b\r\n3: c\r\n4: d\r\nA: 1\r\n\r\nQ: two\r\n1: a\r\n");
  // Line numbers are not shifted by the mark or the CRs.
  EXPECT_EQ(error_lines(s), "9: question ends without answer 2\n");
  QuestionSource good =
      question_source_parse("\xEF\xBB\xBFQ: one\r\n1: a\r\n2: b\r\n3: c\r\n4: d\r\nA: 1\r\n");
  ASSERT_EQ(error_lines(good), "");
  EXPECT_EQ(good.questions[0].line[0], "one");
  EXPECT_EQ(good.questions[0].answer[3], "d");
}

TEST(QuestionSource, LimitsCountCharactersOfThePcSetNotBytes) {
  std::string e30;
  for (int i = 0; i < 30; ++i) e30 += "\xC3\xA9";  // 30 characters, 60 bytes of UTF-8
  QuestionSource s = question_source_parse("Q: " + std::string(60, 'q') +
                                           "\nQ: " + std::string(60, 'r') + "\n1: " + e30 +
                                           "\n2: " + std::string(30, 'b') + "\n3: c\n4: d\nA: 1\n");
  ASSERT_EQ(error_lines(s), "");
  EXPECT_EQ(s.questions[0].answer[0], std::string(30, '\x82'));
  QuestionSource over =
      question_source_parse("Q: x\n1: " + e30 + "\xC3\xA9" + "\n2: b\n3: c\n4: d\nA: 1\n");
  EXPECT_EQ(error_lines(over), "2: answer 1 has 31 characters, at most 30 fit\n");
}

struct BadSource {
  const char* name;
  std::string text;
  std::string errors;  // "LINE: message\n" each
};

TEST(QuestionSource, EachMistakeGivesItsOneLineError) {
  const std::string q = "Q: q\n";
  const BadSource cases[] = {
      {"empty file", "", "1: no questions in the file\n"},
      {"comments only", "# nothing\n\n# here\n", "1: no questions in the file\n"},
      {"answer first", "\n1: a\n2: b\n3: c\n4: d\nA: 1\n",
       "2: expected \"Q:\" here, found \"1:\"\n"},
      {"three Q lines", "Q: a\nQ: b\nQ: c\n" + kAnswers + "A: 1\n",
       "3: a question has at most two \"Q:\" lines\n"},
      {"answer skipped", q + "1: a\n3: c\n4: d\nA: 1\n", "3: expected \"2:\" here, found \"3:\"\n"},
      {"answers swapped", q + "2: b\n1: a\n3: c\n4: d\nA: 1\n",
       "2: expected \"1:\" here, found \"2:\"\n"},
      {"answers swapped, the rest missing", q + "2: b\n1: a\n",
       "2: expected \"1:\" here, found \"2:\"\n3: question ends without answer 3\n"},
      {"answer given twice", q + "1: a\n2: b\n2: b\n3: c\n4: d\nA: 1\n",
       "4: expected \"3:\" here, found \"2:\"\n"},
      {"A first", q + "A: 1\n" + kAnswers, "2: expected \"1:\" here, found \"A:\"\n"},
      {"A too early", q + "1: a\n2: b\nA: 1\n", "4: expected \"3:\" here, found \"A:\"\n"},
      // A question line after answers starts the next question.
      {"Q among answers", q + "1: a\nQ: again\n" + kAnswers + "A: 1\n",
       "3: expected \"2:\" here, found \"Q:\"\n"},
      {"Q instead of A", q + kAnswers + "Q: x\n",
       "6: expected \"A:\" here, found \"Q:\"\n6: question ends without answer 1\n"},
      {"fifth answer", q + kAnswers + "4: e\nA: 1\n", "6: expected \"A:\" here, found \"4:\"\n"},
      {"no blank line between questions", q + kAnswers + "A: 1\nQ: next\n" + kAnswers + "A: 2\n",
       "7: expected a blank line here, found \"Q:\"\n"},
      {"second A", q + kAnswers + "A: 1\nA: 2\n", "7: expected a blank line here, found \"A:\"\n"},
      {"ends without answer 4", q + "1: a\n2: b\n3: c\n", "4: question ends without answer 4\n"},
      {"blank before A", q + kAnswers + "\n", "6: question ends without an \"A:\" line\n"},
      {"file ends before A", q + kAnswers, "5: question ends without an \"A:\" line\n"},
      {"right answer 5", q + kAnswers + "A: 5\n",
       "6: \"A:\" takes the number of the right answer, 1 to 4\n"},
      {"right answer 0", q + kAnswers + "A: 0\n",
       "6: \"A:\" takes the number of the right answer, 1 to 4\n"},
      {"right answer 12", q + kAnswers + "A: 12\n",
       "6: \"A:\" takes the number of the right answer, 1 to 4\n"},
      {"right answer missing", q + kAnswers + "A:\n",
       "6: \"A:\" takes the number of the right answer, 1 to 4\n"},
      {"right answer as a word", q + kAnswers + "A: two\n",
       "6: \"A:\" takes the number of the right answer, 1 to 4\n"},
      {"empty answer", q + "1: a\n2:\n3: c\n4: d\nA: 1\n", "3: answer 2 is empty\n"},
      {"blank answer", q + "1: a\n2: b\n3:    \n4: d\nA: 1\n", "4: answer 3 is empty\n"},
      {"question line 61", "Q: " + std::string(61, 'x') + "\n" + kAnswers + "A: 1\n",
       "1: question line has 61 characters, at most 60 fit\n"},
      {"second question line 61", q + "Q: " + std::string(61, 'x') + "\n" + kAnswers + "A: 1\n",
       "2: question line has 61 characters, at most 60 fit\n"},
      {"answer 31", q + "1: a\n2: b\n3: " + std::string(31, 'c') + "\n4: d\nA: 1\n",
       "4: answer 3 has 31 characters, at most 30 fit\n"},
      {"no space after the colon", "Q:text\n" + kAnswers + "A: 1\n",
       "1: expected a space after \"Q:\"\n"},
      {"tab after the colon", q + "1:\ta\n2: b\n3: c\n4: d\nA: 1\n",
       "2: expected a space after \"1:\"\n"},
      {"marker after an answer tag", q + "1:\\\n2: b\n3: c\n4: d\nA: 1\n",
       "2: expected a space after \"1:\"\n"},
      {"quoted right answer", q + kAnswers + "A:\"1\"\n", "6: expected a space after \"A:\"\n"},
      {"quote not closed", "Q:\"open\n" + kAnswers + "A: 1\n",
       "1: a quoted text needs its closing \" at the end of the line\n"},
      {"a lone quote", q + "1:\"\n2: b\n3: c\n4: d\nA: 1\n",
       "2: a quoted text needs its closing \" at the end of the line\n"},
      {"lower-case tag", "q: text\n",
       "1: unknown line; expected \"Q:\", \"1:\" to \"4:\", \"A:\", "
       "\"#\" or a blank line\n"},
      // An unknown line stands for the line that was due, so it costs one error.
      {"indented tag", q + " 1: a\n2: b\n3: c\n4: d\nA: 1\n",
       "2: unknown line; expected \"Q:\", \"1:\" to \"4:\", "
       "\"A:\", \"#\" or a blank line\n"},
      {"answer 5", q + "1: a\n2: b\n3: c\n5: e\nA: 1\n",
       "5: unknown line; expected \"Q:\", \"1:\" to \"4:\", \"A:\", "
       "\"#\" or a blank line\n"},
      {"stray text", q + kAnswers + "Just a sentence\n",
       "6: unknown line; expected \"Q:\", \"1:\" to "
       "\"4:\", \"A:\", \"#\" or a blank line\n"},
      {"stray text in place", q + "Just a sentence\n",
       "2: unknown line; expected \"Q:\", \"1:\" to "
       "\"4:\", \"A:\", \"#\" or a blank line\n"
       "2: question ends without answer 2\n"},
      {"CR alone ends nothing", "Q: one\r1: a\r2: b\n",
       "1: CR inside a line; lines end in LF or CR LF\n"},
      {"tab in a text", "Q: a\tb\n" + kAnswers + "A: 1\n",
       "1: control character U+0009 in the text\n"},
      {"Ctrl-Z at the end", q + kAnswers + "A: 1\n\x1A",
       "7: unknown line; expected \"Q:\", "
       "\"1:\" to \"4:\", \"A:\", \"#\" or a "
       "blank line\n"},
      {"euro sign", q + "1: 5 \xE2\x82\xAC\n2: b\n3: c\n4: d\nA: 1\n",
       "2: U+20AC is not in the PC character set (CP437)\n"},
      {"Latin-1 file", "Q: caf\xE9\n" + kAnswers + "A: 1\n", "1: invalid UTF-8\n"},
      {"smiley glyph", q + "1: \xE2\x98\xBA\n2: b\n3: c\n4: d\nA: 1\n",
       "2: U+263A is a control code in the PC character set\n"},
      {"BOM not at the start",
       q + "\xEF\xBB\xBF"
           "1: a\n2: b\n3: c\n4: d\nA: 1\n",
       "2: unknown line; expected \"Q:\", \"1:\" to \"4:\", \"A:\", \"#\" or a blank line\n"},
  };
  for (const BadSource& c : cases) {
    QuestionSource s = question_source_parse(c.text);
    EXPECT_EQ(error_lines(s), c.errors) << c.name;
  }
}

TEST(QuestionSource, EveryBadQuestionIsReportedAndTheGoodOnesStillChecked) {
  QuestionSource s = question_source_parse(
      "Q: " + std::string(70, 'x') +
      "\n1: a\n2: b\n3: c\n\n"  // two faults in one question
      "Q: good\n" +
      kAnswers +
      "A: 1\n\n"
      "Q: bad order\n2: b\n1: a\n3: c\n4: d\nA: 1\n\n"  // one fault: the rest is skipped
      "Q: also good\n" +
      kAnswers + "A: 2\n");
  EXPECT_EQ(error_lines(s),
            "1: question line has 70 characters, at most 60 fit\n"
            "5: question ends without answer 4\n"
            "14: expected \"1:\" here, found \"2:\"\n");
}

TEST(QuestionSource, EveryMistakeOfOneQuestionHasItsLine) {
  QuestionSource s = question_source_parse("Q: " + std::string(61, 'x') +
                                           "\n"                   // 1
                                           "Q: 5 \xE2\x82\xAC\n"  // 2
                                           "1:\n"                 // 3
                                           "2: b\n"
                                           "2: b again\n"  // 5
                                           "3: x\ty\n"     // 6
                                           "4: " +
                                           std::string(31, 'd') +
                                           "\n"      // 7
                                           "A: 7\n"  // 8
                                           "\n"
                                           "Q: good\n" +
                                           kAnswers + "A: 1\n");
  EXPECT_EQ(error_lines(s),
            "1: question line has 61 characters, at most 60 fit\n"
            "2: U+20AC is not in the PC character set (CP437)\n"
            "3: answer 1 is empty\n"
            "5: expected \"3:\" here, found \"2:\"\n"
            "6: control character U+0009 in the text\n"
            "7: answer 4 has 31 characters, at most 30 fit\n"
            "8: \"A:\" takes the number of the right answer, 1 to 4\n");
}

TEST(QuestionSource, StopsAfterTooManyErrors) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "nonsense\n\n";
  QuestionSource s = question_source_parse(text);
  ASSERT_EQ(s.errors.size(), size_t(kQuestionSourceMaxErrors) + 1);
  EXPECT_EQ(s.errors[0].line, 1);
  EXPECT_EQ(s.errors[19].line, 39);
  EXPECT_EQ(s.errors.back().line, 41);
  EXPECT_EQ(s.errors.back().message, "too many errors, stopping here");
}

TEST(QuestionSource, HoldsAsManyQuestionsAsTheDoorCanIndexAndNoMore) {
  const std::string one = "Q: q\n" + kAnswers + "A: 1\n\n";  // 7 lines
  std::string text;
  text.reserve(one.size() * (kMaxQuestionRecords + 1));
  for (int i = 0; i < kMaxQuestionRecords; ++i) text += one;
  QuestionSource full = question_source_parse(text);
  EXPECT_EQ(error_lines(full), "");
  EXPECT_EQ(full.questions.size(), size_t(kMaxQuestionRecords));
  text += one;
  QuestionSource over = question_source_parse(text);
  EXPECT_EQ(error_lines(over),
            std::to_string(7 * kMaxQuestionRecords + 1) + ": more than 32767 questions\n");
}

}  // namespace
