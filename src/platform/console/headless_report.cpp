// The headless console's report on stderr: plain UTF-8 lines prefixed with the program's name.
#include "platform/console/headless_report.h"

#include <string>

#include "platform/machine/stderr_line.h"
#include "platform/unicode/cp437.h"

namespace {

struct Report {
  bool on = false;
  std::string message;  // completed lines since the last wait, joined by blanks
  std::string line;     // the line being written
  bool shown_since_key_test = false;
  bool pass_next_line = false;
  bool after_glyph = false;  // only blanks since the last glyph left out
};

Report g;

// The PC's symbols and drawing characters (the small square before the UART line, the boxes):
// on the screen they belong to the dialogue, in a line of text for a log they are noise.
bool is_pc_glyph(uint8_t ch) {
  return ch < 0x20 || ch == 0x7F || (ch >= 0xB0 && ch <= 0xDF) || ch == 0xF9 || ch == 0xFA ||
         ch == 0xFE;
}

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
  bool glyph = is_pc_glyph(ch);
  if (glyph) {
    // Words a glyph stood between stay apart, by one blank.
    if (!g.line.empty() && g.line.back() != ' ') g.line += ' ';
  } else if (!(ch == ' ' && g.after_glyph && (g.line.empty() || g.line.back() == ' '))) {
    append_utf8(g.line, cp437_to_unicode(ch));
  }
  g.after_glyph = glyph || (g.after_glyph && ch == ' ');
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
  g.after_glyph = false;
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
