// Writing records as source blocks, in the form the parser reads back into the same bytes.
#include "question_export.h"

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

std::string slot_name(int slot) {
  if (slot < 2) return "question line " + std::to_string(slot + 1);
  return "answer " + std::to_string(slot - 1);
}

size_t slot_offset(int slot) {
  return slot < 2 ? kQuestionLineOffset[slot] : kAnswerOffset[slot - 2];
}

size_t slot_max(int slot) {
  return slot < 2 ? kQuestionLineMax : kAnswerMax;
}

// What keeps a record from being stated in a source; empty when nothing does.
std::vector<std::string> record_faults(std::string_view rec) {
  std::vector<std::string> faults;
  for (int slot = 0; slot < 6; ++slot) {
    size_t off = slot_offset(slot), max = slot_max(slot);
    uint8_t len = uint8_t(rec[off]);
    if (len > max) {
      faults.push_back(slot_name(slot) + " has length byte " + std::to_string(len) +
                       ", its slot holds " + std::to_string(max));
      continue;
    }
    for (char c : rec.substr(off + 1, len)) {
      if (uint8_t(c) < 0x20 || uint8_t(c) == 0x7F) {
        faults.push_back(slot_name(slot) + " holds the control code " + hex_byte(uint8_t(c)));
        break;
      }
    }
  }
  uint8_t right = uint8_t(rec[kCorrectAnswerOffset]);
  if (right < '1' || right > '4')
    faults.push_back("right answer byte " + hex_byte(right) + " is not \"1\" to \"4\"");
  return faults;
}

std::string utf8_of(std::string_view cp437) {
  std::string out;
  for (char c : cp437) append_utf8(out, cp437_to_unicode(uint8_t(c)));
  return out;
}

// "TAG: text", or quoted when the source would drop its trailing blanks or refuse it empty.
std::string tagged_text(const std::string& tag, std::string_view text) {
  if (text.empty() || text.back() == ' ') return tag + ":\"" + utf8_of(text) + "\"";
  return tag + ": " + utf8_of(text);
}

// A question line; an empty one keeps the marker its first position holds.
std::string question_line(std::string_view rec, int slot) {
  size_t off = slot_offset(slot);
  uint8_t len = uint8_t(rec[off]);
  if (len > 0) return tagged_text("Q", rec.substr(off + 1, len));
  char first = rec[off + 1];
  if (first == '\\' || first == ';') return std::string("Q:") + first;
  return "Q:";
}

void write_block(std::string& out, std::string_view rec) {
  out += question_line(rec, 0) + "\n";
  // An empty hidden second line is what a one-line question stores.
  bool oneLine = rec[kQuestionLineOffset[1]] == 0 && rec[kQuestionLineOffset[1] + 1] == '\\';
  if (!oneLine) out += question_line(rec, 1) + "\n";
  for (int i = 0; i < 4; ++i) {
    size_t off = kAnswerOffset[i];
    out += tagged_text(std::to_string(i + 1), rec.substr(off + 1, uint8_t(rec[off]))) + "\n";
  }
  out += std::string("A: ") + rec[kCorrectAnswerOffset] + "\n";
}

}  // namespace

QuestionExport question_export(std::string_view bytes) {
  QuestionExport e;
  size_t records = bytes.size() / kQuestionRecordSize;
  for (size_t k = 0; k < records; ++k) {
    std::string_view rec = bytes.substr(k * kQuestionRecordSize, kQuestionRecordSize);
    std::string name = "record " + std::to_string(k + 1);
    if (k > 0) e.source += "\n";
    std::vector<std::string> faults = record_faults(rec);
    if (faults.empty()) {
      write_block(e.source, rec);
      continue;
    }
    e.source += "# " + name + " is left out: it cannot be written as a source\n";
    for (const std::string& f : faults) e.faults.push_back(name + ": " + f);
  }
  if (size_t rest = bytes.size() % kQuestionRecordSize; rest != 0)
    e.faults.push_back(std::to_string(rest) + " bytes after the last whole record are left out");
  if (records == 0) e.faults.push_back("no whole record to export");
  return e;
}
