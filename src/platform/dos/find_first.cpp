// Find-first: a DOS wildcard name searched in a directory with an attribute mask.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/files.h"
#include "platform/dos/path.h"
#include "platform/machine/machine.h"

namespace {

char upper(char c) {
  return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// One field (name or extension) as DOS matches it: ? stands for one character or for nothing
// past the field's end, and * for whatever is left of the field.
bool field_matches(std::string_view pattern, std::string_view field) {
  size_t i = 0;
  for (; i < pattern.size(); ++i) {
    char p = pattern[i];
    if (p == '*') return true;
    if (i >= field.size()) {
      if (p != '?') return false;
      continue;
    }
    if (p != '?' && upper(p) != upper(field[i])) return false;
  }
  return i >= field.size();
}

// Splits at the last full stop; a leading one belongs to the name (".profile" has none).
void split_name(std::string_view name, std::string_view& base, std::string_view& ext) {
  size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) {
    base = name;
    ext = std::string_view();
    return;
  }
  base = name.substr(0, dot);
  ext = name.substr(dot + 1);
}

bool name_matches(std::string_view pattern, std::string_view name) {
  std::string_view pattern_base, pattern_ext, base, ext;
  split_name(pattern, pattern_base, pattern_ext);
  split_name(name, base, ext);
  return field_matches(pattern_base, base) && field_matches(pattern_ext, ext);
}

// The entry's DOS attributes; false for what DOS would not list (sockets, devices, ...).
bool entry_attributes(const std::string& path, const std::string& name, uint8_t& attr,
                      uint32_t& size) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return false;
  attr = S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;
  if (name[0] == '.') attr |= kAttrHidden;
  if ((st.st_mode & 0222) == 0) attr |= kAttrReadOnly;
  size = st.st_size > off_t(UINT32_MAX) ? UINT32_MAX : uint32_t(st.st_size);
  return true;
}

// Maps the directory part of a pattern; 0 or 3.
int search_directory(std::string_view pattern, std::string& dir, std::string_view& name) {
  size_t cut = pattern.find_last_of("\\/:");
  name = cut == std::string_view::npos ? pattern : pattern.substr(cut + 1);
  if (cut == std::string_view::npos) {
    dir = ".";
    return kDosOk;
  }
  std::string_view dir_part = pattern.substr(0, cut + 1);
  if (dir_part.size() > 1 && dir_part.back() != ':') dir_part.remove_suffix(1);
  if (dos_map_path(dir_part, PathUse::Existing, dir) != kDosOk) return kDosPathNotFound;
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kDosPathNotFound;
  return kDosOk;
}

std::vector<std::string> sorted_entries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

int dos_find_first(std::string_view pattern, uint8_t attr_mask, SearchRec& found) {
  machine_service_work();
  std::string dir;
  std::string_view name_pattern;
  if (int err = search_directory(pattern, dir, name_pattern)) return err;
  const uint8_t must_be_asked = kAttrHidden | kAttrSystem | kAttrDirectory;
  for (const std::string& name : sorted_entries(dir)) {
    if (!name_matches(name_pattern, name)) continue;
    uint8_t attr = 0;
    uint32_t size = 0;
    if (!entry_attributes(dir + "/" + name, name, attr, size)) continue;
    if ((attr & must_be_asked & ~attr_mask) != 0) continue;
    found.attr = attr;
    found.size = size;
    found.name.assign(name);
    return kDosOk;
  }
  return kDosNoMoreFiles;
}
