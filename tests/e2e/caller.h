// The caller's side of a call over a socket: a libvterm terminal that renders what the door
// sends and types keys back.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "wait_until.h"

struct VTerm;
struct telnet_t;

class Caller {
 public:
  // Takes the socket; a telnet caller speaks the protocol as a telnet client does.
  explicit Caller(int fd, bool telnet = false);
  ~Caller();
  Caller(const Caller&) = delete;
  Caller& operator=(const Caller&) = delete;

  bool WaitFor(const std::string& text, int timeout_s = 30);
  // Waits until the door has sent text for the nth time (a prompt of the nth question).
  bool WaitForNth(const std::string& text, int n, int timeout_s = 30);
  // Reads until the door closes the connection; false when it stays open past the time.
  bool WaitForHangUp(int timeout_s = 30);
  void Type(const std::string& bytes);
  void HangUp();  // drops the connection: the carrier is gone
  // Drops the connection once this many bytes have been received (a caller lost mid-call).
  void HangUpAfter(size_t bytes) { hang_up_after_ = bytes; }
  // Reads until done() holds; false when the time is up or the line closed first.
  template <typename Done>
  bool WaitUntil(Done done, int timeout_s = 30);
  std::string Screen() const;
  const std::string& Received() const { return received_; }  // the data, telnet taken out
  const std::string& Raw() const { return raw_; }            // as it came over the socket

 private:
  bool Pump(int timeout_ms);  // false once the door has closed the line
  void Data(const char* bytes, size_t n);
  void Send(const char* bytes, size_t n);
  static void TelnetEvent(telnet_t* telnet, union telnet_event_t* event, void* self);

  int fd_ = -1;
  VTerm* vt_ = nullptr;
  telnet_t* telnet_ = nullptr;
  std::string received_;
  std::string raw_;
  size_t hang_up_after_ = SIZE_MAX;
};

template <typename Done>
bool Caller::WaitUntil(Done done, int timeout_s) {
  // A line the door has closed ends the wait too.
  ::WaitUntil([&] { return done() || !Pump(100); }, std::chrono::seconds(timeout_s));
  return done();
}
