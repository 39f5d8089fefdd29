// Exporting records to a source: what builds back into the same bytes, and what is refused.
#include "question_export.h"

#include <gtest/gtest.h>

#include <string>

#include "question_record.h"
#include "question_source.h"
#include "raw_record.h"

namespace {

std::string built(const QuestionSource& s) {
  std::string out;
  for (const SourceQuestion& q : s.questions) question_record_append(out, q);
  return out;
}

std::string all_pc_glyphs(int from, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s.push_back(char(from + i));
  return s;
}

struct RoundTrip {
  const char* name;
  Raw raw;
};

TEST(QuestionExport, RecordsComeBackByteForByte) {
  const RoundTrip cases[] = {
      {"one line, hidden second", {{"Only line", ""}, {"w", "x", "y", "z"}, '2', {0, '\\'}}},
      {"two lines", {{"First", "second"}, {"a", "b", "c", "d"}, '3'}},
      {"visible empty second line", {{"First", ""}, {"a", "b", "c", "d"}, '4'}},
      {"empty first line, one line", {{"", ""}, {"a", "b", "c", "d"}, '1', {0, '\\'}}},
      {"hide marker as text", {{"Shown", "\\"}, {"a", "b", "c", "d"}, '1'}},
      {"hide marker with text behind", {{"\\hidden", "Shown"}, {"a", "b", "c", "d"}, '1'}},
      {"empty-line marker as text", {{";", "Shown"}, {"a", "b", "c", "d"}, '2'}},
      {"empty-line marker, text behind", {{"Shown", ";not shown"}, {"a", "b", "c", "d"}, '2'}},
      {"empty-line marker alone", {{"Shown", ""}, {"a", "b", "c", "d"}, '3', {0, ';'}}},
      {"hide marker alone on line 1", {{"", "Shown"}, {"a", "b", "c", "d"}, '4', {'\\', 0}}},
      {"both lines marker alone", {{"", ""}, {"a", "b", "c", "d"}, '1', {';', '\\'}}},
      {"full slots",
       {{std::string(60, 'Q'), std::string(60, 'R')},
        {std::string(30, 'a'), std::string(30, 'b'), std::string(30, 'c'), std::string(30, 'd')},
        '4'}},
      {"PC characters",
       {{all_pc_glyphs(0x80, 60), all_pc_glyphs(0xBC, 60)},
        {all_pc_glyphs(0xF8, 8), "caf\x82", "\xE1\xAB\xF8", "\xDB\xB0\xC4"},
        '1'}},
      {"no-break space at the end", {{"Wide\xFF", "x"}, {"a\xFF", "b", "c", "d"}, '1'}},
      {"blanks kept",
       {{" leading", "trailing  "}, {"   ", " a ", "b ", std::string(30, ' ')}, '2'}},
      {"empty answers", {{"Pick", "x"}, {"", "b", "", ""}, '2'}},
      {"source syntax in texts",
       {{"# not a comment", "Q: A: 1: \"quoted\""}, {"\"", "\"\"", "A: 3", "#"}, '3'}},
      {"ASCII punctuation",
       {{all_pc_glyphs(0x20, 60), all_pc_glyphs(0x5C, 35)}, {"One", "Two", "Three", "Four"}, '1'}},
  };
  for (const RoundTrip& c : cases) {
    std::string rec = raw_record(c.raw);
    QuestionExport e = question_export(rec);
    EXPECT_TRUE(e.faults.empty()) << c.name << ": " << e.faults[0];
    QuestionSource s = question_source_parse(e.source);
    for (const QuestionSourceError& err : s.errors)
      ADD_FAILURE() << c.name << ": " << err.line << ": " << err.message << "\n" << e.source;
    EXPECT_EQ(built(s), rec) << c.name << "\n" << e.source;
  }
}

TEST(QuestionExport, WritesPlainLinesAndQuotesOnlyWhatNeedsIt) {
  Raw one{{"Caf\x82 at 0\xF8?", ""}, {"Yes", "No ", "", "\"Maybe\""}, '1', {0, '\\'}};
  Raw two{{"", "Second"}, {"a", "b", "c", "d"}, '4', {';', 0}};
  QuestionExport e = question_export(raw_record(one) + raw_record(two));
  EXPECT_EQ(e.source,
            "Q: Caf\xC3\xA9 at 0\xC2\xB0?\n"
            "1: Yes\n2:\"No \"\n3:\"\"\n4: \"Maybe\"\n"
            "A: 1\n"
            "\n"
            "Q:;\nQ: Second\n"
            "1: a\n2: b\n3: c\n4: d\n"
            "A: 4\n");
}

TEST(QuestionExport, UnusedSlotBytesAreNotPartOfTheQuestion) {
  Raw r{{"Line", "x"}, {"a", "b", "c", "d"}, '2'};
  std::string clean = raw_record(r);
  std::string dirty = clean;
  for (size_t off : {6u, 70u, 125u, 200u, 240u}) dirty[off] = 'J';  // beyond each text's length
  dirty[kQuestionLineOffset[1] + 1 + 1] = '\x07';                   // behind line 2's one character
  QuestionExport e = question_export(dirty);
  EXPECT_TRUE(e.faults.empty());
  EXPECT_EQ(built(question_source_parse(e.source)), clean);
}

TEST(QuestionExport, RefusesWhatNoSourceCanStateAndKeepsTheRest) {
  Raw good{{"Good", ""}, {"a", "b", "c", "d"}, '1', {0, '\\'}};
  std::string bad = raw_record(good);
  bad[kQuestionLineOffset[0]] = char(61);
  bad[kQuestionLineOffset[1]] = char(3);
  bad[kQuestionLineOffset[1] + 2] = '\x07';
  bad[kAnswerOffset[1]] = char(200);
  bad[kAnswerOffset[3] + 1] = '\x7F';
  bad[kCorrectAnswerOffset] = '\0';
  std::string wrongRight = raw_record(good);
  wrongRight[kCorrectAnswerOffset] = '5';
  QuestionExport e =
      question_export(raw_record(good) + bad + wrongRight + raw_record(good) + "tail");
  EXPECT_EQ(e.faults, (std::vector<std::string>{
                          "record 2: question line 1 has length byte 61, its slot holds 60",
                          "record 2: question line 2 holds the control code 0x07",
                          "record 2: answer 2 has length byte 200, its slot holds 30",
                          "record 2: answer 4 holds the control code 0x7F",
                          "record 2: right answer byte 0x00 is not \"1\" to \"4\"",
                          "record 3: right answer byte 0x35 is not \"1\" to \"4\"",
                          "4 bytes after the last whole record are left out",
                      }));
  EXPECT_NE(e.source.find("# record 2 is left out: it cannot be written as a source\n"),
            std::string::npos);
  QuestionSource s = question_source_parse(e.source);
  ASSERT_TRUE(s.errors.empty()) << s.errors[0].message;
  EXPECT_EQ(built(s), raw_record(good) + raw_record(good));

  EXPECT_EQ(question_export("").faults, std::vector<std::string>{"no whole record to export"});
}

}  // namespace
