// Temporary node directories for tests.
#include "node_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

NodeDir::NodeDir() {
  char tmpl[] = "/tmp/quorvex-test-XXXXXX";
  path_ = mkdtemp(tmpl);
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd)) previous_cwd_ = cwd;
  if (chdir(path_.c_str()) != 0) std::abort();
}

NodeDir::~NodeDir() {
  if (!previous_cwd_.empty() && chdir(previous_cwd_.c_str()) != 0) std::abort();
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void NodeDir::write(std::string_view name, std::string_view content) const {
  std::ofstream out(path_ + "/" + std::string(name), std::ios::binary);
  out.write(content.data(), std::streamsize(content.size()));
}

std::string NodeDir::read(std::string_view name) const {
  std::ifstream in(path_ + "/" + std::string(name), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool NodeDir::exists(std::string_view name) const {
  return std::filesystem::exists(path_ + "/" + std::string(name));
}

std::string QuestionFileData(int records) {
  std::string data;
  for (int k = 0; k < records; ++k) {
    std::string rec(247, '\0');
    std::string q = "Question " + std::to_string(k);
    rec[0] = char(q.size());
    rec.replace(1, q.size(), q);
    for (size_t a = 0; a < 4; ++a) {
      std::string ans = "Answer " + std::to_string(a + 1);
      rec[122 + 31 * a] = char(ans.size());
      rec.replace(123 + 31 * a, ans.size(), ans);
    }
    rec[246] = '1';
    data += rec;
  }
  return data;
}

void WriteQuestionFile(const NodeDir& dir, std::string_view name, int records) {
  dir.write(name, QuestionFileData(records));
}
