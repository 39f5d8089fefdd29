// Starting and stopping the console in its modes: none, dump, and tty or auto without a terminal.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "console_fixture.h"

namespace {

namespace fs = std::filesystem;

class ConsoleStart : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    dir_ = fs::temp_directory_path() / ("qv_console_" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    ConsoleTest::TearDown();
    fs::remove_all(dir_);
  }
  static std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
};

// Runs body in a child process without a controlling terminal; gives its exit status.
int in_session_without_terminal(int (*body)()) {
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

TEST_F(ConsoleStart, DumpWritesTheFinalScreenAsUtf8) {
  fs::path dump = dir_ / "screen.txt";
  std::string error;
  ASSERT_TRUE(console_start(ConsoleMode::Dump, dump.string(), error)) << error;
  crt_write("\xC9\xCD\xBB");
  crt_writeln();
  crt_write("\xBA \xBA  trailing blanks go   ");
  crt_goto_xy(1, 25);
  dos_write("\x1b[44mlast\xB0");
  console_stop();
  std::string want = "╔═╗\n║ ║  trailing blanks go\n" + std::string(22, '\n') + "last░\n";
  EXPECT_EQ(slurp(dump), want);

  fs::remove(dump);
  console_stop();  // a second stop does nothing
  EXPECT_FALSE(fs::exists(dump));
}

TEST_F(ConsoleStart, DumpToAnUnwritablePathIsRefusedAtStart) {
  std::string path = (dir_ / "missing" / "screen.txt").string();
  std::string error;
  EXPECT_FALSE(console_start(ConsoleMode::Dump, path, error));
  EXPECT_EQ(error, "--console=dump:" + path + ": No such file or directory");
}

TEST_F(ConsoleStart, NoneKeepsTheModelOnly) {
  std::string error;
  ASSERT_TRUE(console_start(ConsoleMode::None, "", error));
  crt_write("model");
  EXPECT_EQ(console_row_utf8(1), "model");
  EXPECT_TRUE(crt_colour_display());
  console_stop();
}

TEST_F(ConsoleStart, TtyWithoutATerminalFailsWithOneLine) {
  int status = in_session_without_terminal([] {
    std::string error;
    if (console_start(ConsoleMode::Tty, "", error)) return 1;
    return error == "--console=tty: no controlling terminal" ? 0 : 2;
  });
  EXPECT_EQ(status, 0);
}

TEST_F(ConsoleStart, AutoWithoutATerminalRunsHeadless) {
  int status = in_session_without_terminal([] {
    std::string error;
    if (!console_start(ConsoleMode::Auto, "", error)) return 1;
    crt_write("x");
    bool ok = console_row_utf8(1) == "x" && crt_colour_display();
    console_stop();
    return ok ? 0 : 2;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
