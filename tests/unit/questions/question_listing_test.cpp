// Listing question files, well formed and not, as the sysop sees them.
#include "question_listing.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "question_record.h"

namespace {

std::string record(const SourceQuestion& q) {
  QuestionRecordBytes rec = question_record_encode(q);
  return std::string(reinterpret_cast<const char*>(rec.data()), rec.size());
}

SourceQuestion sample() {
  SourceQuestion q;
  q.line[0] = "How many legs has a spider?";
  q.answer[0] = "Six";
  q.answer[1] = "Eight";
  q.answer[2] = "Ten";
  q.answer[3] = "Caf\x82";  // CP437 é
  q.correctAnswer = '2';
  return q;
}

TEST(QuestionListing, ShowsEveryFieldOfAGoodFile) {
  QuestionListing l = question_listing(record(sample()));
  EXPECT_EQ(l.problems, 0);
  EXPECT_EQ(l.text,
            "1 records of 247 bytes\n"
            "record 1 (byte 0)\n"
            "  line 1: \"How many legs has a spider?\"\n"
            "  line 2: \"\"\n"
            "  1: \"Six\"\n"
            "  2: \"Eight\"\n"
            "  3: \"Ten\"\n"
            "  4: \"Caf\xC3\xA9\"\n"
            "  right answer: 2\n"
            "no problems found\n");
}

TEST(QuestionListing, ShowsMarkersEvenBehindALengthOfZero) {
  SourceQuestion q = sample();
  q.line[0] = ";gone";
  std::string rec = record(q);
  rec[62] = '\\';  // line 2 has length 0 but its first position holds the marker
  QuestionListing l = question_listing(rec);
  EXPECT_EQ(l.problems, 0);
  EXPECT_NE(l.text.find("  line 1: \";gone\" [shows as an empty line: \";\" marker]\n"),
            std::string::npos)
      << l.text;
  EXPECT_NE(l.text.find("  line 2: \"\" [hidden: \"\\\" marker]\n"), std::string::npos) << l.text;
}

TEST(QuestionListing, NamesWhatIsWrongWithAMalformedFile) {
  std::string rec = record(sample());
  rec[0] = char(200);  // line 1 claims more than its slot of 60
  rec.replace(1, 60, std::string(60, 'L'));
  rec[122] = char(31);    // answer 1 one over its slot of 30
  rec[153 + 1] = '\x07';  // a bell inside answer 2's text
  rec[246] = '\0';        // no right answer
  std::string file = rec + record(sample()) + std::string(100, 'z');
  QuestionListing l = question_listing(file);
  EXPECT_EQ(l.problems, 6) << l.text;
  EXPECT_NE(l.text.find("2 records of 247 bytes\n"), std::string::npos);
  EXPECT_NE(l.text.find("  line 1: \"" + std::string(60, 'L') +
                        "\" [length byte 200 is over 60; the slot's 60 characters shown]\n"),
            std::string::npos)
      << l.text;
  // The length runs into the slot's unused zero bytes, which would reach the caller as NULs.
  EXPECT_NE(l.text.find("  1: \"Six" + std::string(27, ' ') +
                        "\" [length byte 31 is over 30; the slot's 30 characters shown] [holds "
                        "control codes]\n"),
            std::string::npos);
  // The bell is drawn as its PC glyph, never sent to the terminal.
  EXPECT_NE(l.text.find("  2: \"\xE2\x80\xA2ight\" [holds control codes]\n"), std::string::npos)
      << l.text;
  EXPECT_EQ(l.text.find('\x07'), std::string::npos);
  EXPECT_NE(l.text.find("  right answer: none [byte 0x00 is not \"1\" to \"4\": every answer "
                        "counts as wrong]\n"),
            std::string::npos);
  EXPECT_NE(l.text.find("record 2 (byte 247)\n"), std::string::npos);
  EXPECT_NE(l.text.find("100 bytes after the last whole record are never read\n"),
            std::string::npos);
  EXPECT_NE(l.text.find("6 problems found\n"), std::string::npos);
}

TEST(QuestionListing, AFileWithoutAWholeRecordIsAProblem) {
  for (size_t size : {size_t(0), size_t(246)}) {
    QuestionListing l = question_listing(std::string(size, '1'));
    EXPECT_GE(l.problems, 1);
    EXPECT_NE(l.text.find("0 records of 247 bytes\n"), std::string::npos);
    EXPECT_NE(l.text.find("no whole record: the door has no question to ask\n"), std::string::npos);
  }
}

TEST(QuestionListing, AnyBytesAtAllAreListedWithoutReadingPastThem) {
  std::mt19937 rng(20251222);
  for (int round = 0; round < 300; ++round) {
    std::string bytes(rng() % (3 * 247 + 10), '\0');
    for (char& c : bytes) c = char(rng());
    QuestionListing l = question_listing(bytes);
    size_t records = bytes.size() / 247;
    EXPECT_EQ(l.text.rfind(std::to_string(records) + " records of 247 bytes\n", 0), 0u);
    // No byte of the file reaches the output raw: only glyphs, quotes and line ends.
    size_t raw = 0;
    for (char c : l.text) raw += c != '\n' && (uint8_t(c) < 0x20 || c == 0x7F);
    EXPECT_EQ(raw, 0u) << "round " << round;
  }
}

}  // namespace
