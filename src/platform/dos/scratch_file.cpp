// The scratch file removed when the program ends before putting it in place.
#include "platform/dos/scratch_file.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/dos/files.h"
#include "platform/dos/path.h"
#include "platform/dos/process.h"
#include "platform/machine/fatal_signals.h"

namespace {

// A fixed buffer, so that a signal handler can read it without any allocation.
char g_host_path[PATH_MAX] = {};
bool g_exit_step_added = false;

void remove_at_exit() {
  if (g_host_path[0] != '\0') unlink(g_host_path);
  dos_clear_scratch_file();
}

}  // namespace

int dos_set_scratch_file(std::string_view path) {
  std::string host;
  if (int err = dos_map_path(path, PathUse::Create, host)) return err;
  if (host.size() >= sizeof g_host_path) return kDosPathNotFound;
  dos_clear_scratch_file();
  std::memcpy(g_host_path, host.c_str(), host.size() + 1);
  fatal_signals_remove_file(g_host_path);
  if (!g_exit_step_added) {
    dos_add_platform_exit_step(remove_at_exit);
    g_exit_step_added = true;
  }
  return 0;
}

void dos_clear_scratch_file() {
  fatal_signals_keep_file(g_host_path);
  g_host_path[0] = '\0';
}

int dos_remove_own_scratch(std::string_view path, std::string& why) {
  std::string host;
  if (int err = dos_map_path(path, PathUse::Create, host)) return err;
  struct stat st {};
  if (lstat(host.c_str(), &st) != 0) return errno == ENOENT ? 0 : dos_error_from_errno(errno);
  if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    why = host +
          (S_ISLNK(st.st_mode)   ? " is a symlink"
           : S_ISREG(st.st_mode) ? " is a file"
                                 : " is not a regular file") +
          " of uid " + std::to_string(st.st_uid) + ", not a scratch file of this node: left alone";
    return kDosAccessDenied;
  }
  if (unlink(host.c_str()) != 0 && errno != ENOENT) return dos_error_from_errno(errno);
  return 0;
}
