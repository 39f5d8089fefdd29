// The run time's pending I/O result.
#include "platform/dos/io_result.h"

#include "platform/dos/process.h"

int dos_in_out_res = 0;

int dos_io_result() {
  int result = dos_in_out_res;
  dos_in_out_res = 0;
  return result;
}

void dos_io_check() {
  if (dos_in_out_res == 0) return;
  Halt(dos_io_result());
}
