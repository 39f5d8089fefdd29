// Writing the top-ten file (the plain bulletin) and its colour copy.
#include "game/bulletins.h"

#include <string>

#include "core/door_state.h"
#include "game/top_ten.h"
#include "platform/dos/clock.h"
#include "platform/dos/io_result.h"
#include "platform/dos/text_file.h"

namespace {

Text PlainPath() {
  return door.bulletinBase + (door.bulletinPathGiven ? ".BBS" : ".TOP");
}

// The twelve lines: the header, the title, then the ten entries.
Text LineOf(int i) {
  if (i == 0) return door.headerLine;
  if (i == 1) return Text(kTopTenTitle);
  return topTen.entryLine[i - 1];
}

// One of 31 to 37, each as likely: draws from 0 to 36 until one falls in the range.
int ColourNumber() {
  for (;;) {
    int n = int(dos_random(37));
    if (n >= 31) return n;
  }
}

bool Create(const Text& path) {
  AssignShared(door.topTenFile, path.view());
  text_rewrite(door.topTenFile);
  return dos_io_result() == 0;
}

void WritePlain() {
  for (int i = 0; i < 12; ++i) {
    text_write_line(door.topTenFile, LineOf(i).view());
    // The two heading lines are written as any untested operation is; a failure later in the
    // file is passed over and the next line still tried.
    if (i < 2)
      dos_io_check();
    else
      (void)dos_io_result();
  }
  text_close(door.topTenFile);
  (void)dos_io_result();
}

void WriteColour() {
  for (int i = 0; i < 12; ++i) {
    std::string line = "\x1b[" + std::to_string(ColourNumber()) + ";40;1m";
    line += LineOf(i).view();
    line += "\x1b[0;40m";
    text_write_line(door.topTenFile, line);
    (void)dos_io_result();
  }
  text_close(door.topTenFile);
  (void)dos_io_result();
}

}  // namespace

void WriteBulletins() {
  SortTopTen();
  Text plain = PlainPath();
  if (Create(plain)) {
    WritePlain();
    if (Create(door.bulletinBase + ".CLR")) WriteColour();
  }
  AssignShared(door.topTenFile, plain.view());
}
