// Dialogue text in colour classes: ANSI sequences for the caller, the text attribute locally.
#pragma once

#include <cstdint>
#include <string_view>

// 0 no colour; 1 to 7 blue, green, cyan, red, magenta, yellow, white; 8 and up no row.
using ColourClass = uint8_t;
constexpr ColourClass kClassPlain = 0;
constexpr ColourClass kClassBlue = 1;
constexpr ColourClass kClassGreen = 2;
constexpr ColourClass kClassCyan = 3;
constexpr ColourClass kClassRed = 4;
constexpr ColourClass kClassMagenta = 5;
constexpr ColourClass kClassYellow = 6;
constexpr ColourClass kClassWhite = 7;

void WriteStyled(std::string_view text, ColourClass colourClass, bool blink);
void WriteStyledLine(std::string_view text, ColourClass colourClass, bool blink);
