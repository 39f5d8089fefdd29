// Key input: the local keyboard before the receive ring; the sysop keys.
#include "termio/key_input.h"

#include "call/call_state.h"
#include "platform/console/console.h"
#include "platform/dos/process.h"
#include "serial/serial_port.h"
#include "termio/hang_up.h"

namespace {

constexpr uint8_t kShiftF1 = 84;
constexpr uint8_t kShiftF9 = 92;

void (*g_sysopLine)(std::string_view) = nullptr;

void SysopSays(std::string_view line) {
  if (g_sysopLine) g_sysopLine(line);
}

// The sysop's key may come while output is cut short; what it says to the caller is not.
void SysopReturnsCaller() {
  door.callEnd = CallEnd::SysopReturned;
  EndOutputAbort();
  if (door.isRemote) {
    SysopSays("");
    SysopSays("");
    SysopSays("Your Sysop is returning you to HALCYX!");
  }
  Halt(1);
}

void SysopHangsUp() {
  if (!door.isRemote) return;
  door.callEnd = CallEnd::SysopHungUp;
  EndOutputAbort();
  SysopSays("");
  HangUp();
}

}  // namespace

uint8_t GetKey() {
  if (crt_key_pressed()) {
    uint8_t code = crt_read_key();
    if (code != 0) return code;
    uint8_t extended = crt_read_key();
    if (extended == kShiftF1) SysopReturnsCaller();
    if (extended == kShiftF9) SysopHangsUp();
    return 0;
  }
  return ReadRemoteChar();
}

uint8_t PollKey() {
  door.lastKey = 0;
  if (crt_key_pressed()) door.lastKey = static_cast<char>(GetKey());
  if (door.isRemote && ComCharReady()) door.lastKey = static_cast<char>(GetKey());
  return static_cast<uint8_t>(door.lastKey);
}

void FlushInput() {
  while (crt_key_pressed()) crt_read_key();
  if (door.isRemote) ComPurgeInput();
  EndOutputAbort();
}

void SetSysopLineWriter(void (*writeLine)(std::string_view line)) {
  g_sysopLine = writeLine;
}
