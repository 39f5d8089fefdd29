// DOOR32.SYS: comm type, handle, baud rate, BBS name, user record, real name, alias, security
// level, minutes left, emulation, node. The handle is the platform's business (--com1=door32).
#include "host/drop_file_door32.h"

#include "call/call_state.h"
#include "host/drop_file_lines.h"
#include "host/numbers.h"

namespace {

constexpr int32_t kDefaultBaud = 38400;

int32_t ReadNumber() {
  return NumberOrZero(TrimBlanks(ReadDropLine().view()).view());
}

}  // namespace

void ReadDoor32Lines() {
  int32_t commType = 0;
  Text commLine;
  bool commRead = ReadDropNumber(commType, commLine);  // 1: 0 local, 1 serial, 2 telnet
  ReadDropLine();                                      // 2: the handle
  int32_t baud = ReadNumber();                         // 3
  ReadDropLine();                                      // 4: BBS software
  ReadDropLine();                                      // 5: user record number
  Text realName = ReadDropLine();                      // 6
  Text alias = ReadDropLine();                         // 7
  door.securityLevel = ClampToInt16(ReadNumber());     // 8
  door.timeAllowed = ClampToInt16(ReadNumber());       // 9
  door.ansiEnabled = ReadNumber() >= 1;                // 10: 0 ASCII, 1 ANSI, ...
  door.nodeNumber = ClampToInt16(ReadNumber());        // 11

  door.dropLineOne = 0;
  door.userName = TrimBlanks(alias.view()).length() > 0 ? alias : realName;
  if (baud == 0) baud = kDefaultBaud;
  door.connectSpeed = baud;
  door.lockedSpeed = baud;
  door.connectSpeedFlag = true;
  door.isLocal = commType == 0;
  if (!commRead) SayDropFileLocal(1, commLine.view(), "a comm type");
  if (!door.isLocal) door.commPort = 1;
}
