#pragma once
// What a caller asks of a print job when it opens one.

#include <string>
#include <string_view>

namespace veldor::printer {

// The options of DC_PRINTERON.
struct PrintOptions {
  // "size.name": "8.Lucida Console" asks for a fixed-pitch font of 8 points.
  // Every name gets the one fixed-pitch font the writer has; an empty or
  // unreadable size gives kDefaultFontSize.
  std::string font;
  // What the document is ("fiche-client"), code page 850; it names the file.
  std::string document;
};

// The font size when none is asked for: 10 points puts at least 66 rows of
// 80 columns on an A4 sheet.
inline constexpr double kDefaultFontSize = 10;
// Sizes asked for are kept within these bounds (a 4-point page still holds
// text a magnifier can read; a 36-point one still holds a dozen columns).
inline constexpr double kMinFontSize = 4, kMaxFontSize = 36;

// The size in points of a font option: the number before the first '.' of
// "8.Lucida Console" (a plain "9" too), kept within the bounds;
// kDefaultFontSize when there is none.
double FontSize(std::string_view font);

}  // namespace veldor::printer
