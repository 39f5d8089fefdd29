// The top-ten lock: a byte of the lock file locked by its open handle.
#include "game/top_ten_lock.h"

#include <algorithm>

#include "call/call_clock.h"
#include "call/call_state.h"
#include "game/top_ten_ledger.h"
#include "platform/console/console.h"
#include "platform/dos/files.h"
#include "platform/machine/stderr_line.h"
#include "termio/carrier.h"
#include "termio/colour_writer.h"
#include "termio/key_input.h"

namespace {

constexpr int32_t kTellBusy_s = 10;
// The wait lasts for the caller's time, and at least this long (a call whose time ran out
// in the last question still has its entry made).
constexpr int32_t kLeastWait_s = 120;
constexpr unsigned kRetry_ms = 10;
constexpr uint8_t kReadWriteDenyNone = 0x42;

uint16_t lockHandle = kNoHandle;
bool refusalSaid = false;  // the lock file's refusal is on stderr already

void Drop() {
  if (lockHandle == kNoHandle) return;
  (void)dos_close(lockHandle);  // the lock ends with the handle
  lockHandle = kNoHandle;
}

// The lock file is made the first time it is needed and then stays.
int OpenLockFile(const std::string& path) {
  // As for the table: a path of 80 characters or more is not cut but unusable.
  if (path.size() >= 80) return kDosPathNotFound;
  FileCheck check;
  if (int error = dos_check_file(path, check)) {
    if (!check.refusal.empty()) {
      stderr_line(check.refusal + "; no entry is made");
      refusalSaid = true;
    }
    return error;
  }
  int error = dos_open(path, kReadWriteDenyNone, lockHandle);
  if (error != kDosFileNotFound) return error;
  // Long from the start, as the kept table wants it (see top_ten_ledger.cpp).
  error = dos_create_new_of_size(path, kLockFileSize);
  if (error != kDosOk && error != kDosFileExists) return error;
  return dos_open(path, kReadWriteDenyNone, lockHandle);
}

// 0 when locked; 33 while another node holds the lock, 32 while one is making the lock file;
// any other error means there is no lock to be had here. A lock taken on a file that no longer
// bears the lock's name (deleted or replaced while this node waited) guards nothing: it is let
// go and the file at the name is tried.
int TryLock(const std::string& path) {
  if (lockHandle == kNoHandle) {
    int error = OpenLockFile(path);
    if (error != kDosOk) {
      lockHandle = kNoHandle;
      return error;
    }
  }
  int error = dos_lock(lockHandle, 0, 1);
  if (error == kDosOk && !dos_handle_is_at(lockHandle, path)) {
    Drop();
    return kDosLockViolation;
  }
  if (error == kDosLockViolation && !dos_handle_is_at(lockHandle, path)) Drop();
  return error;
}

TopTenLock Refuse(const std::string& path, int error) {
  Drop();
  if (error == kDosInvalidFunction) {
    stderr_line("the file system of " + path + " keeps no locks: the entry is made without one");
    return TopTenLock::NoLocks;
  }
  if (refusalSaid) return TopTenLock::Refused;
  stderr_line("cannot lock the top ten table (" + path + ", DOS error " + std::to_string(error) +
              "): no entry is made");
  return TopTenLock::Refused;
}

}  // namespace

std::string TopTenLockPath() {
  return (door.bulletinBase + ".LCK").str();
}

TopTenLock LockTopTen() {
  std::string path = TopTenLockPath();
  refusalSaid = false;
  int32_t start = SecondsSinceMidnight();
  bool told = false;
  int32_t wait_s = std::max<int32_t>(int32_t(TimeLeft()) * 60, kLeastWait_s);
  for (;;) {
    int error = TryLock(path);
    if (error == kDosOk) return TopTenLock::Held;
    if (error != kDosLockViolation && error != kDosSharingViolation) return Refuse(path, error);
    if (!told && SecondsSince(start) >= kTellBusy_s) {
      WriteStyledLine("  The top ten table is busy on another node: one moment please...",
                      kClassBlue, false);
      told = true;
    }
    CarrierCheck();
    (void)PollKey();
    if (SecondsSince(start) > wait_s) {
      Drop();
      stderr_line("the top ten lock (" + path +
                  ") was still held when the caller's time ran out: no entry is made");
      return TopTenLock::Busy;
    }
    crt_delay(kRetry_ms);
  }
}

void UnlockTopTen() {
  Drop();
}

bool TopTenLockStillHeld() {
  return lockHandle != kNoHandle && dos_handle_is_at(lockHandle, TopTenLockPath());
}
