// Which console a call gets when a COM port's line is stdio on this terminal.
#include "platform/config/console_choice.h"

#include <algorithm>
#include <cctype>

bool config_local_switch(const std::vector<std::string>& params) {
  for (std::string p : params) {
    std::transform(p.begin(), p.end(), p.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    if (p.find("/L") != std::string::npos || p.find("LOCAL") != std::string::npos) return true;
  }
  return false;
}

ConsoleChoice config_choose_console(PlatformConfig& cfg, const std::vector<std::string>& params,
                                    bool stdio_is_terminal) {
  ConsoleChoice choice;
  choice.mode = cfg.console;
  if (cfg.console != ConsoleMode::Auto || !stdio_is_terminal) return choice;
  for (size_t i = 0; i < cfg.com.size(); ++i) {
    if (cfg.com[i].kind != LineKind::Stdio) continue;
    int com = int(i) + 1;
    if (config_local_switch(params)) {
      cfg.com[i] = LineWiring{};
      choice.mode = ConsoleMode::Tty;
      choice.console_has_terminal = com;
    } else {
      choice.mode = ConsoleMode::None;
      choice.line_has_terminal = com;
    }
    return choice;
  }
  return choice;
}
