// Running the real hxqtool in a scratch directory and capturing what it says.
#pragma once

#include <string>
#include <vector>

struct ToolRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// A directory of its own for one test, removed afterwards.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  std::vector<std::string> names() const;

 private:
  std::string dir_;
};

// Runs hxqtool from the build tree with args, in the scratch directory, under umask 022; a
// file size limit in bytes, when given, makes its writes fail as on a full disk.
ToolRun run_hxqtool(const std::vector<std::string>& args, const ScratchDir& scratch,
                    long fileSizeLimit = -1);
