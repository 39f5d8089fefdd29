// DOOR32.SYS: comm type, handle, baud rate, BBS name, user record, real name, alias, security
// level, minutes left, emulation, node. The handle is the platform's business (--com1=door32).
#include "host/drop_file_door32.h"

#include "core/door_state.h"
#include "host/numbers.h"
#include "platform/dos/io_result.h"
#include "platform/dos/text_file.h"

namespace {

constexpr int32_t kDefaultBaud = 38400;

Text ReadLine() {
  Text line;
  text_read_line(door.dropFile, line);
  dos_io_check();
  return line;
}

int32_t ReadNumber() {
  return NumberOrZero(TrimBlanks(ReadLine().view()).view());
}

}  // namespace

void ReadDoor32Lines() {
  int32_t commType = ReadNumber();                          // 1: 0 local, 1 serial, 2 telnet
  ReadLine();                                               // 2: the handle
  int32_t baud = ReadNumber();                              // 3
  ReadLine();                                               // 4: BBS software
  ReadLine();                                               // 5: user record number
  Text realName = ReadLine();                               // 6
  Text alias = ReadLine();                                  // 7
  door.securityLevel = static_cast<int16_t>(ReadNumber());  // 8
  door.timeAllowed = static_cast<int16_t>(ReadNumber());    // 9
  door.ansiEnabled = ReadNumber() >= 1;                     // 10: 0 ASCII, 1 ANSI, ...

  door.dropLineOne = 0;
  door.userName = TrimBlanks(alias.view()).length() > 0 ? alias : realName;
  if (baud == 0) baud = kDefaultBaud;
  door.connectSpeed = baud;
  door.lockedSpeed = baud;
  door.connectSpeedFlag = true;
  door.isLocal = commType == 0;
  if (!door.isLocal) door.commPort = 1;
}
