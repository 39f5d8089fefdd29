// Key buffer, terminal reading and the lone-ESC time-out.
#include "platform/console/keyboard.h"

#include <unistd.h>

#include <cerrno>
#include <deque>
#include <string>

#include "platform/console/look_pace.h"
#include "platform/machine/machine.h"

namespace {

// A terminal sends an escape sequence in one go; ESC with nothing after it for this long is
// the Esc key itself.
constexpr uint64_t kLoneEscUs = 50000;

struct Keyboard {
  KeyDecoder decoder;
  std::deque<uint8_t> keys;
  uint64_t last_byte_us = 0;
  int fd = -1;
  LookPace reads;
};

Keyboard g;

void add_codes(const std::string& codes) {
  if (codes.empty()) return;
  for (char c : codes) g.keys.push_back(uint8_t(c));
}

void read_terminal(uint64_t now_us) {
  if (!look_due(g.reads, now_us)) return;
  char buf[256];
  for (;;) {
    ssize_t n = read(g.fd, buf, sizeof buf);
    if (n > 0) {
      keyboard_feed(std::string_view(buf, size_t(n)), now_us);
      if (size_t(n) < sizeof buf) return;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // A terminal that hung up stays readable for poll(); stop watching it, or every idle
      // sleep would return at once.
      if (n == 0 || errno != EAGAIN) g.fd = -1;
      return;
    }
  }
}

}  // namespace

void keyboard_reset(const KeyDecoderOptions& options) {
  g = Keyboard{};
  g.decoder.options = options;
}

void keyboard_attach(int fd) {
  g.fd = fd;
}
int keyboard_fd() {
  return g.fd;
}

void keyboard_feed(std::string_view bytes, uint64_t now_us) {
  std::string codes;
  for (char c : bytes) key_decoder_feed(g.decoder, uint8_t(c), codes);
  g.last_byte_us = now_us;
  add_codes(codes);
}

void keyboard_push_codes(std::string_view codes) {
  // As on a PC, an extended key's 0 comes with its scan code or not at all.
  std::string whole;
  for (size_t i = 0; i < codes.size(); ++i) {
    if (codes[i] != 0) {
      whole += codes[i];
    } else if (i + 1 < codes.size()) {
      whole += codes.substr(i, 2);
      ++i;
    }
  }
  add_codes(whole);
}

void keyboard_service(uint64_t now_us) {
  if (g.fd >= 0) read_terminal(now_us);
  if (key_decoder_pending(g.decoder) && now_us >= g.last_byte_us + kLoneEscUs) {
    std::string codes;
    key_decoder_flush(g.decoder, codes);
    add_codes(codes);
  }
}

void keyboard_fd_ready() {
  g.reads.ready = true;
}

uint64_t keyboard_next_event_us() {
  return key_decoder_pending(g.decoder) ? g.last_byte_us + kLoneEscUs : kNever;
}

bool keyboard_has_key() {
  return !g.keys.empty();
}

size_t keyboard_pending() {
  return g.keys.size();
}

bool keyboard_can_deliver() {
  return g.fd >= 0 || key_decoder_pending(g.decoder);
}

uint8_t keyboard_take() {
  if (g.keys.empty()) return 0;
  uint8_t key = g.keys.front();
  g.keys.pop_front();
  return key;
}
