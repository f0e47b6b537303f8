/*
 * Reads the point size out of a font option such as "8.Lucida Console".
 */
#include "platform/printer/print_options.h"

#include <algorithm>
#include <charconv>

namespace veldor::printer {

double FontSize(std::string_view font) {
  const std::string_view size = font.substr(0, font.find('.'));
  int points = 0;
  const auto [end, ec] = std::from_chars(size.data(), size.data() + size.size(), points);
  // "9x" and "0" give the default size, and 100 becomes 36.
  if (ec != std::errc() || end != size.data() + size.size() || points <= 0) return kDefaultFontSize;
  return std::clamp(double(points), kMinFontSize, kMaxFontSize);
}

}  // namespace veldor::printer
