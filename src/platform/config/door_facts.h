// What the door tells the platform at start: how it reads its files, its part of --help, and what
// it does when its port is first used.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

struct DoorFacts {
  // The drop files the door reads in preference to DOOR32.SYS.
  std::vector<const char*> files_before_door32;
  // The door's number reader: a number as the door reads one, anything else 0.
  int32_t (*number_or_zero)(std::string_view text) = nullptr;
  // The door's parameters as --help lists them, before the platform's options.
  const char* help = "";
  // Called the first time the program uses a wired COM port (null: nothing).
  void (*port_use)() = nullptr;
};
