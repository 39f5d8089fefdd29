// The timed key wait.
#include "game/timed_key.h"

#include "call/call_clock.h"
#include "platform/dos/pstring.h"
#include "termio/carrier.h"
#include "termio/key_input.h"

char WaitForTimedKey(std::string_view awaited, int32_t limit_s) {
  int32_t start = SecondsSinceMidnight();
  FlushInput();
  for (;;) {
    char key = UpCase(static_cast<char>(PollKey()));
    CarrierCheck();
    if (key != '\0' && awaited.find(key) != std::string_view::npos) return key;
    if (SecondsSince(start) > limit_s) return key;
    IdleUntilSecondsSince(start, limit_s + 1);
  }
}
