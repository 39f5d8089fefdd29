// hxqtool: builds the door's question file from a text source, checks a source, lists a file.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "question_listing.h"
#include "question_record.h"
#include "question_source.h"
#include "whole_file.h"

namespace {

constexpr const char* kUsage =
    "usage: hxqtool build SOURCE OUT.DAT | hxqtool check SOURCE | hxqtool list FILE.DAT";

int usage_error(const std::string& what) {
  std::fprintf(stderr, "hxqtool: %s (%s)\n", what.c_str(), kUsage);
  return 2;
}

bool read_or_say(const std::string& path, std::string* bytes) {
  std::string error;
  if (whole_file_read(path, bytes, &error)) return true;
  std::fprintf(stderr, "%s: cannot read: %s\n", path.c_str(), error.c_str());
  return false;
}

// Reads and parses a source, printing every error as FILE:LINE: message.
bool parse_or_say(const std::string& path, QuestionSource* source) {
  std::string text;
  if (!read_or_say(path, &text)) return false;
  *source = question_source_parse(text);
  for (const QuestionSourceError& e : source->errors)
    std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), e.line, e.message.c_str());
  return source->errors.empty();
}

int run_check(const std::string& sourcePath) {
  QuestionSource source;
  if (!parse_or_say(sourcePath, &source)) return 1;
  std::printf("%s: %zu questions, no errors\n", sourcePath.c_str(), source.questions.size());
  return 0;
}

int run_build(const std::string& sourcePath, const std::string& outPath) {
  QuestionSource source;
  if (!parse_or_say(sourcePath, &source)) return 1;
  std::string bytes;
  bytes.reserve(source.questions.size() * kQuestionRecordSize);
  for (const SourceQuestion& q : source.questions) {
    QuestionRecordBytes rec = question_record_encode(q);
    bytes.append(reinterpret_cast<const char*>(rec.data()), rec.size());
  }
  std::string error;
  if (whole_file_replace(outPath, bytes, &error)) return 0;
  std::fprintf(stderr, "%s: cannot write: %s\n", outPath.c_str(), error.c_str());
  return 1;
}

// Exit 1 when the file shows problems, so a script can test a file as well as a person.
int run_list(const std::string& path) {
  std::string bytes;
  if (!read_or_say(path, &bytes)) return 1;
  QuestionListing listing = question_listing(bytes);
  std::fputs((path + ": " + listing.text).c_str(), stdout);
  return listing.problems == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage_error("no command given");
  const std::string& cmd = args[0];
  size_t operands = args.size() - 1;
  if (cmd == "-h" || cmd == "--help") {
    std::printf("%s\n", kUsage);
    return 0;
  }
  if (cmd == "build") {
    if (operands != 2) return usage_error("build takes SOURCE and OUT.DAT");
    return run_build(args[1], args[2]);
  }
  if (cmd == "check") {
    if (operands != 1) return usage_error("check takes SOURCE");
    return run_check(args[1]);
  }
  if (cmd == "list") {
    if (operands != 1) return usage_error("list takes FILE.DAT");
    return run_list(args[1]);
  }
  return usage_error("unknown command \"" + cmd + "\"");
}
