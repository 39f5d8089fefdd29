// The run time's pending I/O result.
#include "platform/dos/io_result.h"

#include "platform/dos/files.h"
#include "platform/dos/process.h"

int dos_in_out_res = 0;

namespace {

std::string g_halt_reason;

const char* error_text(int code) {
  switch (code) {
    case 2:
      return "file not found";
    case 3:
      return "path not found";
    case 4:
      return "too many open files";
    case 5:
      return "access denied";
    case 6:
      return "invalid handle";
    case 32:
      return "sharing violation";
    case 100:
      return "read past the end of the file";
    case 101:
      return "write fault";
    case 102:
      return "file not assigned";
    case 103:
      return "file not open";
    case 104:
      return "file not open for input";
    case 105:
      return "file not open for output";
    default:
      return "I/O error";
  }
}

std::string describe(int code) {
  std::string path = dos_failed_path(code);
  std::string what = std::string(error_text(code)) + " (DOS error " + std::to_string(code) + ")";
  return path.empty() ? what : path + ": " + what;
}

}  // namespace

int dos_io_result() {
  int result = dos_in_out_res;
  dos_in_out_res = 0;
  return result;
}

void dos_io_check() {
  if (dos_in_out_res == 0) return;
  int code = dos_io_result();
  g_halt_reason = describe(code);
  Halt(code);
}

const std::string& dos_io_halt_reason() {
  return g_halt_reason;
}
