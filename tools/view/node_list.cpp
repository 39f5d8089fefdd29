// Finding the view sockets under a directory and asking each for its screen.
#include "node_list.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "view_socket.h"

namespace {

constexpr int kAnswerMs = 1000;

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(dir + "/" + name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// The status line's fields with the padding between them cut to two blanks, so that a listing
// line fits a terminal.
std::string squeeze(const std::string& row) {
  std::string out;
  size_t blanks = 0;
  for (char c : row) {
    blanks = c == ' ' ? blanks + 1 : 0;
    if (blanks <= 2) out += c;
  }
  return out;
}

void probe(const std::string& path, std::vector<NodeView>& out) {
  std::string error;
  int fd = view_connect(path, error);
  if (fd < 0) return;
  ViewFrameReader reader;
  ViewFrame frame;
  if (view_read_frame(fd, reader, frame, kAnswerMs, error))
    out.push_back(NodeView{path, squeeze(view_frame_row(frame, kScreenRows))});
  close(fd);
}

}  // namespace

std::vector<NodeView> list_node_views(const std::string& dir) {
  std::vector<NodeView> views;
  std::string base = dir.size() > 1 && dir.back() == '/' ? dir.substr(0, dir.size() - 1) : dir;
  for (const std::string& path : entries(base)) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISSOCK(st.st_mode)) {
      probe(path, views);
    } else if (S_ISDIR(st.st_mode)) {
      for (const std::string& inner : entries(path))
        if (lstat(inner.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) probe(inner, views);
    }
  }
  return views;
}
