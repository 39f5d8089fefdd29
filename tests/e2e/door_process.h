// Runs the real door binary in a node directory and collects what it left behind.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct DoorRun {
  int exit_code = -1;  // -1: killed or did not exit in time
  std::string out;     // stdout
  std::string err;     // stderr
  std::string screen;  // the dump file, when --console=dump was used
};

struct DoorOptions {
  std::vector<std::string> args;  // parameters and platform options
  std::vector<std::string> env;   // extra NAME=VALUE
  bool dump = true;               // add --console=dump:<node>/screen.txt
  int timeout_s = 60;
  int pass_fd = -1;         // given to the door as descriptor 3
  int stdio_fd = -1;        // given to the door as descriptors 0 and 1 (stdout is then not kept)
  std::string binary = {};  // runs instead of the door when given (the viewer)
};

// How the tests start a program. It runs in a session of its own, in dir when one is given;
// descriptors 0, 1 and 2 are in, out and err (/dev/null where -1) and descriptor 3 is fd3 when
// given; terminal, when given, becomes its controlling terminal; env is added to its
// environment. argv[0] is looked up on PATH when it has no slash. The descriptors stay open here.
struct Launch {
  std::vector<std::string> argv;
  std::string dir;
  int in = -1, out = -1, err = -1;
  int fd3 = -1;
  int terminal = -1;
  std::vector<std::string> env;  // NAME=VALUE
};
// The child's pid (-1 when there is none); a program that cannot be started exits with 127.
pid_t StartProgram(const Launch& launch);

std::string DoorBinary();
// The file's bytes; empty when there is no such file.
std::string ReadWholeFile(const std::string& path);
// The drop file of the tests' caller, Night Owl at security 10 with 30 minutes, ANSI off; the
// speed and port as given, every line ended by end.
std::string NightOwlDropFile(const std::string& speed, const std::string& port = "1",
                             const char* end = "\r\n");
// Runs the door (or options.binary) in node_dir to its end, or until options.timeout_s is up.
DoorRun RunDoor(const std::string& node_dir, const DoorOptions& options);
