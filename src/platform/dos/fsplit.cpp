// Splitting a path into directory, name and extension.
#include "platform/dos/path.h"

void dos_fsplit(std::string_view path, PString<67>& dir, PString<8>& name, PString<4>& ext) {
  // A slash counts as a backslash, so host paths split at their directories too.
  size_t cut = path.find_last_of("\\:/");
  size_t name_start = cut == std::string_view::npos ? 0 : cut + 1;
  dir.assign(path.substr(0, name_start));
  std::string_view rest = path.substr(name_start);
  size_t dot = rest.find('.');
  name.assign(rest.substr(0, dot));
  ext.assign(dot == std::string_view::npos ? std::string_view() : rest.substr(dot));
}
