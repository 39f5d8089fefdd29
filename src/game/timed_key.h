// The game's timed key wait, shared by the answer wait and the top-ten prompts.
#pragma once

#include <cstdint>
#include <string_view>

// Discards what was typed ahead, then polls until one of the awaited keys comes or more than
// limit_s whole seconds have passed (across midnight too). Returns the key upper-cased, or what
// the last poll took when the time is up (normally 0). Other keys are taken and ignored; a lost
// carrier ends the call at any poll.
char WaitForTimedKey(std::string_view awaited, int32_t limit_s);
