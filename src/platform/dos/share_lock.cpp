// SHARE between processes with open-file-description locks on marker bytes.
//
// Every open holds a shared lock on the marker of each thing it does (reads, writes) and of
// each thing it denies (reading, writing). A new open conflicts when a marker it must not meet
// is held by another open: it wants to read and someone denies reading, it denies writing and
// someone writes, and so on. It sets its own markers first and tests afterwards, so two opens
// racing each other can at worst both fail, never both succeed; a short exclusive lock on a
// mutex byte, where the descriptor allows one, serialises them so that only the loser fails.
#include "platform/dos/share_lock.h"

#include <fcntl.h>
#include <time.h>

#include <cerrno>
#include <cstdint>

#include "platform/dos/files.h"

namespace {

// Far beyond any data the door writes, so no data lock of another program meets them.
constexpr off_t kMarkerBase = off_t(0x7FFFFFFF00000000);
enum Marker { kHasRead, kHasWrite, kDeniesRead, kDeniesWrite, kMutex };

// Tries for the mutex this many times, a millisecond apart, then goes on without it.
constexpr int kMutexTries = 200;

flock marker_lock(short type, Marker m) {
  flock fl{};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = kMarkerBase + m;
  fl.l_len = 1;
  return fl;
}

int set_marker(int fd, short type, Marker m) {
  flock fl = marker_lock(type, m);
  return fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 0 : errno;
}

bool held_elsewhere(int fd, Marker m) {
  flock fl = marker_lock(F_WRLCK, m);
  return fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

bool take_mutex(int fd) {
  for (int i = 0; i < kMutexTries; ++i) {
    int err = set_marker(fd, F_WRLCK, kMutex);
    if (err == 0) return true;
    if (err != EAGAIN && err != EACCES) return false;  // a read-only descriptor, or no locks
    timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
  return false;
}

bool conflicts(int fd, const ShareRequest& r) {
  return (r.reads && held_elsewhere(fd, kDeniesRead)) ||
         (r.writes && held_elsewhere(fd, kDeniesWrite)) ||
         (r.deny_read && held_elsewhere(fd, kHasRead)) ||
         (r.deny_write && held_elsewhere(fd, kHasWrite));
}

// 0 when every marker wanted is set; the errno of the first that could not be.
int set_markers(int fd, const ShareRequest& r) {
  const bool wanted[] = {r.reads, r.writes, r.deny_read, r.deny_write};
  for (int m = kHasRead; m <= kDeniesWrite; ++m)
    if (wanted[m])
      if (int err = set_marker(fd, F_RDLCK, Marker(m))) return err;
  return 0;
}

void drop_markers(int fd) {
  for (int m = kHasRead; m <= kDeniesWrite; ++m) set_marker(fd, F_UNLCK, Marker(m));
}

}  // namespace

int share_acquire(int fd, const ShareRequest& request) {
  bool mutex = take_mutex(fd);
  int result = kDosOk;
  int err = set_markers(fd, request);
  if (err == EBADF) {
    result = kDosAccessDenied;  // not readable: no shared lock can be held on it
  } else if (err == EAGAIN || err == EACCES) {
    drop_markers(fd);  // another program holds an exclusive lock over the whole file
    result = kDosSharingViolation;
  } else if (err != 0) {
    drop_markers(fd);  // the file system keeps no such locks: nothing to enforce
  } else if (conflicts(fd, request)) {
    drop_markers(fd);
    result = kDosSharingViolation;
  }
  if (mutex) set_marker(fd, F_UNLCK, kMutex);
  return result;
}
