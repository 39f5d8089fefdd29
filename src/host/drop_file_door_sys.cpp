// DOOR.SYS: 1 COM port (COM0: local), 2 the caller's speed, 3 data bits, 4 node, 5 the locked
// speed (a rate, or Y for 19200 and N for none), 6-9 sysop toggles, 10 the caller's name,
// 11-14 location, phones and password, 15 security level, 16-17 calls and last date,
// 18 seconds left, 19 minutes left, 20 graphics (GR or RIP is ANSI). The rest is not read.
#include "host/drop_file_door_sys.h"

#include "call/call_state.h"
#include "host/drop_file_lines.h"
#include "host/numbers.h"

namespace {

constexpr int32_t kOldLockedSpeed = 19200;

void SkipLines(int count) {
  for (int i = 0; i < count; ++i) ReadDropLine();
}

// Line 5: a number is the speed the port is locked at; Y the 19200 of the first form.
void TakeLockedSpeed(const Text& line) {
  Text t = TrimBlanks(line.view());
  int32_t locked = NumberOrZero(t.view());
  if (t.length() == 1 && UpCase(t[0]) == 'Y') locked = kOldLockedSpeed;
  door.connectSpeedFlag = locked <= 0;
  door.lockedSpeed = locked > 0 ? locked : door.connectSpeed;
}

bool IsAnsi(const Text& line) {
  Text t = TrimBlanks(line.view());
  for (int i = 0; i < t.length(); ++i) t.set(i, UpCase(t[i]));
  return t.view() == "GR" || t.view() == "RIP";
}

}  // namespace

void ReadDoorSysLines() {
  Text portLine = ReadDropLine();  // 1
  int32_t port = 0;
  bool portRead = ParseComPort(portLine.view(), port);
  int32_t speed = 0;
  Text speedLine;
  bool speedRead = ReadDropNumber(speed, speedLine);  // 2
  ReadDropLine();                                     // 3
  int32_t node = 0;
  Text line;
  ReadDropNumber(node, line);  // 4
  door.connectSpeed = speed;
  TakeLockedSpeed(ReadDropLine());  // 5
  SkipLines(4);                     // 6-9
  door.userName = ReadDropLine();   // 10
  SkipLines(4);                     // 11-14
  int32_t level = 0;
  ReadDropNumber(level, line);  // 15
  SkipLines(2);                 // 16-17
  int32_t seconds = 0, minutes = 0;
  bool secondsRead = ReadDropNumber(seconds, line);  // 18
  bool minutesRead = ReadDropNumber(minutes, line);  // 19
  door.ansiEnabled = IsAnsi(ReadDropLine());         // 20

  door.dropLineOne = 0;
  door.nodeNumber = ClampToInt16(node);
  door.securityLevel = ClampToInt16(level);
  door.timeAllowed = ClampToInt16(minutesRead || !secondsRead ? minutes : seconds / 60);
  door.commPort = ClampToUint8(port);
  if (DropCallIsLocal({1, portLine, portRead}, port, {2, speedLine, speedRead}, speed))
    door.isLocal = true;
}
