// The top-ten table for the sysop: shown from the plain bulletin, or reset by the door's own
// bulletin writer while the nodes' lock is held.
#include "top_ten_table.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "call/call_state.h"
#include "game/bulletins.h"
#include "game/top_ten.h"
#include "platform/dos/clock.h"
#include "platform/dos/files.h"
#include "platform/dos/io_result.h"
#include "platform/dos/process.h"
#include "platform/unicode/cp437.h"
#include "whole_file.h"

namespace {

// The door's bulletin path holds 79 characters, the extension included.
constexpr size_t kMaxPath = 79;
constexpr uint8_t kReadWriteDenyNone = 0x42;
constexpr const char* kHeaderLine = ">>>>>>> QUORVEX FOR HALCYX BBS <<<<<<";

std::string upper(std::string s) {
  for (char& c : s) c = char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return s;
}

std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[4096];
  return std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/" + path;
}

// The lock the nodes take: byte 0 of BASE.LCK, locked through an open handle of it (made the
// first time, empty, as a node makes it).
int open_lock(const std::string& path, uint16_t& handle) {
  int error = dos_open(path, kReadWriteDenyNone, handle);
  if (error != kDosFileNotFound) return error;
  uint16_t made = kNoHandle;
  error = dos_create_new(path, 0, made);
  if (error == kDosOk) (void)dos_close(made);
  if (error != kDosOk && error != kDosFileExists) return error;
  return dos_open(path, kReadWriteDenyNone, handle);
}

int take_lock(const std::string& path, int wait_s, uint16_t& handle) {
  int error = open_lock(path, handle);
  if (error != kDosOk) return error;
  time_t deadline = time(nullptr) + wait_s;
  for (;;) {
    error = dos_lock(handle, 0, 1);
    if (error != kDosLockViolation && error != kDosSharingViolation) break;
    if (time(nullptr) > deadline) break;
    usleep(10000);
  }
  if (error != kDosOk) {
    (void)dos_close(handle);
    handle = kNoHandle;
  }
  return error;
}

// The lines of a file the door wrote: CR LF ends each.
std::string entry_lines_utf8(const std::string& bytes) {
  std::string out;
  int line = 0;
  size_t start = 0;
  while (start < bytes.size() && line < 12) {
    size_t end = bytes.find('\r', start);
    if (end == std::string::npos) end = bytes.size();
    if (line >= 2) {
      for (size_t i = start; i < end; ++i) append_utf8(out, cp437_to_unicode(uint8_t(bytes[i])));
      out += '\n';
    }
    ++line;
    start = end + 1;
    if (start < bytes.size() && bytes[start] == '\n') ++start;
  }
  return out;
}

bool all_empty(const std::string& bytes) {
  std::string lines = entry_lines_utf8(bytes);
  std::string empty;
  for (int i = 0; i < 10; ++i) empty += std::string(kDefaultEntryLine) + "\n";
  return lines == empty;
}

void say_halt_reason() {
  const std::string& reason = dos_io_halt_reason();
  if (!reason.empty()) std::fprintf(stderr, "hxqtool: table: %s\n", reason.c_str());
}

}  // namespace

TableFiles table_files(const std::string& name) {
  TableFiles f;
  std::string path = absolute(name);
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  std::string base = path;
  std::string ext = ".BBS";
  if (dot != std::string::npos && dot > slash) {
    ext = upper(path.substr(dot));
    base = path.substr(0, dot);
    if (ext != ".BBS" && ext != ".TOP") {
      f.error = name + ": not a top-ten file (BASE, BASE.BBS or a node's HXQUORVX.TOP)";
      return f;
    }
  }
  if (base.size() + 4 > kMaxPath) {
    f.error = name + ": the path is longer than the door's bulletin path (79 characters)";
    return f;
  }
  f.plain = base + (dot != std::string::npos && dot > slash ? path.substr(dot) : ".BBS");
  f.colour = base + ".CLR";
  f.lock = base + ".LCK";
  return f;
}

int table_show(const TableFiles& files) {
  std::string bytes, error;
  if (!whole_file_read(files.plain, &bytes, &error)) {
    std::fprintf(stderr, "%s: cannot read: %s\n", files.plain.c_str(), error.c_str());
    return 1;
  }
  std::fputs((files.plain + ":\n" + entry_lines_utf8(bytes)).c_str(), stdout);
  return 0;
}

int table_reset(const TableFiles& files, int wait_s) {
  uint16_t lock = kNoHandle;
  int error = take_lock(files.lock, wait_s, lock);
  if (error == kDosLockViolation || error == kDosSharingViolation) {
    std::fprintf(stderr, "%s: a node held the lock for %d seconds; nothing was written\n",
                 files.lock.c_str(), wait_s);
    return 1;
  }
  if (error != kDosOk) {
    std::fprintf(stderr, "%s: cannot lock (DOS error %d); nothing was written\n",
                 files.lock.c_str(), error);
    return 1;
  }
  // The door's own writer: door state as a node has it for this path.
  ResetCall();
  std::string base = files.plain.substr(0, files.plain.size() - 4);
  door.bulletinBase = PString<79>(base);
  door.topTenExt = PString<4>(files.plain.substr(files.plain.size() - 4));
  door.headerLine = kHeaderLine;
  for (int i = 1; i <= 10; ++i) {
    topTen.entryLine[i] = kDefaultEntryLine;
    topTen.entryPercent[i] = 0;
  }
  dos_randomize();
  dos_exit_proc = say_halt_reason;  // a failed write of the headings ends the program
  WriteBulletins();
  dos_exit_proc = nullptr;
  (void)dos_close(lock);
  std::string bytes, readError;
  if (!whole_file_read(files.plain, &bytes, &readError) || !all_empty(bytes)) {
    std::fprintf(stderr, "%s: could not be written; the table stays as it was\n",
                 files.plain.c_str());
    return 1;
  }
  std::printf("%s: 10 empty entries written, and %s\n", files.plain.c_str(), files.colour.c_str());
  return 0;
}
