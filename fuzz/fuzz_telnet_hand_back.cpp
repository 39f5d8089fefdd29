// Fuzzes the telnet hand-back: whatever the client sent during the call and answers to the
// hand-back, nothing crashes and the hand-back sends at most one request per option and side.
#include <cstddef>
#include <cstdint>

#include "platform/line/telnet_filter.h"

namespace {

size_t g_sent = 0;

void Sent(void*, const uint8_t*, size_t n) {
  g_sent += n;
}
void Data(void*, const uint8_t*, size_t) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte splits the input: the call, then the answers to the hand-back.
  size_t split = size > 1 ? 1 + data[0] % (size - 1) : 1;
  TelnetFilter* f = telnet_filter_create(TelnetSink{nullptr, Data, Sent});
  telnet_filter_start(f);
  telnet_filter_input(f, data + 1, split - 1);
  g_sent = 0;
  int owed = telnet_filter_hand_back(f);
  if (owed < 0 || owed > 6 || g_sent != size_t(owed) * 3) __builtin_trap();
  telnet_filter_input(f, data + split, size - split);
  (void)telnet_filter_settled(f);
  telnet_filter_destroy(f);
  return 0;
}
