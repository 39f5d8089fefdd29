// One entry at a time among the nodes that share a bulletin path: an exclusive lock on a lock
// file beside the bulletins (the bulletin base with ".LCK"). The lock belongs to the open lock
// file, so replacing the bulletins under it does not end it.
#pragma once

// Waits up to 10 seconds for the lock, keeping the call alive meanwhile (carrier tests, the
// sysop keys). False when it could not be had: the entry then goes on without it.
bool LockTopTen();
void UnlockTopTen();
