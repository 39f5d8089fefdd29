// Writing the top-ten file (the plain bulletin) and its colour copy, each one whole or not at
// all: the lines go to a scratch file beside the bulletin, which is committed to the disk and
// then put in the bulletin's place in one step. A host showing the bulletin meanwhile sees the
// old table or the new one, never a part of either.
#include "game/bulletins.h"

#include <string>

#include "core/door_state.h"
#include "game/top_ten.h"
#include "platform/dos/clock.h"
#include "platform/dos/files.h"
#include "platform/dos/io_result.h"
#include "platform/dos/scratch_file.h"
#include "platform/dos/text_file.h"
#include "platform/machine/signal_hold.h"
#include "sharefile/shared_text_file.h"

namespace {

// A signal that ends the call waits this long at most for the bulletins to be written.
constexpr unsigned kSignalHold_ms = 10000;

// The twelve lines: the header, the title, then the ten entries.
std::string PlainLine(int i) {
  if (i == 0) return door.headerLine.str();
  if (i == 1) return kTopTenTitle;
  return topTen.entryLine[i - 1].str();
}

// One of 31 to 37, each as likely: draws from 0 to 37 until one falls in the range.
int ColourNumber() {
  for (;;) {
    int n = int(dos_random(38));
    if (n >= 31) return n;
  }
}

std::string ColourLine(int i) {
  return "\x1b[" + std::to_string(ColourNumber()) + ";40;1m" + PlainLine(i) + "\x1b[0;40m";
}

// The bulletin's name with the last character of its extension made "$" (DORBUL1.BB$): in the
// same directory, so that putting it in place is a rename within one file system.
Text ScratchPath(const Text& path) {
  Text scratch = path;
  scratch.set(scratch.length() - 1, '$');
  return scratch;
}

// The scratch file cannot become the bulletin: it goes, and the bulletin stays as it was.
void Abandon(const Text& scratch) {
  (void)dos_delete(scratch.view());
  dos_clear_scratch_file();
  CloseSharedQuietly(door.topTenFile);
}

// Writes the twelve lines of makeLine to a scratch file and puts it in the place of path.
// headingsUntested: a failed write of the first two lines ends the program, as an untested
// operation does. False when the bulletin stays as it was.
bool WriteWhole(const Text& path, std::string (*makeLine)(int), bool headingsUntested) {
  Text scratch = ScratchPath(path);
  AssignShared(door.topTenFile, scratch.view());
  text_rewrite(door.topTenFile);
  if (dos_io_result() != 0) return false;
  (void)dos_set_scratch_file(scratch.view());
  for (int i = 0; i < 12; ++i) {
    text_write_line(door.topTenFile, makeLine(i));
    if (int error = dos_io_result()) {
      Abandon(scratch);
      if (i < 2 && headingsUntested) {
        dos_in_out_res = error;
        dos_io_check();
      }
      return false;
    }
  }
  text_flush(door.topTenFile);
  int error = dos_io_result();
  if (error == 0) error = dos_commit(door.topTenFile.handle);
  // Put in place while still open: its handle's sharing keeps any other writer from emptying
  // the scratch file until it bears the bulletin's name.
  if (error == 0) error = dos_replace(scratch.view(), path.view());
  if (error != 0) {
    Abandon(scratch);
    return false;
  }
  dos_clear_scratch_file();
  // Every byte is on the disk already: what the close says changes nothing.
  CloseSharedQuietly(door.topTenFile);
  return true;
}

}  // namespace

// The colour file follows only once the plain file is in place: when the plain file cannot be
// written, both stay as they were.
void WriteBulletins() {
  SortTopTen();
  Text plain = door.bulletinBase + door.topTenExt.view();
  machine_hold_signals(kSignalHold_ms);
  if (WriteWhole(plain, PlainLine, true)) WriteWhole(door.bulletinBase + ".CLR", ColourLine, false);
  machine_release_signals();
  AssignShared(door.topTenFile, plain.view());
}
