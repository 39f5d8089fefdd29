// The top-ten lock: a byte of the lock file locked by its open handle.
#include "game/top_ten_lock.h"

#include "core/door_state.h"
#include "host/clock_time.h"
#include "platform/console/console.h"
#include "platform/dos/files.h"
#include "termio/carrier.h"
#include "termio/key_input.h"

namespace {

constexpr int32_t kLockWait_s = 10;
constexpr unsigned kRetry_ms = 10;
constexpr uint8_t kReadWriteDenyNone = 0x42;

uint16_t lockHandle = kNoHandle;

// The lock file is made the first time it is needed and then stays, empty.
int OpenLockFile() {
  Text path = door.bulletinBase + ".LCK";
  // As for the table: a path of 80 characters or more is not cut but unusable.
  if (path.length() >= 80) return kDosPathNotFound;
  int error = dos_open(path.view(), kReadWriteDenyNone, lockHandle);
  if (error != kDosFileNotFound) return error;
  uint16_t made = kNoHandle;
  error = dos_create_new(path.view(), 0, made);
  if (error == kDosOk) (void)dos_close(made);
  if (error != kDosOk && error != kDosFileExists) return error;
  return dos_open(path.view(), kReadWriteDenyNone, lockHandle);
}

// 0 when locked; 33 while another node holds the lock, 32 while one is making the lock file;
// any other error means there is no lock to be had here.
int TryLock() {
  if (lockHandle == kNoHandle) {
    int error = OpenLockFile();
    if (error != kDosOk) {
      lockHandle = kNoHandle;
      return error;
    }
  }
  return dos_lock(lockHandle, 0, 1);
}

}  // namespace

bool LockTopTen() {
  int32_t start = SecondsSinceMidnight();
  for (;;) {
    int error = TryLock();
    if (error == kDosOk) return true;
    bool busy = error == kDosLockViolation || error == kDosSharingViolation;
    if (!busy || SecondsSince(start) > kLockWait_s) {
      UnlockTopTen();
      return false;
    }
    CarrierCheck();
    (void)PollKey();
    crt_delay(kRetry_ms);
  }
}

void UnlockTopTen() {
  if (lockHandle == kNoHandle) return;
  (void)dos_close(lockHandle);  // the lock ends with the handle
  lockHandle = kNoHandle;
}
