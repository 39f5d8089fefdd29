// Runs the real door binary in a node directory and collects what it left behind.
#pragma once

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
  int pass_fd = -1;   // given to the door as descriptor 3
  int stdio_fd = -1;  // given to the door as descriptors 0 and 1 (stdout is then not kept)
};

std::string DoorBinary();
// The drop file of the tests' caller, Night Owl at security 10 with 30 minutes, ANSI off; the
// speed and port as given, every line ended by end.
std::string NightOwlDropFile(const std::string& speed, const std::string& port = "1",
                             const char* end = "\r\n");
DoorRun RunDoor(const std::string& node_dir, const DoorOptions& options);
