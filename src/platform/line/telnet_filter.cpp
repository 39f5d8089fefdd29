// Telnet protocol handling on top of libtelnet, hardened against what a caller may send.
#include "platform/line/telnet_filter.h"

#include <libtelnet.h>

struct TelnetFilter {
  TelnetSink sink;
  telnet_t* telnet = nullptr;
  bool after_cr = false;
  // libtelnet starts inflating whenever the peer sends a COMPRESS2 subnegotiation, agreed or
  // not. A caller never has cause to, so the rest of that input is dropped and the parser made
  // anew: a compressed stream cannot be made to expand without bound in here.
  bool compress_forced = false;
  // Options the client agreed to during the call: ours (WILL answered by DO) and its (DO answered
  // by WILL), by the index in kHandBack.
  bool ours_on[3] = {};
  bool its_on[3] = {};
  int replies_owed = 0;
};

namespace {

const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {-1, 0, 0},
};

const unsigned char kHandBack[3] = {TELNET_TELOPT_ECHO, TELNET_TELOPT_SGA, TELNET_TELOPT_BINARY};

int hand_back_index(unsigned char telopt) {
  for (int i = 0; i < 3; ++i)
    if (kHandBack[i] == telopt) return i;
  return -1;
}

// Negotiation as libtelnet reports it: a change of an option's state on either side.
void note_option(TelnetFilter* f, const telnet_event_t* ev) {
  int i = hand_back_index(ev->neg.telopt);
  if (i < 0) return;
  if (f->replies_owed > 0) {
    --f->replies_owed;
    return;
  }
  if (ev->type == TELNET_EV_DO || ev->type == TELNET_EV_DONT)
    f->ours_on[i] = ev->type == TELNET_EV_DO;
  else
    f->its_on[i] = ev->type == TELNET_EV_WILL;
}

void pass_data(TelnetFilter* f, const uint8_t* bytes, size_t n) {
  uint8_t out[256];
  size_t k = 0;
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = bytes[i];
    bool skip = f->after_cr && (b == '\n' || b == 0);
    f->after_cr = b == '\r';
    if (skip) continue;
    out[k++] = b;
    if (k == sizeof out) {
      f->sink.data(f->sink.ctx, out, k);
      k = 0;
    }
  }
  if (k) f->sink.data(f->sink.ctx, out, k);
}

void on_event(telnet_t*, telnet_event_t* ev, void* user) {
  TelnetFilter* f = static_cast<TelnetFilter*>(user);
  if (f->compress_forced) return;
  switch (ev->type) {
    case TELNET_EV_DATA:
      pass_data(f, reinterpret_cast<const uint8_t*>(ev->data.buffer), ev->data.size);
      break;
    case TELNET_EV_SEND:
      f->sink.send(f->sink.ctx, reinterpret_cast<const uint8_t*>(ev->data.buffer), ev->data.size);
      break;
    case TELNET_EV_DO:
    case TELNET_EV_DONT:
    case TELNET_EV_WILL:
    case TELNET_EV_WONT:
      note_option(f, ev);
      break;
    case TELNET_EV_COMPRESS:
      if (ev->compress.state) f->compress_forced = true;
      break;
    default:
      break;  // commands, warnings and errors carry nothing for the door
  }
}

void make_parser(TelnetFilter* f) {
  f->telnet = telnet_init(kOptions, on_event, 0, f);
}

}  // namespace

TelnetFilter* telnet_filter_create(const TelnetSink& sink) {
  TelnetFilter* f = new TelnetFilter;
  f->sink = sink;
  make_parser(f);
  return f;
}

void telnet_filter_destroy(TelnetFilter* f) {
  if (!f) return;
  if (f->telnet) telnet_free(f->telnet);
  delete f;
}

void telnet_filter_start(TelnetFilter* f) {
  telnet_negotiate(f->telnet, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(f->telnet, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(f->telnet, TELNET_DO, TELNET_TELOPT_SGA);
  telnet_negotiate(f->telnet, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(f->telnet, TELNET_DO, TELNET_TELOPT_BINARY);
}

void telnet_filter_input(TelnetFilter* f, const uint8_t* bytes, size_t n) {
  if (!f->telnet || n == 0) return;
  telnet_recv(f->telnet, reinterpret_cast<const char*>(bytes), n);
  if (f->compress_forced) {
    telnet_free(f->telnet);
    f->compress_forced = false;
    f->after_cr = false;
    // The new parser knows no option as on: the hand-back leaves what was agreed before alone.
    for (int i = 0; i < 3; ++i) f->ours_on[i] = f->its_on[i] = false;
    make_parser(f);
  }
}

int telnet_filter_hand_back(TelnetFilter* f) {
  if (!f->telnet) return 0;
  int owed = 0;
  for (int i = 0; i < 3; ++i) {
    if (f->ours_on[i]) {
      telnet_negotiate(f->telnet, TELNET_WONT, kHandBack[i]);
      f->ours_on[i] = false;
      ++owed;
    }
    if (f->its_on[i]) {
      telnet_negotiate(f->telnet, TELNET_DONT, kHandBack[i]);
      f->its_on[i] = false;
      ++owed;
    }
  }
  f->replies_owed = owed;
  return owed;
}

bool telnet_filter_settled(const TelnetFilter* f) {
  return f->replies_owed == 0;
}
