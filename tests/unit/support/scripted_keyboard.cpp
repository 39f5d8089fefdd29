// Keys typed at prompts on the headless console.
#include "scripted_keyboard.h"

#include "platform/console/console.h"
#include "platform/machine/machine.h"

namespace {

constexpr uint64_t kTypingDelayUs = 1000000;

// The cursor's row shows the prompt and nothing after it.
bool AtPrompt(const std::string& prompt) {
  std::string row = console_row_utf8(console_cursor_row());
  std::string bare = prompt.substr(0, prompt.find_last_not_of(' ') + 1);
  return row.size() >= bare.size() && row.compare(row.size() - bare.size(), bare.size(), bare) == 0;
}

}  // namespace

ScriptedKeyboard::ScriptedKeyboard(std::string prompt, std::string keys)
    : prompt_(std::move(prompt)), keys_(std::move(keys)) {
  MachineDevice d;
  d.ctx = this;
  d.service = Service;
  d.events = {&every_call_, &key_};
  machine_add_device(d);
}

ScriptedKeyboard::~ScriptedKeyboard() {
  machine_remove_device(this);
}

bool ScriptedKeyboard::Service(void* ctx, uint64_t now_us) {
  auto* self = static_cast<ScriptedKeyboard*>(ctx);
  if (!AtPrompt(self->prompt_)) {
    self->armed_ = true;
    return false;
  }
  if (self->armed_) {
    self->armed_ = false;
    ++self->prompts_;
    if (self->next_ < self->keys_.size() && self->keys_[self->next_] != '\0')
      self->due_us_ = now_us + kTypingDelayUs;
    else
      ++self->next_;
  }
  if (self->due_us_ != 0 && now_us >= self->due_us_) {
    console_push_key_codes(std::string(1, self->keys_[self->next_++]));
    self->due_us_ = 0;
    self->Schedule();
    return true;
  }
  self->Schedule();
  return false;
}

void ScriptedKeyboard::Schedule() {
  machine_schedule(&key_, due_us_ != 0 ? due_us_ : kNever);
}
