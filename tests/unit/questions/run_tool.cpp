// Runs hxqtool as a child process with its output in files of the scratch directory.
#include "run_tool.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

ScratchDir::ScratchDir() {
  char tmpl[] = "/tmp/quorvex-questions-XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  dir_ = tmpl;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void ScratchDir::write(const std::string& name, const std::string& bytes) const {
  std::ofstream(path(name), std::ios::binary) << bytes;
}

std::string ScratchDir::read(const std::string& name) const {
  std::ifstream in(path(name), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> ScratchDir::names() const {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir_))
    out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

ToolRun run_hxqtool(const std::vector<std::string>& args, const ScratchDir& scratch,
                    long fileSizeLimit) {
  // The captures live outside the scratch directory so that listing it sees only the tool's files.
  char outName[] = "/tmp/quorvex-hxqtool-out-XXXXXX";
  char errName[] = "/tmp/quorvex-hxqtool-err-XXXXXX";
  int outFd = mkstemp(outName);
  int errFd = mkstemp(errName);
  if (outFd < 0 || errFd < 0) std::abort();
  std::string tool = std::string(QUORVEX_BINARY_DIR) + "/hxqtool";
  std::vector<char*> argv;
  argv.push_back(tool.data());
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(outFd, 1);
    dup2(errFd, 2);
    umask(022);
    if (fileSizeLimit >= 0) {
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (chdir(scratch.path("").c_str()) != 0) _exit(127);
    execv(tool.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(outFd);
  close(errFd);
  ToolRun run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  auto slurp = [](const char* name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    unlink(name);
    return ss.str();
  };
  run.out = slurp(outName);
  run.err = slurp(errName);
  return run;
}
