// Committing a file: what was written through a handle reaches the disk.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/files.h"
#include "platform/dos/handle_table.h"
#include "platform/machine/machine.h"

int dos_commit(uint16_t handle) {
  machine_service();
  int fd = dos_handle_fd(handle);
  if (fd < 0) return kDosInvalidHandle;
  int rc = 0;
  do {
    rc = fsync(fd);
  } while (rc != 0 && errno == EINTR);
  // EINVAL: a file that cannot be synced (a pipe, a special file) has nothing to commit.
  return rc == 0 || errno == EINVAL ? kDosOk : dos_error_from_errno(errno);
}

int dos_drop_cache(uint16_t handle) {
  int fd = dos_handle_fd(handle);
  if (fd < 0) return kDosInvalidHandle;
  (void)posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  return kDosOk;
}
