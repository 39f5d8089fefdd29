// Fuzzes the question source parser, its export round trip, and the listing on the same bytes
// read as a question file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "question_export.h"
#include "question_listing.h"
#include "question_record.h"
#include "question_source.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

bool printable(const std::string& cp437) {
  for (char c : cp437)
    if (uint8_t(c) < 0x20 || uint8_t(c) == 0x7F) return false;
  return true;
}

// Whatever the parser accepts must make a file the listing finds nothing wrong with.
void check_accepted(const QuestionSource& source) {
  require(!source.questions.empty() && source.questions.size() <= size_t(kMaxQuestionRecords));
  std::string file;
  for (const SourceQuestion& q : source.questions) {
    for (const std::string& line : q.line)
      require(line.size() <= size_t(kQuestionLineMax) && printable(line));
    for (const std::string& answer : q.answer)
      require(answer.size() <= size_t(kAnswerMax) && printable(answer));  // 1:"" may be empty
    require(q.correctAnswer >= '1' && q.correctAnswer <= '4');
    question_record_append(file, q);
  }
  require(question_listing(file).problems == 0);
  // Its file exported and built again gives the same bytes.
  QuestionExport e = question_export(file);
  require(e.faults.empty());
  QuestionSource again = question_source_parse(e.source);
  require(again.errors.empty() && again.questions.size() == source.questions.size());
  std::string rebuilt;
  for (const SourceQuestion& q : again.questions) question_record_append(rebuilt, q);
  require(rebuilt == file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  QuestionSource source = question_source_parse(bytes);
  require(source.errors.size() <= size_t(kQuestionSourceMaxErrors) + 1);
  for (const QuestionSourceError& e : source.errors) require(e.line >= 1 && !e.message.empty());
  if (source.errors.empty()) check_accepted(source);
  question_listing(bytes);
  return 0;
}
