// The headless console's report on stderr: plain UTF-8 lines prefixed with the program's name.
#include "platform/console/headless_report.h"

#include <string>

#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "platform/machine/stderr_line.h"

namespace {

struct Report {
  bool on = false;
  std::string message;  // completed lines since the last wait, joined by blanks
  std::string line;     // the line being written
  bool shown_since_key_test = false;
  bool pass_next_line = false;
};

Report g;

void trim(std::string& s) {
  size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) {
    s.clear();
    return;
  }
  s.erase(s.find_last_not_of(' ') + 1);
  s.erase(0, first);
}

}  // namespace

void report_enable(bool on) {
  g = Report{};
  g.on = on;
}

void report_glyph(uint8_t ch) {
  if (!g.on) return;
  append_utf8(g.line, cp437_to_unicode(ch));
  g.shown_since_key_test = true;
}

void report_line_end() {
  if (!g.on) return;
  trim(g.line);
  if (g.line.empty()) return;
  if (g.pass_next_line) {
    g.pass_next_line = false;
    stderr_line(g.line);
  } else {
    if (!g.message.empty()) g.message += ' ';
    g.message += g.line;
  }
  g.line.clear();
}

void report_key_test() {
  if (!g.on) return;
  if (!g.shown_since_key_test) {
    g.message.clear();
    g.line.clear();
  }
  g.shown_since_key_test = false;
}

void console_report_next_line() {
  if (g.on) g.pass_next_line = true;
}

// A failed file operation ends the program without a message of its own: what was on the screen
// then is dialogue, and the platform's reason is said instead.
void console_report_exit(int exit_code, const std::string& reason) {
  if (!g.on || exit_code == 0) return;
  report_line_end();
  const std::string& text = reason.empty() ? g.message : reason;
  if (!text.empty()) stderr_line(text);
  g.message.clear();
}
