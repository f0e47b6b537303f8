#pragma once
// What the screens of the analyses mode share.

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/console/centre.h"
#include "session/session.h"

namespace veldor::analyses {

// CLIENT's index files, attached in the order records::ClientOrder numbers
// them.
inline constexpr std::array<std::string_view, 3> kClientIndexes = {"CLIREF", "CLINOM", "CLICP"};

// The row of a screen's title; its double frame runs from the row above to
// the row below, two columns out on each side.
inline constexpr int kTitleRow = 2;

// Writes `title` centred on the title row inside its double frame.
inline void FramedTitle(Session& s, std::string_view title) {
  const int length = int(title.size());
  const console::Span frame = console::CentredFrame(length, 2);
  s.con.Say(kTitleRow, console::CentredCol(length), title);
  s.con.Box(kTitleRow - 1, frame.left, kTitleRow + 1, frame.right, console::Console::kDouble);
}

// A number right-aligned in `width` columns with `decimals` decimals;
// asterisks when it does not fit.
inline std::string Str(double v, int width, int decimals = 0) {
  char buf[64];
  const int n = std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, v);
  return n < 0 || n > width ? std::string(size_t(width), '*') : std::string(buf);
}

// 100 * part / whole, 0 when the whole is 0.
inline double Percent(int64_t part, int64_t whole) {
  return whole == 0 ? 0 : 100.0 * double(part) / double(whole);
}

}  // namespace veldor::analyses
