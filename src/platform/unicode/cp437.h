// The IBM PC character set (code page 437) as Unicode, and UTF-8 encoding.
#pragma once

#include <cstdint>
#include <string>

// The glyph of a CP437 byte; control codes show as the PC draws them (1 is a smiling face).
char32_t cp437_to_unicode(uint8_t ch);
// The CP437 byte that shows a code point, or -1 when the set has none. ASCII maps to itself.
int unicode_to_cp437(char32_t cp);
void append_utf8(std::string& out, char32_t cp);
