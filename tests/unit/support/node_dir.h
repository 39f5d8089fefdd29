// A temporary node directory for a test: created, made current, removed afterwards.
#pragma once

#include <string>
#include <string_view>

class NodeDir {
 public:
  NodeDir();
  ~NodeDir();
  NodeDir(const NodeDir&) = delete;
  NodeDir& operator=(const NodeDir&) = delete;

  const std::string& path() const { return path_; }
  void write(std::string_view name, std::string_view content) const;
  std::string read(std::string_view name) const;
  bool exists(std::string_view name) const;

 private:
  std::string path_;
  std::string previous_cwd_;
};

// A question file of n records: "Question k" as the first line, "Answer 1" to "Answer 4", and
// answer 1 the right one.
std::string QuestionFileData(int records);
// Writes that question file in the directory.
void WriteQuestionFile(const NodeDir& dir, std::string_view name, int records);
