// Holding off the end of the call that a caught SIGHUP, SIGTERM, SIGINT or SIGPIPE brings,
// while something that must not be cut short (a file being put in place) finishes.
#pragma once

// Holds nest. A hold lasts at most limit_ms from its outermost start; past that a caught
// signal takes effect again at the next platform call.
void machine_hold_signals(unsigned limit_ms);
// Ends one hold; a signal caught meanwhile takes effect at the next platform call.
void machine_release_signals();
bool machine_signals_held();
