#pragma once
// Code page 850 text in the encoding of the PDF's built-in fixed-pitch font.

#include <string>
#include <string_view>

namespace veldor::printer {

// The WinAnsiEncoding bytes of code page 850 text. Every letter of French
// (and of the other Latin-1 languages) keeps its byte of that encoding; the
// frame and block characters it lacks become look-alikes: horizontal lines
// '-' (double '='), vertical lines '|', corners and crossings '+', shades
// and blocks '#'. Control bytes become blanks.
std::string ToWinAnsi(std::string_view cp850_text);

// The nearest lower-case ASCII letter or digit of a code page 850 byte
// ("é" gives 'e', "Ç" gives 'c'), or 0 when it has none; for file names.
char AsciiFold(unsigned char cp850_byte);

}  // namespace veldor::printer
