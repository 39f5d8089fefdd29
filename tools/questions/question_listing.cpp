// Listing a question file's records as the door would read them, markers and faults shown.
#include "question_listing.h"

#include <cstdint>
#include <cstdio>

#include "platform/unicode/cp437.h"
#include "question_record.h"

namespace {

std::string hex_byte(uint8_t b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", unsigned(b));
  return buf;
}

// Every byte is drawn as its PC glyph, so nothing in the file can act on the sysop's terminal.
std::string quoted(std::string_view cp437) {
  std::string out = "\"";
  for (char c : cp437) append_utf8(out, cp437_to_unicode(uint8_t(c)));
  return out + "\"";
}

bool has_control_byte(std::string_view cp437) {
  for (char c : cp437)
    if (uint8_t(c) < 0x20 || uint8_t(c) == 0x7F) return true;
  return false;
}

// A slot's text and the notes about it; a length over the slot shows the slot's characters.
std::string slot_text(std::string_view rec, size_t offset, size_t max, int& problems) {
  uint8_t len = uint8_t(rec[offset]);
  size_t shown = len > max ? max : len;
  std::string_view text = rec.substr(offset + 1, shown);
  std::string out = quoted(text);
  if (len > max) {
    out += " [length byte " + std::to_string(len) + " is over " + std::to_string(max) +
           "; the slot's " + std::to_string(max) + " characters shown]";
    ++problems;
  }
  if (has_control_byte(text)) {
    out += " [holds control codes]";
    ++problems;
  }
  return out;
}

// The marker sits at the slot's first character position, whatever the length byte says.
std::string marker_note(std::string_view rec, size_t offset) {
  uint8_t first = uint8_t(rec[offset + 1]);
  if (first == '\\') return " [hidden: \"\\\" marker]";
  if (first == ';') return " [shows as an empty line: \";\" marker]";
  return "";
}

std::string right_answer(uint8_t b, int& problems) {
  if (b >= '1' && b <= '4') return std::string(1, char(b));
  ++problems;
  return "none [byte " + hex_byte(b) + " is not \"1\" to \"4\": every answer counts as wrong]";
}

void list_record(std::string& out, std::string_view rec, size_t index, int& problems) {
  out += "record " + std::to_string(index + 1) + " (byte " +
         std::to_string(index * kQuestionRecordSize) + ")\n";
  for (int i = 0; i < 2; ++i) {
    size_t off = kQuestionLineOffset[i];
    out += "  line " + std::to_string(i + 1) + ": " +
           slot_text(rec, off, kQuestionLineMax, problems) + marker_note(rec, off) + "\n";
  }
  for (int i = 0; i < 4; ++i)
    out += "  " + std::to_string(i + 1) + ": " +
           slot_text(rec, kAnswerOffset[i], kAnswerMax, problems) + "\n";
  out += "  right answer: " + right_answer(uint8_t(rec[kCorrectAnswerOffset]), problems) + "\n";
}

}  // namespace

QuestionListing question_listing(std::string_view bytes) {
  QuestionListing l;
  size_t records = bytes.size() / kQuestionRecordSize;
  size_t rest = bytes.size() % kQuestionRecordSize;
  l.text =
      std::to_string(records) + " records of " + std::to_string(kQuestionRecordSize) + " bytes\n";
  for (size_t k = 0; k < records; ++k)
    list_record(l.text, bytes.substr(k * kQuestionRecordSize, kQuestionRecordSize), k, l.problems);
  if (rest != 0) {
    l.text += std::to_string(rest) + " bytes after the last whole record are never read\n";
    ++l.problems;
  }
  if (records == 0) {
    l.text += "no whole record: the door has no question to ask\n";
    ++l.problems;
  }
  if (records > size_t(kMaxQuestionRecords)) {
    l.text += "more than " + std::to_string(kMaxQuestionRecords) +
              " records: the door cannot reach the rest\n";
    ++l.problems;
  }
  if (l.problems == 0)
    l.text += "no problems found\n";
  else
    l.text +=
        std::to_string(l.problems) + (l.problems == 1 ? " problem" : " problems") + " found\n";
  return l;
}
