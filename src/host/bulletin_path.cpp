// Splitting the /P path into its directory and name.
#include "host/bulletin_path.h"

#include <string>

#include "platform/machine/stderr_line.h"

namespace {

constexpr size_t kMostDirectory = 67;
constexpr size_t kMostName = 8;

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpCase(c);
  return out;
}

// Every path made from it (the table, its colour file, the lock) is 80 characters or more,
// which no file open takes.
PString<79> Refused(const std::string& path, const std::string& why) {
  stderr_line("/P " + path + ": " + why + ", so no top ten is kept");
  std::string refused = path.substr(0, 79);
  refused.resize(79, ' ');
  return PString<79>(refused);
}

}  // namespace

PString<79> BulletinBaseOf(std::string_view path) {
  std::string upper = UpperCase(path);
  size_t cut = upper.find_last_of("\\:");
  size_t nameStart = cut == std::string::npos ? 0 : cut + 1;
  if (nameStart > kMostDirectory)
    return Refused(upper, "the directory is longer than 67 characters");
  std::string name = upper.substr(nameStart);
  name = name.substr(0, name.find('.')).substr(0, kMostName);
  std::string base = upper.substr(0, nameStart) + name;
  // A '/' left in the base would make it a host path, which may name the host's root (/P /P).
  if (base.find('/') != std::string::npos)
    return Refused(upper, "a '/' is no part of a DOS path (map a drive with --drive-X)");
  return PString<79>(base);
}
