// The caller's line in the end-to-end tests: a Unix socket pair, or TCP on the loopback.
#pragma once

// A connected pair of Unix stream sockets, both close-on-exec: the caller's end in fds[0], the
// other (the door's, or the host's) in fds[1].
bool OpenSocketPair(int fds[2]);
// A TCP connection on the loopback: the caller's end and the host's accepted end.
bool ConnectLoopback(int& caller_fd, int& host_fd);
// A loopback TCP port that nothing listened on a moment ago.
int FreeLoopbackPort();
// A TCP caller on the loopback port, once something listens there; -1 when nothing came.
int DialLoopback(int port);
