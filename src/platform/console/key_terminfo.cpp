// Reads key capabilities from terminfo with ncurses' low-level interface.
#include "platform/console/key_terminfo.h"

#include <fcntl.h>
#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#include <unistd.h>

#include <cstdint>
#include <string_view>

namespace {

struct KeyCap {
  const char* name;
  uint8_t scan;
};

// kf11 and kf12 are F11 and F12 wherever a terminal sends them; only kf13 and above are shifted.
// clang-format off
constexpr KeyCap kCaps[] = {
    {"kf1", 59}, {"kf2", 60}, {"kf3", 61}, {"kf4", 62}, {"kf5", 63},
    {"kf6", 64}, {"kf7", 65}, {"kf8", 66}, {"kf9", 67}, {"kf10", 68},
    {"kf11", 133}, {"kf12", 134},
    {"kf13", 84}, {"kf14", 85}, {"kf15", 86}, {"kf16", 87}, {"kf17", 88},
    {"kf18", 89}, {"kf19", 90}, {"kf20", 91}, {"kf21", 92}, {"kf22", 93},
    {"khome", 71}, {"kcuu1", 72}, {"kpp", 73}, {"kcub1", 75}, {"kcuf1", 77},
    {"kend", 79}, {"kcud1", 80}, {"knp", 81}, {"kich1", 82}, {"kdch1", 83}, {"kcbt", 15},
};
// clang-format on

// Only escape sequences are keys here, and never ESC [ or ESC O alone: those begin the rest.
bool usable(std::string_view s) {
  return s.size() >= 2 && s[0] == '\x1b' && s != "\x1b[" && s != "\x1bO";
}

bool known(const std::vector<KeyBinding>& keys, std::string_view s) {
  for (const KeyBinding& k : keys)
    if (k.bytes == s) return true;
  return false;
}

}  // namespace

std::vector<KeyBinding> key_terminfo_current() {
  std::vector<KeyBinding> keys;
  if (!cur_term) return keys;
  for (const KeyCap& cap : kCaps) {
    char* s = tigetstr(cap.name);
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) continue;
    // The first capability to name a sequence keeps it.
    if (usable(s) && !known(keys, s)) keys.push_back({s, cap.scan});
  }
  return keys;
}

std::vector<KeyBinding> key_terminfo_for(const std::string& term) {
  std::vector<KeyBinding> keys;
  TERMINAL* before = cur_term;
  int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  int status = 0;
  if (setupterm(term.c_str(), fd, &status) == OK) {
    keys = key_terminfo_current();
    TERMINAL* mine = set_curterm(before);
    del_curterm(mine);
  } else {
    set_curterm(before);
  }
  if (fd >= 0) close(fd);
  return keys;
}
