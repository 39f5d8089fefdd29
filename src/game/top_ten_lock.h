// One entry at a time among the nodes that share a bulletin path: an exclusive lock on a lock
// file beside the bulletins (the bulletin base with ".LCK"). The lock belongs to the open lock
// file, so replacing the bulletins under it does not end it. The lock file also keeps the
// table itself (see top_ten_ledger.h).
#pragma once

#include <string>

enum class TopTenLock {
  Held,     // this node holds the lock
  NoLocks,  // the file system keeps no locks: the entry goes on without one
  Refused,  // the lock file cannot be used (said on stderr): no entry
  Busy,     // the call ended its wait (its time ran out) with the lock still held elsewhere
};

// Waits for the lock for as long as its holder keeps it and the call lives (the carrier, the
// sysop keys and the caller's time are looked after meanwhile); after ten seconds the caller
// is told once that the table is busy.
TopTenLock LockTopTen();
void UnlockTopTen();
// The lock held is still on the file at the lock's path (not deleted or replaced meanwhile):
// only then does it guard the table.
bool TopTenLockStillHeld();
// The lock file's path (a DOS path).
std::string TopTenLockPath();
