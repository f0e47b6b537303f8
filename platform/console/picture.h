#pragma once
// Pictures: how a value is shown and typed in a field.
//
// A picture is an optional function part and an optional template:
//
//    "@!S17 XXXX"      "@" + function letters, then one blank, then the template
//     ^^^^^ ^^^^
//     |     template: one character per position of the field
//     function: ! upper-case letters   S<n> show n columns scrolling over a longer value
//               Z blank when zero      K clear the field when the first key typed is a character
//
// Template characters: 9 a digit (and, for numbers, the sign), # a digit, a blank or a sign,
// . the decimal point, ! any character upper-cased, X any character, A a letter, N a letter
// or digit, L a logical (T F Y N), Y a logical typed and shown as Y or N.  Any other
// template character is a literal: shown, and skipped by the cursor.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/common/value.h"

namespace veldor::console {

// A parsed picture.
struct Picture {
  bool upper = false;        // "!" in the function part
  bool blank_zero = false;   // "Z"
  bool clear_first = false;  // "K"
  int scroll = 0;            // "S<n>": columns shown, 0 = the whole field
  std::string mask;          // the template, possibly empty

  // Parses "@fn template", "@fn" or "template".  Unknown function letters are
  // ignored; never fails.
  static Picture Parse(std::string_view picture);
};

// True when c is a template character that holds a typed character (not a literal).
bool IsMaskChar(char c);

// Upper case of a code page 850 byte (accented letters included); other bytes unchanged.
uint8_t UpperCp850(uint8_t b);
// True when b is a letter of code page 850 (ASCII or accented).
bool IsLetterCp850(uint8_t b);

// The template used for a number of `width` characters with `decimals` decimals
// ("9999999.99" for 10, 2).  A width of 0 takes 10 integer positions.
std::string NumberMask(int width, int decimals);

// The text of value written through picture, as a SAY with a picture shows it.
// Numbers follow the template's digit positions (no template: width 10 plus the
// decimals); a number too wide for its template shows as asterisks.  Dates show
// as dd/mm/yy, logicals as T/F (Y/N under a "Y" template), nil as "NIL".
std::string Transform(const Value& value, std::string_view picture);

}  // namespace veldor::console
