// The /P path: where the top ten and its bulletins are kept.
#pragma once

#include <string_view>

#include "platform/dos/pstring.h"

// The base name (directory and up to eight characters of name, no extension) of a /P path, in
// upper case. The path splits at its last backslash or colon only. A directory part longer than
// 67 characters (cut, it would name another) or a base with a '/' left in it is refused with
// one stderr line: the base is then one that no file name fits after, so no table is kept.
PString<79> BulletinBaseOf(std::string_view path);
