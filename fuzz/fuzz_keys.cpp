// Fuzzes the decoding of terminal input into PC key codes, with the keys of common terminals'
// terminfo descriptions or none. The first byte picks the terminal and UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/console/key_decoder.h"
#include "platform/console/key_terminfo.h"

namespace {

const char* const kTerms[] = {
    "",      "xterm", "linux",         "screen", "tmux", "rxvt-unicode", "rxvt-unicode-256color",
    "vt220", "rxvt",  "xterm-256color"};
constexpr size_t kTermCount = sizeof kTerms / sizeof kTerms[0];

const std::vector<KeyBinding>& keys_of(size_t term) {
  static std::vector<KeyBinding> tables[kTermCount];
  static bool loaded[kTermCount] = {};
  if (!loaded[term] && kTerms[term][0] != '\0') tables[term] = key_terminfo_for(kTerms[term]);
  loaded[term] = true;
  return tables[term];
}

std::string decode(const KeyDecoderOptions& options, const uint8_t* data, size_t size) {
  KeyDecoder d;
  d.options = options;
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    key_decoder_feed(d, data[i], out);
    if (d.seq.size() > 16) __builtin_trap();
  }
  key_decoder_flush(d, out);
  if (key_decoder_pending(d)) __builtin_trap();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  KeyDecoderOptions options;
  options.utf8 = data[0] & 1;
  options.terminal_keys = keys_of(size_t(data[0] >> 1) % kTermCount);
  std::string out = decode(options, data + 1, size - 1);
  // At most two codes a byte (NUL is 0 3), and an extended key's 0 never comes alone.
  if (out.size() > 2 * (size - 1)) __builtin_trap();
  for (size_t i = 0; i < out.size(); ++i)
    if (out[i] == 0 && (++i == out.size() || out[i] == 0)) __builtin_trap();
  // Each of the terminal's own keys, sent alone, is that key.
  for (const KeyBinding& k : options.terminal_keys) {
    std::string got =
        decode(options, reinterpret_cast<const uint8_t*>(k.bytes.data()), k.bytes.size());
    if (got != std::string(1, '\0') + char(k.scan)) __builtin_trap();
  }
  return 0;
}
