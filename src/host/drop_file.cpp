// Finding and reading the drop file; local usage without one.
#include "host/drop_file.h"

#include "core/door_state.h"
#include "host/drop_file_door32.h"
#include "host/numbers.h"
#include "platform/console/console.h"
#include "platform/dos/files.h"
#include "platform/dos/io_result.h"
#include "platform/dos/process.h"
#include "platform/dos/text_file.h"
#include "serial/serial_port.h"

namespace {

// The board's own four first; DOOR32.SYS, which today's hosts write, when none of them is there.
constexpr const char* kDoor32Name = "DOOR32.SYS";
constexpr const char* kDropFileNames[] = {"HXDOORS.DAT", "HXMAIN.DAT", "HXMESS.DAT", "HXFILE.DAT",
                                          kDoor32Name};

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

}  // namespace

void ReadDropLines() {
  door.dropLineOne = static_cast<int16_t>(ReadNumber());  // 1
  door.userName = ReadText<255>();                        // 2
  ReadText<14>();                                         // 3
  ReadText<30>();                                         // 4
  door.connectSpeed = ReadNumber();                       // 5
  if (door.connectSpeed == 0) door.isLocal = true;
  door.commPort = static_cast<uint8_t>(ReadNumber());       // 6
  ReadNumber();                                             // 7
  ReadNumber();                                             // 8
  ReadText<255>();                                          // 9
  door.ansiEnabled = ReadFlag();                            // 10
  door.securityLevel = static_cast<int16_t>(ReadNumber());  // 11
  ReadNumber();                                             // 12
  ReadNumber();                                             // 13
  door.timeAllowed = static_cast<int16_t>(ReadNumber());    // 14
  ReadNumber();                                             // 15
  ReadNumber();                                             // 16
  ReadText<5>();                                            // 17
  ReadText<5>();                                            // 18
  door.connectSpeedFlag = ReadFlag();                       // 19
  door.lockedSpeed = ReadNumber();                          // 20
}

namespace {

void UseLocalUsage() {
  door.userName = "Local Usage";
  door.securityLevel = 10;
  door.isLocal = true;
  door.timeAllowed = 20;
}

}  // namespace

void FindDropFile() {
  for (const char* name : kDropFileNames) {
    SearchRec found;
    if (dos_find_first(name, kAttrAnyFile, found) == kDosOk) {
      door.dropFileName = name;
      return;
    }
  }
  door.dropFileName = "HXDOORS.DAT";
}

void ReportMissingDropFile() {
  crt_text_color(7);
  crt_writeln("HXDOORS.DAT not found!");
  crt_writeln("Halting!!!");
  crt_writeln("Local Usage:");
  crt_writeln(door.usageExample.view());
  Halt(1);
}

uint16_t ChoosePortSpeed() {
  int32_t speed = door.connectSpeedFlag ? door.connectSpeed : door.lockedSpeed;
  return static_cast<uint16_t>(speed);
}

void ReadDropFile() {
  text_reset(door.dropFile);
  if (dos_io_result() != 0) {
    if (!door.isLocal) ReportMissingDropFile();
    UseLocalUsage();
  } else {
    door.isLocal = false;
    if (door.dropFileName == kDoor32Name)
      ReadDoor32Lines();
    else
      ReadDropLines();
    text_close(door.dropFile);
    (void)dos_io_result();
  }
  door.isRemote = !door.isLocal;
  if (door.isRemote) SerialStartup();
}
