// The record layout of an encoded question and the CP437 form of source texts.
#include "question_record.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/unicode/cp437.h"
#include "source_text.h"

namespace {

std::string bytes_of(const QuestionRecordBytes& rec) {
  return std::string(reinterpret_cast<const char*>(rec.data()), rec.size());
}

TEST(QuestionRecord, EveryFieldSitsAtItsOffsetAndTheRestIsZero) {
  SourceQuestion q;
  q.line[0] = "Which gas do plants take in?";
  q.line[1] = std::string(60, 'x');
  q.answer[0] = "Oxygen";
  q.answer[1] = "Carbon dioxide";
  q.answer[2] = std::string(30, 'y');
  q.answer[3] = "";
  q.correctAnswer = '2';

  std::string expected(247, '\0');
  auto put = [&](size_t offset, const std::string& text) {
    expected[offset] = char(text.size());
    expected.replace(offset + 1, text.size(), text);
  };
  put(0, q.line[0]);
  put(61, q.line[1]);
  put(122, q.answer[0]);
  put(153, q.answer[1]);
  put(184, q.answer[2]);
  put(215, q.answer[3]);
  expected[246] = '2';

  std::string rec = bytes_of(question_record_encode(q));
  ASSERT_EQ(rec.size(), 247u);
  EXPECT_EQ(rec, expected);
  // The slots end exactly where the next begins: a full line 2 stops before answer 1.
  EXPECT_EQ(rec[61], char(60));
  EXPECT_EQ(rec[121], 'x');
  EXPECT_EQ(rec[122], char(6));
  EXPECT_EQ(rec[214], 'y');
  EXPECT_EQ(rec[215], '\0');
}

TEST(QuestionRecord, LineMarkersAreStoredAsTheFirstCharacter) {
  SourceQuestion q;
  q.line[0] = "\\";
  q.line[1] = ";not shown";
  std::string rec = bytes_of(question_record_encode(q));
  EXPECT_EQ(rec[0], char(1));
  EXPECT_EQ(rec[1], '\\');
  EXPECT_EQ(rec[61], char(10));
  EXPECT_EQ(rec[62], ';');
}

TEST(QuestionRecord, AMarkerAloneSitsBehindALengthOfZero) {
  SourceQuestion q;
  q.emptyLineMarker[0] = ';';
  q.line[1] = "shown";
  q.emptyLineMarker[1] = '\\';  // a line with text has its own first character
  std::string rec = bytes_of(question_record_encode(q));
  EXPECT_EQ(rec[0], '\0');
  EXPECT_EQ(rec[1], ';');
  EXPECT_EQ(rec[61], char(5));
  EXPECT_EQ(rec[62], 's');
}

TEST(QuestionRecord, AnOverlongTextNeverSpillsIntoTheNextSlot) {
  SourceQuestion q;
  q.line[0] = std::string(70, 'x');
  std::string rec = bytes_of(question_record_encode(q));
  EXPECT_EQ(rec[0], char(60));
  EXPECT_EQ(rec[61], '\0');
  EXPECT_EQ(rec[62], '\0');
}

TEST(QuestionRecord, AOneLineQuestionHidesItsSecondLine) {
  SourceQuestion q;
  q.line[0] = "Only line";
  q.hasSecondLine = false;
  std::string rec = bytes_of(question_record_encode(q));
  EXPECT_EQ(rec[61], '\0');
  EXPECT_EQ(rec[62], '\\');
}

struct Cp437Case {
  const char* utf8;
  const char* cp437;  // nullptr when refused
  const char* error;
};

TEST(SourceText, ConvertsToThePcCharacterSetOrSaysWhyNot) {
  const Cp437Case cases[] = {
      {"plain ASCII ~!", "plain ASCII ~!", ""},
      {"caf\xC3\xA9", "caf\x82", ""},  // é
      {"0 \xC2\xB0"
       "F",
       "0 \xF8"
       "F",
       ""},                                                  // °
      {"\xC3\xB1\xC2\xBD\xC3\x9F", "\xA4\xAB\xE1", ""},      // ñ ½ ß
      {"\xCE\xB1\xE2\x96\x88\xC2\xA0", "\xE0\xDB\xFF", ""},  // α █ no-break space
      {"\xE2\x82\xAC", nullptr, "U+20AC is not in the PC character set (CP437)"},
      {"\xF0\x9F\x98\x80", nullptr, "U+1F600 is not in the PC character set (CP437)"},
      {"\xE2\x98\xBA", nullptr, "U+263A is a control code in the PC character set"},
      {"\xE2\x8C\x82", nullptr, "U+2302 is a control code in the PC character set"},
      {"a\tb", nullptr, "control character U+0009 in the text"},
      {"\x7F", nullptr, "control character U+007F in the text"},
      {"\xC3\x28", nullptr, "invalid UTF-8"},      // bad continuation
      {"\xC3", nullptr, "invalid UTF-8"},          // cut short
      {"\xC0\xAF", nullptr, "invalid UTF-8"},      // overlong
      {"\xE0\x80\x83", nullptr, "invalid UTF-8"},  // overlong Ctrl+C
      {"\xED\xA0\x80", nullptr, "invalid UTF-8"},  // surrogate
      {"\xF4\x90\x80\x80", nullptr, "invalid UTF-8"},
      {"\xFF", nullptr, "invalid UTF-8"},
  };
  for (const Cp437Case& c : cases) {
    std::string out, error;
    bool ok = source_text_to_cp437(c.utf8, &out, &error);
    if (c.cp437) {
      EXPECT_TRUE(ok) << c.utf8 << ": " << error;
      EXPECT_EQ(out, c.cp437) << c.utf8;
    } else {
      EXPECT_FALSE(ok) << c.utf8;
      EXPECT_EQ(error, c.error) << c.utf8;
    }
  }
}

TEST(SourceText, EveryPrintableGlyphComesBackAsItsByteAndNoControlCodeDoes) {
  for (int b = 1; b <= 0xFF; ++b) {
    std::string utf8, out, error;
    append_utf8(utf8, cp437_to_unicode(uint8_t(b)));
    bool ok = source_text_to_cp437(utf8, &out, &error);
    if (b < 0x20 || b == 0x7F) {
      EXPECT_FALSE(ok) << "byte " << b << " would reach the caller as a control code";
    } else {
      ASSERT_TRUE(ok) << "byte " << b << ": " << error;
      EXPECT_EQ(out, std::string(1, char(b)));
    }
  }
}

}  // namespace
