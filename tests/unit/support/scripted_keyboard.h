// Types keys at the door's prompts, as a caller at the keyboard would: a prompt is answered a
// second (of the virtual clock) after it appears, so the wait's own discarding of typed-ahead
// keys has run. A '\0' in the script lets that prompt's time run out.
#pragma once

#include <cstdint>
#include <string>

#include "platform/machine/machine.h"

class ScriptedKeyboard {
 public:
  ScriptedKeyboard(std::string prompt, std::string keys);
  ~ScriptedKeyboard();
  ScriptedKeyboard(const ScriptedKeyboard&) = delete;
  ScriptedKeyboard& operator=(const ScriptedKeyboard&) = delete;

  int prompts() const { return prompts_; }

 private:
  static bool Service(void* ctx, uint64_t now_us);
  void Schedule();

  std::string prompt_;
  std::string keys_;
  size_t next_ = 0;
  bool armed_ = true;
  uint64_t due_us_ = 0;  // 0: no key waiting to be typed
  int prompts_ = 0;
  MachineEvent every_call_{0, EventKind::Look};  // watches the screen for its prompt
  MachineEvent key_{kNever, EventKind::Wake};
};
