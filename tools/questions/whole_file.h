// Reading a file whole and replacing one so that readers never see half of it.
#pragma once

#include <string>
#include <string_view>

// Question files and their sources are small; anything larger is refused, not slurped.
inline constexpr size_t kWholeFileMaxBytes = 64u << 20;

// On failure returns false with *error the reason ("No such file or directory").
bool whole_file_read(const std::string& path, std::string* bytes, std::string* error);

// Writes a temporary file beside path and renames it over path, so a failure at any point
// leaves path as it was and no temporary behind.
bool whole_file_replace(const std::string& path, std::string_view bytes, std::string* error);
