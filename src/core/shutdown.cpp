// ShutdownCall: files closed, status line cleared, screen restored, port put back as found.
#include "core/shutdown.h"

#include "call/call_state.h"
#include "core/call_log.h"
#include "platform/console/console.h"
#include "platform/dos/io_result.h"
#include "platform/dos/record_file.h"
#include "serial/serial_port.h"
#include "sharefile/shared_text_file.h"

namespace {

ExitProc previousExitProc = nullptr;

}  // namespace

void RegisterShutdown() {
  previousExitProc = dos_exit_proc;
  dos_exit_proc = ShutdownCall;
}

void ShutdownCall() {
  // First: the port's drain below may take seconds, and the line must not wait on it.
  WriteCallLog(dos_exit_code);
  // A failed operation that ended the program leaves its result pending; it must not stop the
  // closes below.
  (void)dos_io_result();
  CloseSharedQuietly(door.dropFile);
  record_close(door.questionFile);
  (void)dos_io_result();
  CloseSharedQuietly(door.topTenFile);
  CloseSharedQuietly(door.limitFile);

  crt_window(1, 25, 80, 25);
  crt_clr_scr();
  crt_window(1, 1, 80, 25);
  crt_goto_xy(1, 24);
  crt_text_color(7);
  crt_text_background(0);

  if (door.isRemote) {
    ComPurgeOutput();
    ComPurgeInput();
    ComShutdown(true);
  }
  dos_exit_proc = previousExitProc;
}
