// SHARE between processes: open-file-description locks on marker bytes far past any data.
#pragma once

struct ShareRequest {
  bool reads = false;
  bool writes = false;
  bool deny_read = false;
  bool deny_write = false;
};

// Takes the markers of one open on fd, which must be readable. Returns 0, or 32 when another
// open of the file conflicts (the markers taken are dropped again). The markers last until fd
// is closed. On a file system without such locks nothing is enforced.
int share_acquire(int fd, const ShareRequest& request);
