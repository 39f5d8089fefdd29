// The telnet hand-back: what the call turned on in the caller's client goes off again, what the
// host had on before stays on.
#include <gtest/gtest.h>

#include <string>

#include "platform/line/telnet_filter.h"

namespace {

struct Peer {
  std::string sent;  // what the filter sent the client
};

void Sent(void* ctx, const uint8_t* bytes, size_t n) {
  static_cast<Peer*>(ctx)->sent.append(reinterpret_cast<const char*>(bytes), n);
}
void Data(void*, const uint8_t*, size_t) {}

void Feed(TelnetFilter* f, const std::string& bytes) {
  telnet_filter_input(f, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

const std::string kDoEcho = "\xFF\xFD\x01", kDontEcho = "\xFF\xFE\x01";
const std::string kDoSga = "\xFF\xFD\x03", kDontSga = "\xFF\xFE\x03";
const std::string kWillSga = "\xFF\xFB\x03", kWontSga = "\xFF\xFC\x03";
const std::string kDoBinary("\xFF\xFD\x00", 3), kDontBinary("\xFF\xFE\x00", 3);
const std::string kWillBinary("\xFF\xFB\x00", 3), kWontBinary("\xFF\xFC\x00", 3);
const std::string kWontEcho = "\xFF\xFC\x01";

TEST(TelnetHandBack, WhatTheClientAgreedToGoesBackOff) {
  Peer peer;
  TelnetFilter* f = telnet_filter_create(TelnetSink{&peer, Data, Sent});
  telnet_filter_start(f);
  // A client that had nothing on: it agrees to all five.
  Feed(f, kDoEcho + kDoSga + kWillSga + kDoBinary + kWillBinary);
  peer.sent.clear();
  EXPECT_EQ(telnet_filter_hand_back(f), 5);
  EXPECT_EQ(peer.sent,
            kWontEcho + "\xFF\xFC\x03" + kDontSga + std::string("\xFF\xFC\x00", 3) + kDontBinary);
  EXPECT_FALSE(telnet_filter_settled(f));
  Feed(f, kDontEcho + kDontSga + kWontSga);
  EXPECT_FALSE(telnet_filter_settled(f));
  Feed(f, kDontBinary + kWontBinary);
  EXPECT_TRUE(telnet_filter_settled(f));
  // The replies to the hand-back are answers, not new requests: nothing more is sent.
  EXPECT_EQ(peer.sent.size(), 15u);
  telnet_filter_destroy(f);
}

TEST(TelnetHandBack, WhatTheHostHadOnStaysOn) {
  Peer peer;
  TelnetFilter* f = telnet_filter_create(TelnetSink{&peer, Data, Sent});
  telnet_filter_start(f);
  // The host had asked for echo and suppress-go-ahead already: the client, in those modes, does
  // not answer the door's asking again. Only binary is new to it.
  Feed(f, kDoBinary + kWillBinary);
  peer.sent.clear();
  EXPECT_EQ(telnet_filter_hand_back(f), 2);
  EXPECT_EQ(peer.sent, std::string("\xFF\xFC\x00", 3) + kDontBinary);
  telnet_filter_destroy(f);

  // A client that refused everything is left alone.
  Peer quiet;
  f = telnet_filter_create(TelnetSink{&quiet, Data, Sent});
  telnet_filter_start(f);
  Feed(f, kDontEcho + kDontSga + kWontSga + kDontBinary + kWontBinary);
  quiet.sent.clear();
  EXPECT_EQ(telnet_filter_hand_back(f), 0);
  EXPECT_EQ(quiet.sent, "");
  EXPECT_TRUE(telnet_filter_settled(f));
  telnet_filter_destroy(f);
}

}  // namespace
