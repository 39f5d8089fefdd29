// DOS paths to host paths on any path, over a small node tree with mixed-case names: the first
// byte says whether the path is to exist or be made. A path on the mapped drive never leaves it.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host_files.h"
#include "platform/dos/files.h"
#include "platform/dos/path.h"

namespace {

void require(bool ok) {
  if (!ok) __builtin_trap();
}

// The scratch node as drive C:, holding HX/Display/ and data.TXT.
const std::string& drive_root() {
  static std::string root;
  if (root.empty()) {
    EnterScratchNode();
    char cwd[4096];
    require(getcwd(cwd, sizeof cwd) != nullptr);
    root = std::string(cwd) + "/c";
    mkdir(root.c_str(), 0700);
    mkdir((root + "/HX").c_str(), 0700);
    mkdir((root + "/HX/Display").c_str(), 0700);
    WriteScratchFile("c/data.TXT", nullptr, 0);
    std::array<std::string, 26> drives;
    drives[2] = root;
    dos_set_drive_map(drives);
  }
  return root;
}

bool on_drive_c(std::string_view path) {
  if (!path.empty() && path[0] == '\\') return true;
  return path.size() >= 2 && (path[0] == 'c' || path[0] == 'C') && path[1] == ':';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string& root = drive_root();
  PathUse use = data[0] & 1 ? PathUse::Create : PathUse::Existing;
  std::string_view path(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string host;
  int err = dos_map_path(path, use, host);
  require(err == kDosOk || err == kDosFileNotFound || err == kDosPathNotFound);
  if (err != kDosOk) {
    require(host.empty());
  } else {
    require(!host.empty());
    if (on_drive_c(path))
      require(host.compare(0, root.size(), root) == 0 &&
              (host.size() == root.size() || host[root.size()] == '/'));
  }
  PString<67> dir;
  PString<8> name;
  PString<4> ext;
  dos_fsplit(path, dir, name, ext);  // under the sanitizers: no read or write out of bounds
  return 0;
}
