// The DOS version the program is told (function 30h).
#include "platform/dos/files.h"

namespace {

uint8_t g_major = 5;
uint8_t g_minor = 0;

}  // namespace

void dos_version(uint8_t& major, uint8_t& minor) {
  major = g_major;
  minor = g_minor;
}

void dos_set_version(uint8_t major, uint8_t minor) {
  g_major = major;
  g_minor = minor;
}
