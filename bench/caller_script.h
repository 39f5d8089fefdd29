// Callers that play the real door over their sockets, many at once from one poll() loop: answer
// the colour question, then at each question prompt wait a moment and press a key, timing the
// echo and the whole next screen as they arrive.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "door_node.h"

// One key and what came back for it.
struct KeyCycle {
  uint64_t echo_ns = 0;    // key sent to the first byte back
  uint64_t screen_ns = 0;  // key sent to the end of the next question prompt
  size_t bytes = 0;        // bytes received in between, the echo included
  uint64_t cpu_ns = 0;     // the door's CPU time in between
  bool echo_is_key = false;
};

struct CallerScript {
  NodeSetup setup;
  DoorNode node;
  int keys_left = 0;             // keys to press after the first prompt
  uint64_t think_ns = 30000000;  // from a prompt to the key: the door has gone idle by then
  uint64_t think_spread_ns = 0;  // and a random time up to this more

  bool colour_answered = false;
  int prompts = 0;
  size_t scan = 0;
  uint64_t next_key_ns = 0, key_ns = 0, key_cpu = 0;
  size_t key_at = 0;
  uint64_t echo_ns = 0;
  bool gone = false;
  std::vector<KeyCycle> cycles;

  // At a prompt with no key left to press, or gone.
  bool done() const {
    return gone || (prompts > 0 && keys_left == 0 && key_ns == 0 && !next_key_ns);
  }
};

// Runs the callers until every one is done, stop() says so, or timeout_s passes. False on the
// time-out.
bool RunCallers(std::vector<CallerScript*>& callers, int timeout_s,
                const std::function<bool()>& stop = nullptr);

// Callers started on fresh nodes, each with keys to press; none at all when one would not start.
std::vector<std::unique_ptr<CallerScript>> StartCallers(const NodeSetup& setup, int count, int keys,
                                                        std::string& error);
std::vector<CallerScript*> Pointers(const std::vector<std::unique_ptr<CallerScript>>& v);
// Ends every caller's door and removes its node directory.
void EndAll(std::vector<std::unique_ptr<CallerScript>>& v);
