#pragma once
// What the screens of the analyses mode share.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/console/centre.h"
#include "protection/protection.h"
#include "session/session.h"

namespace veldor::analyses {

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

// The text of a character value; "" for any other.
inline std::string TextOf(const Value& v) { return v.is_str() ? v.str() : std::string(); }

// Whether a customer of status `status` is live: the leading number of the
// text, as VAL reads it (none: 0), is below 3, as records::kLiveFilter says.
inline bool Live(std::string_view status) {
  const size_t first = status.find_first_not_of(' ');
  std::string number;
  for (size_t i = first; i < status.size(); ++i) {
    const char c = status[i];
    if (!((c >= '0' && c <= '9') || c == '.' || ((c == '-' || c == '+') && i == first))) break;
    number += c;
  }
  return std::atof(number.c_str()) < 3;
}

// The progress mark of a read of `total` records of the current area on
// `row`, drawn only when it moves to another column: the screen ends the
// same as with a mark per record, at a fraction of the cost.
class ProgressMark {
 public:
  ProgressMark(Session& s, int row, int64_t total) : s_(s), row_(row), total_(total) {}
  void operator()() {
    const int64_t col = total_ == 0 ? 0 : 79 * s_.ws.Current().RecNo() / total_;
    if (col == last_) return;
    last_ = col;
    SPEEDO(s_, row_, total_);
  }
  // For a read that does not go in record order: the marks that records
  // 1..r in order would have drawn, so that the row ends as it would.
  void Reach(int64_t r) {
    if (total_ == 0) return;
    for (int64_t col = last_ + 1; col <= 79 * r / total_; ++col) {
      // the first record whose mark falls at or after col
      const int64_t first = std::max<int64_t>(1, (col * total_ + 78) / 79);
      if (79 * first / total_ != col) continue;
      s_.con.Say(row_, int(col), std::string_view(&kSpeedoMark, 1));
      last_ = col;
    }
  }

 private:
  Session& s_;
  int row_;
  int64_t total_;
  int64_t last_ = -1;  // column of the last mark drawn
};

// A number right-aligned in `width` columns with `decimals` decimals;
// asterisks when it does not fit.
inline std::string Str(double v, int width, int decimals = 0) {
  char buf[64];
  const int n = std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, v);
  return n < 0 || n > width ? std::string(size_t(width), '*') : std::string(buf);
}

// 100 * part / whole, 0 when the whole is 0.
inline double Percent(int64_t part, int64_t whole) { return whole == 0 ? 0 : 100.0 * double(part) / double(whole); }

}  // namespace veldor::analyses
