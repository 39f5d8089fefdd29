// The telnet side of a line: libtelnet negotiates binary, suppress-go-ahead and will-echo and
// strips commands; data CR LF and CR NUL become CR. Output escaping (IAC doubled) is the line's.
#pragma once

#include <cstddef>
#include <cstdint>

struct TelnetFilter;

struct TelnetSink {
  void* ctx = nullptr;
  void (*data)(void* ctx, const uint8_t* bytes, size_t n) = nullptr;  // what the caller typed
  void (*send)(void* ctx, const uint8_t* bytes, size_t n) = nullptr;  // replies to the caller
};

TelnetFilter* telnet_filter_create(const TelnetSink& sink);
void telnet_filter_destroy(TelnetFilter* f);
// Sends our side of the negotiation.
void telnet_filter_start(TelnetFilter* f);
void telnet_filter_input(TelnetFilter* f, const uint8_t* bytes, size_t n);
// The hand-back to a host that goes on talking to the caller: each option the caller's client
// agreed to during this call (our echo and suppress-go-ahead, binary either way) is turned off
// again, so that the client is as the host had it. An option the client did not agree to was on
// already (the host asked for it before, and the client ignored our asking again): it stays.
// Returns how many replies the client owes; telnet_filter_settled says when they have come.
int telnet_filter_hand_back(TelnetFilter* f);
bool telnet_filter_settled(const TelnetFilter* f);
