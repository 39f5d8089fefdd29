// DORINFOx.DEF: 1 BBS name, 2-3 the sysop's names, 4 COM port (COM0 local), 5 the speed and
// line format ("38400 BAUD,N,8,1"), 6 reserved, 7-8 the caller's first and last name,
// 9 location, 10 graphics (0 plain, 1 or 2 ANSI), 11 security level, 12 minutes left, 13 reserved.
#include "host/drop_file_dorinfo.h"

#include "call/call_state.h"
#include "host/drop_file_lines.h"
#include "host/numbers.h"

namespace {

// The digits up to the first blank or comma.
std::string_view LeadingWord(std::string_view text) {
  size_t end = text.find_first_of(" ,");
  return end == std::string_view::npos ? text : text.substr(0, end);
}

Text CallerName(const Text& first, const Text& last) {
  Text a = TrimBlanks(first.view());
  Text b = TrimBlanks(last.view());
  if (a.empty()) return b;
  if (b.empty()) return a;
  return Text(std::string(a.view()) + " " + std::string(b.view()));
}

}  // namespace

int DorinfoNode(std::string_view fileName) {
  constexpr size_t kDigitAt = 7;  // DORINFOx
  if (fileName.size() <= kDigitAt) return 0;
  char x = fileName[kDigitAt];
  return x >= '1' && x <= '9' ? x - '0' : 0;
}

void ReadDorinfoLines() {
  for (int i = 0; i < 3; ++i) ReadDropLine();  // 1-3
  Text portLine = ReadDropLine();              // 4
  int32_t port = 0;
  bool portRead = ParseComPort(portLine.view(), port);
  Text speedLine = ReadDropLine();  // 5
  Text speedText = TrimBlanks(speedLine.view());
  std::string_view speedWord = LeadingWord(speedText.view());
  int errorPos = 0;
  int32_t speed = ParseNumber(speedWord, errorPos);
  bool speedRead = errorPos == 0;
  ReadDropLine();               // 6
  Text first = ReadDropLine();  // 7
  Text last = ReadDropLine();   // 8
  ReadDropLine();               // 9
  int32_t graphics = 0, level = 0, minutes = 0;
  Text line;
  ReadDropNumber(graphics, line);  // 10
  ReadDropNumber(level, line);     // 11
  ReadDropNumber(minutes, line);   // 12

  door.dropLineOne = 0;
  door.userName = CallerName(first, last);
  door.ansiEnabled = graphics >= 1;
  door.securityLevel = ClampToInt16(level);
  door.timeAllowed = ClampToInt16(minutes);
  door.nodeNumber = static_cast<int16_t>(DorinfoNode(door.dropFileName.view()));
  door.connectSpeed = speed;
  door.lockedSpeed = speed;
  door.connectSpeedFlag = true;
  door.commPort = ClampToUint8(port);
  if (DropCallIsLocal({4, portLine, portRead}, port, {5, speedLine, speedRead}, speed))
    door.isLocal = true;
}
