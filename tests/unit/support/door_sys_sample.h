// A DOOR.SYS as a board writes it, for the tests of its reader and of whole calls.
#pragma once

#include <string>
#include <vector>

// The 52 lines for a caller on COM1 at 38400, locked at 115200, node 3, level 60.
inline std::vector<std::string> DoorSysSample() {
  return {"COM1:",
          "38400",
          "8",
          "3",
          "115200",
          "Y",
          "Y",
          "Y",
          "Y",
          "Ada Lovelace",
          "London, UK",
          "555-0100",
          "555-0101",
          "",
          "60",
          "12",
          "12-24-26",
          "2700",
          "45",
          "GR",
          "24",
          "Y",
          "1",
          "1",
          "12-31-99",
          "7",
          "Z",
          "0",
          "0",
          "0",
          "9999",
          "12-10-15",
          "C:\\BBS\\MAIN",
          "C:\\BBS\\GEN",
          "Sysop",
          "Night Owl",
          "00:00",
          "Y",
          "N",
          "Y",
          "7",
          "0",
          "12-24-26",
          "21:00",
          "21:45",
          "9999",
          "0",
          "0",
          "0",
          "None",
          "0",
          "0"};
}

inline std::string JoinLines(const std::vector<std::string>& lines, const char* end = "\r\n") {
  std::string s;
  for (const std::string& l : lines) s += l + end;
  return s;
}
