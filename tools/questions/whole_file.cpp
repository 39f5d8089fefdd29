// Whole-file reads and atomic replacement through a temporary file and rename.
#include "whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool fail(std::string* error, int err) {
  *error = std::strerror(err);
  return false;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(size_t(n));
  }
  return true;
}

// mkstemp makes the file 0600; the door may run as another user than the sysop.
void give_usual_mode(int fd) {
  mode_t mask = umask(0);
  umask(mask);
  (void)fchmod(fd, 0666 & ~mask);
}

}  // namespace

bool whole_file_read(const std::string& path, std::string* bytes, std::string* error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(error, errno);
  bytes->clear();
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      close(fd);
      return fail(error, err);
    }
    if (n == 0) break;
    if (bytes->size() + size_t(n) > kWholeFileMaxBytes) {
      close(fd);
      *error = "larger than " + std::to_string(kWholeFileMaxBytes >> 20) + " MiB";
      return false;
    }
    bytes->append(buf, size_t(n));
  }
  close(fd);
  return true;
}

bool whole_file_replace(const std::string& path, std::string_view bytes, std::string* error) {
  std::string temp = path + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return fail(error, errno);
  give_usual_mode(fd);
  bool ok = write_all(fd, bytes) && fsync(fd) == 0;
  int err = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && rename(temp.c_str(), path.c_str()) == 0) return true;
  if (ok) err = errno;
  unlink(temp.c_str());
  return fail(error, err);
}
