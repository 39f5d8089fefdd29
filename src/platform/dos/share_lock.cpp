// SHARE between processes with open-file-description locks on marker bytes.
//
// Every open holds a shared lock on the marker of each thing it does (reads, writes) and of
// each thing it denies (reading, writing). A new open conflicts when a marker it must not meet
// is held by another open: it wants to read and someone denies reading, it denies writing and
// someone writes, and so on. It sets its own markers first and tests afterwards, so two opens
// racing each other can at worst both fail, never both succeed. An open that meets a conflict
// tries once more under a short exclusive lock on a mutex byte, where the descriptor allows
// one: racing opens are serialised there, so that only the loser fails.
//
// The kernel keeps every lock on a file in one list and walks all of it on each lock, test and
// close of that file, so a file that every node holds open (the question file, shared by hard
// link) costs each open in proportion to the locks on it: a lock walks the list twice (for
// conflicts, then for the open's own records), a test once until it meets a conflict, a close
// twice. No layout avoids that: each open must leave a record for later opens to meet, and
// meeting a shared lock takes a test, since only an exclusive one (which a descriptor that may
// only read cannot hold) makes another's lock fail. The markers are laid out so that the
// common opens set theirs as one run (read deny-write, read/write deny-none, read deny-none:
// one lock each, which the kernel keeps as one record) and test theirs as one run where it can;
// an open that meets no conflict takes no mutex.
#include "platform/dos/share_lock.h"

#include <fcntl.h>
#include <time.h>

#include <cerrno>
#include <cstdint>

#include "platform/dos/files.h"

namespace {

// Far beyond any data the door writes, so no data lock of another program meets them.
constexpr off_t kMarkerBase = off_t(0x7FFFFFFF00000000);
enum Marker { kDeniesWrite, kHasRead, kHasWrite, kDeniesRead, kMarkers, kMutex = kMarkers };
using MarkerSet = unsigned;  // bit m: marker m

// Tries for the mutex this many times, a millisecond apart, then goes on without it.
constexpr int kMutexTries = 200;

flock marker_lock(short type, int first, int count) {
  flock fl{};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = kMarkerBase + first;
  fl.l_len = count;
  return fl;
}

int set_lock(int fd, short type, int first, int count) {
  flock fl = marker_lock(type, first, count);
  return fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 0 : errno;
}

// Calls op(first, count) for each run of adjacent markers in set, stopping at the first
// non-zero result.
template <typename Op>
int for_each_run(MarkerSet set, Op op) {
  for (int m = 0; m < kMarkers;) {
    if (!(set & (1u << m))) {
      ++m;
      continue;
    }
    int first = m;
    while (m < kMarkers && (set & (1u << m))) ++m;
    if (int r = op(first, m - first)) return r;
  }
  return 0;
}

bool held_elsewhere(int fd, MarkerSet set) {
  return for_each_run(set, [fd](int first, int count) {
           flock fl = marker_lock(F_WRLCK, first, count);
           return fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK ? 1 : 0;
         }) != 0;
}

bool take_mutex(int fd) {
  for (int i = 0; i < kMutexTries; ++i) {
    int err = set_lock(fd, F_WRLCK, kMutex, 1);
    if (err == 0) return true;
    if (err != EAGAIN && err != EACCES) return false;  // a read-only descriptor, or no locks
    timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
  return false;
}

MarkerSet own_markers(const ShareRequest& r) {
  return (r.reads ? 1u << kHasRead : 0) | (r.writes ? 1u << kHasWrite : 0) |
         (r.deny_read ? 1u << kDeniesRead : 0) | (r.deny_write ? 1u << kDeniesWrite : 0);
}

// The markers of others this open must not meet.
MarkerSet conflicting_markers(const ShareRequest& r) {
  return (r.reads ? 1u << kDeniesRead : 0) | (r.writes ? 1u << kDeniesWrite : 0) |
         (r.deny_read ? 1u << kHasRead : 0) | (r.deny_write ? 1u << kHasWrite : 0);
}

// 0 when every marker wanted is set; the errno of the first run that could not be.
int set_markers(int fd, MarkerSet set) {
  return for_each_run(set,
                      [fd](int first, int count) { return set_lock(fd, F_RDLCK, first, count); });
}

void drop_markers(int fd) {
  set_lock(fd, F_UNLCK, 0, kMarkers);
}

}  // namespace

namespace {

// Sets the markers and tests for the others'.
int attempt(int fd, const ShareRequest& request) {
  int err = set_markers(fd, own_markers(request));
  if (err == EBADF) return kDosAccessDenied;  // not readable: no shared lock can be held on it
  if (err == EAGAIN || err == EACCES) {
    drop_markers(fd);  // another program holds an exclusive lock over the whole file
    return kDosSharingViolation;
  }
  if (err != 0) {
    drop_markers(fd);  // the file system keeps no such locks: nothing to enforce
    return kDosOk;
  }
  if (held_elsewhere(fd, conflicting_markers(request))) {
    drop_markers(fd);
    return kDosSharingViolation;
  }
  return kDosOk;
}

}  // namespace

int share_acquire(int fd, const ShareRequest& request) {
  int result = attempt(fd, request);
  if (result != kDosSharingViolation) return result;
  // A conflict, or another open racing this one: once more under the mutex, so that of two
  // racing opens only the loser fails.
  bool mutex = take_mutex(fd);
  result = attempt(fd, request);
  if (mutex) set_lock(fd, F_UNLCK, kMutex, 1);
  return result;
}
