// Finding and reading the drop file; local usage without one.
#include "host/drop_file.h"

#include <unistd.h>

#include <string>
#include <string_view>

#include "call/call_state.h"
#include "host/drop_file_door32.h"
#include "host/drop_file_door_sys.h"
#include "host/drop_file_dorinfo.h"
#include "host/drop_file_lines.h"
#include "host/numbers.h"
#include "platform/console/console.h"
#include "platform/dos/files.h"
#include "platform/dos/io_result.h"
#include "platform/dos/process.h"
#include "platform/dos/text_file.h"
#include "platform/machine/stderr_line.h"

namespace {

// The board's own four first; then what today's hosts write: DOOR32.SYS, DOOR.SYS, and
// DORINFOx.DEF, x the node (DORINFO1.DEF on a board of one node).
constexpr const char* kDoor32Name = "DOOR32.SYS";
constexpr const char* kDoorSysName = "DOOR.SYS";
constexpr const char* kDorinfoAnyNode = "DORINFO?.DEF";
constexpr const char* kDropFileNames[] = {"HXDOORS.DAT",  "HXMAIN.DAT",   "HXMESS.DAT",
                                          "HXFILE.DAT",   kDoor32Name,    kDoorSysName,
                                          "DORINFO1.DEF", kDorinfoAnyNode};
constexpr const char* kNamesLookedFor =
    "HXDOORS.DAT, HXMAIN.DAT, HXMESS.DAT, HXFILE.DAT, DOOR32.SYS, DOOR.SYS or DORINFOx.DEF";

enum class DropFormat { Board, Door32, DoorSys, Dorinfo };

bool dropFileFound = false;

template <int N>
PString<N> ReadText() {
  PString<N> line;
  text_read_line(door.dropFile, line);
  dos_io_check();
  return line;
}

int32_t ReadNumber() {
  return NumberOrZero(TrimBlanks(ReadText<255>().view()).view());
}

// "TRUE" anywhere in the first five characters, upper case only.
bool ReadFlag() {
  return ReadText<5>().view().find("TRUE") != std::string_view::npos;
}

// The node directory as the sysop knows it, for the stderr lines only.
std::string HostDirectory() {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

}  // namespace

void ReadDropLines() {
  door.dropLineOne = ClampToInt16(ReadNumber());  // 1
  door.userName = ReadText<255>();                // 2
  ReadText<14>();                                 // 3
  ReadText<30>();                                 // 4
  Text speedLine;
  bool speedRead = ReadDropNumber(door.connectSpeed, speedLine);  // 5
  if (!speedRead) SayDropFileLocal(5, speedLine.view(), "a speed");
  if (door.connectSpeed == 0) door.isLocal = true;
  door.commPort = ClampToUint8(ReadNumber());       // 6
  ReadNumber();                                     // 7
  ReadNumber();                                     // 8
  ReadText<255>();                                  // 9
  door.ansiEnabled = ReadFlag();                    // 10
  door.securityLevel = ClampToInt16(ReadNumber());  // 11
  ReadNumber();                                     // 12
  ReadNumber();                                     // 13
  door.timeAllowed = ClampToInt16(ReadNumber());    // 14
  ReadNumber();                                     // 15
  ReadNumber();                                     // 16
  ReadText<5>();                                    // 17
  ReadText<5>();                                    // 18
  door.connectSpeedFlag = ReadFlag();               // 19
  door.lockedSpeed = ReadNumber();                  // 20
}

namespace {

void UseLocalUsage() {
  door.userName = "Local Usage";
  door.securityLevel = 10;
  door.isLocal = true;
  door.timeAllowed = 20;
}

DropFormat FormatOf(std::string_view name) {
  if (name == kDoor32Name) return DropFormat::Door32;
  if (name == kDoorSysName) return DropFormat::DoorSys;
  if (name.size() > 7 && name.substr(0, 7) == "DORINFO") return DropFormat::Dorinfo;
  return DropFormat::Board;
}

void ReadLinesOf(DropFormat format) {
  switch (format) {
    case DropFormat::Door32:
      ReadDoor32Lines();
      break;
    case DropFormat::DoorSys:
      ReadDoorSysLines();
      break;
    case DropFormat::Dorinfo:
      ReadDorinfoLines();
      break;
    case DropFormat::Board:
      ReadDropLines();
      break;
  }
}

}  // namespace

std::vector<const char*> DropFilesBeforeDoor32() {
  std::vector<const char*> names;
  for (const char* name : kDropFileNames) {
    if (std::string_view(name) == kDoor32Name) break;
    names.push_back(name);
  }
  return names;
}

void FindDropFile() {
  dropFileFound = false;
  for (const char* name : kDropFileNames) {
    SearchRec found;
    if (dos_find_first(name, kAttrAnyFile, found) == kDosOk) {
      // A DORINFOx.DEF is named as found, for the node its name gives.
      Text upper(found.name.view());
      for (int i = 0; i < upper.length(); ++i) upper.set(i, UpCase(upper[i]));
      door.dropFileName = name == kDorinfoAnyNode ? upper : Text(name);
      dropFileFound = true;
      return;
    }
  }
  door.dropFileName = "HXDOORS.DAT";
}

void ReportMissingDropFile() {
  if (dropFileFound)
    stderr_line(std::string(door.dropFileName.view()) + " in " + HostDirectory() +
                " cannot be read; for a local call: hxquorvx /L /P 'C:\\HX\\DISPLAY\\DORBUL1'");
  else
    stderr_line(std::string("no drop file in ") + HostDirectory() + " (" + kNamesLookedFor +
                ", any case); for a local call: hxquorvx /L /P 'C:\\HX\\DISPLAY\\DORBUL1'");
  crt_text_color(7);
  crt_writeln("HXDOORS.DAT not found!");
  crt_writeln("Halting!!!");
  crt_writeln("Local Usage:");
  crt_writeln(door.usageExample.view());
  Halt(1);
}

void ReadDropFile() {
  text_reset(door.dropFile);
  bool localAsked = door.isLocal;
  if (dos_io_result() != 0) {
    if (!door.isLocal) ReportMissingDropFile();
    UseLocalUsage();
  } else {
    door.isLocal = false;
    ReadLinesOf(FormatOf(door.dropFileName.view()));
    text_close(door.dropFile);
    (void)dos_io_result();
  }
  door.isRemote = !door.isLocal;
  if (localAsked && door.isRemote)
    stderr_line("/L is set aside: " + std::string(door.dropFileName.view()) + " in " +
                HostDirectory() + " is read and makes the call remote");
}
