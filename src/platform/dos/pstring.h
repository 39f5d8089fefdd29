// Counted strings of the run time: a length byte and up to N bytes, cut when stored.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

template <int N>
class PString {
  static_assert(N >= 1 && N <= 255, "a counted string holds 1 to 255 bytes");

 public:
  static constexpr int kCapacity = N;

  PString() = default;
  PString(std::string_view s) { assign(s); }  // NOLINT: implicit like the language's strings
  PString(const char* s) { assign(std::string_view(s)); }         // NOLINT
  PString(const std::string& s) { assign(std::string_view(s)); }  // NOLINT
  template <int M>
  PString(const PString<M>& other) {  // NOLINT
    assign(other.view());
  }

  void assign(std::string_view s) {
    len_ = static_cast<uint8_t>(s.size() < size_t(N) ? s.size() : size_t(N));
    if (len_ > 0) std::memcpy(buf_, s.data(), len_);  // an empty view's data may be null
  }
  void clear() { len_ = 0; }
  int length() const { return len_; }
  bool empty() const { return len_ == 0; }

  // Appends what fits; the rest is cut.
  PString& append(std::string_view s) {
    size_t room = size_t(N) - len_;
    size_t n = s.size() < room ? s.size() : room;
    if (n > 0) std::memcpy(buf_ + len_, s.data(), n);
    len_ = static_cast<uint8_t>(len_ + n);
    return *this;
  }
  PString& push_back(char c) { return append(std::string_view(&c, 1)); }
  PString& operator+=(std::string_view s) { return append(s); }
  PString& operator+=(char c) { return push_back(c); }
  template <int M>
  PString& operator+=(const PString<M>& s) {
    return append(s.view());
  }

  // Characters are counted from 0 here; a position past the end reads 0.
  char operator[](int i) const { return i >= 0 && i < len_ ? buf_[i] : '\0'; }
  uint8_t byte(int i) const { return static_cast<uint8_t>((*this)[i]); }
  void set(int i, char c) {
    if (i >= 0 && i < len_) buf_[i] = c;
  }
  void truncate(int n) {
    if (n >= 0 && n < len_) len_ = static_cast<uint8_t>(n);
  }

  std::string_view view() const { return std::string_view(buf_, len_); }
  std::string str() const { return std::string(buf_, len_); }
  const char* data() const { return buf_; }

  friend bool operator==(const PString& a, std::string_view b) { return a.view() == b; }
  template <int M>
  friend bool operator==(const PString& a, const PString<M>& b) {
    return a.view() == b.view();
  }

 private:
  uint8_t len_ = 0;
  char buf_[N] = {};
};

using Text = PString<255>;

// The run time's upper-casing: a to z become A to Z, every other character stays.
inline char UpCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

template <int N>
Text operator+(const PString<N>& a, std::string_view b) {
  Text t(a.view());
  t.append(b);
  return t;
}
