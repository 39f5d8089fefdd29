// Waiting in a test for something another process or thread brings about, on the steady clock
// (a clock set back or forward meanwhile neither ends the wait early nor makes it hang).
#pragma once

#include <chrono>

// Calls done() until it returns true or timeout has passed; done() does the waiting between
// its checks (a poll of the line, a short sleep). Returns whether it held.
template <typename Done>
bool WaitUntil(Done done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done())
    if (std::chrono::steady_clock::now() >= deadline) return false;
  return true;
}
