// Carrier detection.
#include "termio/carrier.h"

#include "core/door_state.h"
#include "platform/dos/process.h"
#include "platform/pc/pc.h"
#include "platform/pc/uart_regs.h"
#include "serial/serial_port.h"

namespace {

constexpr uint16_t kPortBases[5] = {0, 0x3F8, 0x2F8, 0x3E8, 0x2E8};

}  // namespace

bool CarrierDetected() {
  // A port the driver cannot open has no carrier to find: the call ends at the first test
  // instead of reading whatever answers at some other address.
  if (door.commPort < 1 || door.commPort > 4) return false;
  return (PortIn(kPortBases[door.commPort] + kUartMsr) & kMsrDcd) != 0;
}

bool CarrierCheck() {
  if (!door.isRemote) return true;
  if (CarrierDetected()) return true;
  Halt(0);
}
