/*
 * Implements the stepwise browse. Movement methods only record a pending move or mark rows
 * invalid. Each Stabilize call then does one step: it applies the move, draws the headings, draws
 * one invalid row, or, once all rows are drawn, returns the source to the current row and
 * highlights the current cell. Layout measures column widths once (until laid_out_ is cleared) and
 * decides on every call which columns fit. pos_ records which data row the RowSource stands on, so
 * every skip is relative to it, while row_ is the current row.
 */
#include "platform/console/browse.h"

#include <algorithm>

#include "platform/console/attr.h"
#include "platform/console/picture.h"

namespace veldor::console {
namespace {

// Splits on ';' and keeps empty pieces: "" gives one empty line, and "A;" gives "A" and "".
std::vector<std::string> HeadingLines(const std::string& heading) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t semi = heading.find(';', start);
    lines.push_back(heading.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  return lines;
}

// Pads with blanks or truncates to the width; a negative width gives an empty string.
std::string Fit(std::string s, int width) {
  s.resize(size_t(std::max(width, 0)), ' ');
  return s;
}

// True when a key is waiting, without losing it: a key taken from the device
// goes back into the (then empty) type-ahead buffer.  The device is asked
// directly so that the console's last key stays the last key really read.
bool KeyWaiting(Console& con) {
  if (con.TypeaheadSize() > 0) return true;
  // ReadKey(0) returns 0 when no key arrives within a zero time-out.
  const int k = con.backend().ReadKey(0);
  if (k == 0) return false;
  con.Stuff({k});
  return true;
}

}  // namespace

Browse::Browse(Console& con, int top, int left, int bottom, int right, RowSource source)
    : con_(con), top_(top), left_(left), bottom_(bottom), right_(right), source_(std::move(source)) {
  const ColorSet& set = con.colors();
  // Copies the console's pairs as they stand now; later console colour changes do not reach this
  // browse unless SetColors is called.
  for (int s = 0; s < ColorSet::kSlots; ++s) colors_.push_back(set[ColorSet::Slot(s)]);
}

void Browse::AddColumn(BrowseColumn column) {
  columns_.push_back(std::move(column));
  // The widths depend on the columns, so the next Layout measures them again.
  laid_out_ = false;
  RefreshAll();
}

void Browse::SetColors(std::string_view colors) {
  std::vector<uint8_t> pairs;
  size_t start = 0;
  for (;;) {
    const size_t comma = colors.find(',', start);
    const std::string_view piece = colors.substr(start, comma == std::string_view::npos ? colors.npos : comma - start);
    const std::optional<uint8_t> a = ParsePair(piece);
    // The new list has exactly as many pairs as pieces. An unparsable piece keeps the old pair at
    // that position, or old pair 1 past the old list's end: "W/B,xx" keeps the old second pair.
    pairs.push_back(a ? *a : (pairs.size() < colors_.size() ? colors_[pairs.size()] : colors_[0]));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  colors_ = std::move(pairs);
  RefreshAll();
}

uint8_t Browse::Pair(int index) const {
  // The index is 1-based. Out of range it falls back to pair 1, or to the console's standard pair
  // when the list is empty.
  if (index >= 1 && index <= int(colors_.size())) return colors_[index - 1];
  return colors_.empty() ? con_.Standard() : colors_[0];
}

void Browse::Layout() {
  if (!laid_out_) {
    widths_.clear();
    heading_rows_ = 0;
    for (const BrowseColumn& c : columns_) {
      const std::vector<std::string> lines = HeadingLines(c.heading);
      int w = c.width;
      // An automatic width is the widest heading line or the formatted cell of whatever row the
      // source stands on at layout time, and never less than 1.
      if (w <= 0) {
        for (const std::string& l : lines) w = std::max(w, int(l.size()));
        if (c.value) w = std::max(w, int(Transform(c.value(), c.picture).size()));
      }
      widths_.push_back(std::max(w, 1));
      // A heading of "" adds no heading rows; "A;B" needs two.
      if (!(lines.size() == 1 && lines[0].empty())) heading_rows_ = std::max(heading_rows_, int(lines.size()));
    }
    // Fixture example: top 2, one heading row and a separator give data_top_ 4, and with bottom 8
    // that leaves five data rows.
    data_top_ = top_ + heading_rows_ + (head_sep_.empty() ? 0 : 1);
    data_rows_ = std::max(0, bottom_ - data_top_ + 1);
    // A new layout discards everything drawn, so every data row must be redrawn.
    valid_.assign(size_t(data_rows_), false);
    row_ = std::clamp(row_, 0, std::max(data_rows_ - 1, 0));
    laid_out_ = true;
  }
  const int n = int(columns_.size());
  // This part runs on every call, so changes to col_ and first_unfrozen_ made by Left, Right or
  // panning are clamped and placed without measuring again.
  col_ = std::clamp(col_, 0, std::max(n - 1, 0));
  const int freeze = std::clamp(freeze_, 0, n);
  const int sep = int(col_sep_.size());
  // first_unfrozen_ stays within freeze..n-1. If the current column is an unfrozen one left of it,
  // the view pans back to start at that column.
  first_unfrozen_ = std::clamp(first_unfrozen_, freeze, std::max(n - 1, freeze));
  if (col_ >= freeze && col_ < first_unfrozen_) first_unfrozen_ = col_;
  for (;;) {
    visible_.clear();
    x_.clear();
    int x = left_;
    // place puts column i after a separator, and later columns must fit entirely. The first column
    // placed is shown even when wider than the rectangle, but only if it is the current one.
    auto place = [&](int i) {
      if (!visible_.empty()) {
        if (x + sep + widths_[i] - 1 > right_) return false;
        x += sep;
      } else if (x + widths_[i] - 1 > right_ && i != col_) {
        return false;
      }
      visible_.push_back(i);
      x_.push_back(x);
      x += widths_[i];
      return true;
    };
    bool room = true;
    for (int i = 0; i < freeze && room; ++i) room = place(i);
    for (int i = first_unfrozen_; i < n && room; ++i) room = place(i);
    const bool shown = std::find(visible_.begin(), visible_.end(), col_) != visible_.end();
    // Stops when the current column shows, is frozen, or panning can go no further. Otherwise the
    // unfrozen part starts one column later and placing runs again.
    if (shown || col_ < freeze || first_unfrozen_ >= col_) break;
    ++first_unfrozen_;  // the current column lies right of the screen: pan until it shows
  }
}

int Browse::CellCol() {
  Layout();
  for (size_t k = 0; k < visible_.size(); ++k)
    if (visible_[k] == col_) return x_[k];
  return left_;
}

void Browse::DrawHeadings() {
  const uint8_t a = Pair(1);
  auto& screen = con_.screen();
  // Clears the heading rows and the separator row together before the text goes on.
  if (data_top_ > top_) screen.Fill(top_, left_, data_top_ - 1, right_, ' ', a);
  for (size_t k = 0; k < visible_.size(); ++k) {
    const std::vector<std::string> lines = HeadingLines(columns_[visible_[k]].heading);
    for (int r = 0; r < heading_rows_ && r < int(lines.size()); ++r) {
      screen.Write(top_ + r, x_[k], Fit(lines[r], std::min(widths_[visible_[k]], right_ - x_[k] + 1)), a);
    }
  }
  if (!head_sep_.empty()) {
    const int r = top_ + heading_rows_;
    // The last character of head_sep_ fills the row. The whole head_sep_, padded or cut to the
    // column separator's width, is written under each gap between columns.
    const char fill = head_sep_.back();
    screen.Fill(r, left_, r, right_, uint8_t(fill), a);
    std::string joint = head_sep_;
    joint.resize(col_sep_.size(), fill);
    for (size_t k = 1; k < x_.size(); ++k) screen.Write(r, x_[k] - int(col_sep_.size()), joint, a);
  }
}

void Browse::DrawRow(int i, bool current) {
  const int r = data_top_ + i;
  auto& screen = con_.screen();
  screen.Fill(r, left_, r, right_, ' ', Pair(1));
  for (size_t k = 0; k < visible_.size(); ++k) {
    const BrowseColumn& c = columns_[visible_[k]];
    const Value v = c.value ? c.value() : Value();
    // color_block picks pairs from the cell value. The highlighted pair applies only to the
    // current column, and only when the current row is drawn.
    const std::pair<int, int> pairs = c.color_block ? c.color_block(v) : std::pair<int, int>{1, 2};
    const uint8_t a = Pair(current && visible_[k] == col_ ? pairs.second : pairs.first);
    const int w = std::min(widths_[visible_[k]], right_ - x_[k] + 1);
    // A nil value is drawn as blanks rather than going through the picture.
    screen.Write(r, x_[k], Fit(v.is_nil() ? std::string() : Transform(v, c.picture), w), a);
    // The separator goes to the left of every column but the first, always in pair 1.
    if (k > 0) screen.Write(r, x_[k] - int(col_sep_.size()), col_sep_, Pair(1));
  }
}

bool Browse::ApplyMove() {
  const Move move = move_;
  move_ = Move::kNone;
  // An empty source drops the pending move; Stabilize then only blanks the rows.
  if (is_empty()) return false;
  // Drawing may have left the source on another row. The source returns to the current row first,
  // so the move starts from there.
  if (pos_ != row_) pos_ += source_.skip(row_ - pos_);
  auto refresh = [&] {
    std::fill(valid_.begin(), valid_.end(), false);
    // The current row keeps its screen row when there are rows enough above it.
    const long m = source_.skip(-row_);
    row_ = int(-m);
    pos_ = 0;
  };
  switch (move) {
    case Move::kDown: {
      // skip(1) returning 0 means there is no next row: the source did not move and nothing is
      // redrawn.
      if (source_.skip(1) == 0) {
        hit_bottom_ = true;
        break;
      }
      Invalidate(row_);
      if (row_ < data_rows_ - 1) {
        ++row_;
      } else {
        // On the last screen row the rows scroll up one. The valid flags rotate with them, so only
        // the new bottom row is redrawn.
        con_.screen().Scroll(data_top_, left_, bottom_, right_, 1, Pair(1));
        std::rotate(valid_.begin(), valid_.begin() + 1, valid_.end());
        valid_.back() = false;
      }
      Invalidate(row_);
      pos_ = row_;
      break;
    }
    case Move::kUp: {
      if (source_.skip(-1) == 0) {
        hit_top_ = true;
        break;
      }
      Invalidate(row_);
      if (row_ > 0) {
        --row_;
      } else {
        con_.screen().Scroll(data_top_, left_, bottom_, right_, -1, Pair(1));
        // The reverse rotation moves every flag down one row, matching the scroll down.
        std::rotate(valid_.rbegin(), valid_.rbegin() + 1, valid_.rend());
        valid_.front() = false;
      }
      Invalidate(row_);
      pos_ = row_;
      break;
    }
    case Move::kPageDown:
    case Move::kPageUp: {
      const long m = source_.skip(move == Move::kPageDown ? data_rows_ : -data_rows_);
      if (m == 0) {
        (move == Move::kPageDown ? hit_bottom_ : hit_top_) = true;
        break;
      }
      // Example with 5 data rows: on screen row 2, PgUp moves back 2 and 2 - 2 = 0 stays on
      // screen, so only the bar moves. A full page goes through refresh instead.
      if (row_ + m >= 0 && row_ + m < data_rows_) {  // less than a page left: only the bar moves
        Invalidate(row_);
        row_ += int(m);
        pos_ = row_;
      } else {
        refresh();
      }
      break;
    }
    case Move::kTop:
      source_.go_top();
      // row_ is the wanted screen row; refresh lowers it when fewer rows lie above.
      row_ = 0;
      refresh();
      break;
    case Move::kBottom:
      source_.go_bottom();
      // refresh then moves back up to a page less one, so with 20 rows the screen shows 16..20 and
      // the bar sits at the bottom.
      row_ = std::max(data_rows_ - 1, 0);
      refresh();
      break;
    case Move::kNone: break;
  }
  // The current row is redrawn after any move. Returning false makes callers keep stepping.
  Invalidate(row_);
  return false;
}

bool Browse::Stabilize() {
  if (stable_) return true;
  if (!laid_out_) {
    Layout();
    // After a new layout the headings are redrawn as well.
    headings_valid_ = false;
  }
  // The pending move is applied before anything is drawn, so rows are drawn in their final places.
  if (move_ != Move::kNone) return ApplyMove();
  if (!headings_valid_) {
    DrawHeadings();
    headings_valid_ = true;
    return false;
  }
  if (is_empty()) {
    if (data_rows_ > 0) con_.screen().Fill(data_top_, left_, bottom_, right_, ' ', Pair(1));
    std::fill(valid_.begin(), valid_.end(), true);
    stable_ = true;
    return true;
  }
  // Rows are drawn top first, one per call, with the source moved from pos_ to the row by a
  // relative skip.
  const auto it = std::find(valid_.begin(), valid_.end(), false);
  if (it != valid_.end()) {
    const int i = int(it - valid_.begin());
    if (i != pos_) pos_ += source_.skip(i - pos_);
    if (pos_ != i) {  // ran out of rows: the rest of the rectangle is blank
      // Rows below the one the source reached are blanked and marked valid. That row itself is
      // drawn if it still needs it.
      for (int j = std::max(pos_ + 1, 0); j < data_rows_; ++j) {
        con_.screen().Fill(data_top_ + j, left_, data_top_ + j, right_, ' ', Pair(1));
        valid_[j] = true;
      }
      if (pos_ >= 0 && pos_ < data_rows_ && !valid_[pos_]) {
        DrawRow(pos_, false);
        valid_[pos_] = true;
      }
      return false;
    }
    DrawRow(i, false);
    valid_[i] = true;
    return false;
  }
  // With every row drawn, the source goes back to the current row. row_ is clamped to where it
  // actually landed in case the source had fewer rows.
  if (pos_ != row_) pos_ += source_.skip(row_ - pos_);
  row_ = std::clamp(pos_, 0, std::max(data_rows_ - 1, 0));
  if (data_rows_ > 0) DrawRow(row_, true);
  // The console cursor is left on the current cell.
  con_.SetPos(CellRow(), CellCol());
  stable_ = true;
  return true;
}

void Browse::ForceStable() {
  while (!Stabilize()) {
  }
}

bool Browse::StabilizeUntilKey() {
  while (!Stabilize()) {
    if (KeyWaiting(con_)) return false;
  }
  return true;
}

void Browse::RefreshAll() {
  // Before the first layout valid_ is empty, and Layout sizes it with every row invalid anyway.
  if (laid_out_) std::fill(valid_.begin(), valid_.end(), false);
  headings_valid_ = false;
  stable_ = false;
}

void Browse::RefreshCurrent() { Invalidate(row_); }

// Each movement clears both end flags, so they report only the latest move.
void Browse::Up() { move_ = Move::kUp, hit_top_ = hit_bottom_ = false, stable_ = false; }
void Browse::Down() { move_ = Move::kDown, hit_top_ = hit_bottom_ = false, stable_ = false; }
void Browse::PageUp() { move_ = Move::kPageUp, hit_top_ = hit_bottom_ = false, stable_ = false; }
void Browse::PageDown() { move_ = Move::kPageDown, hit_top_ = hit_bottom_ = false, stable_ = false; }
void Browse::GoTop() { move_ = Move::kTop, hit_top_ = hit_bottom_ = false, stable_ = false; }
void Browse::GoBottom() { move_ = Move::kBottom, hit_top_ = hit_bottom_ = false, stable_ = false; }

void Browse::Left() {
  // Left and Right only change col_; Layout then pans so the new column shows.
  if (col_ > 0) --col_;
  Layout();
  RefreshAll();
}

void Browse::Right() {
  if (col_ + 1 < int(columns_.size())) ++col_;
  Layout();
  RefreshAll();
}

void Browse::Home() {
  Layout();
  // Home and End pick the first and last columns now on screen, which may be a frozen one.
  if (!visible_.empty()) col_ = visible_.front();
  RefreshAll();
}

void Browse::End() {
  Layout();
  if (!visible_.empty()) col_ = visible_.back();
  RefreshAll();
}

void Browse::PanLeft() {
  Layout();
  // Panning left needs hidden unfrozen columns on the left. If the current column was the last one
  // shown, it steps left because it would drop off.
  if (first_unfrozen_ > freeze_) {
    --first_unfrozen_;
    if (!visible_.empty() && col_ == visible_.back() && col_ >= freeze_) --col_;
  }
  Layout();
  RefreshAll();
}

void Browse::PanRight() {
  Layout();
  // Panning right needs a column hidden on the right. If the current column was the leftmost
  // unfrozen one, it moves along because it scrolls out.
  if (!visible_.empty() && visible_.back() + 1 < int(columns_.size())) {
    if (col_ == first_unfrozen_) ++col_;
    ++first_unfrozen_;
  }
  Layout();
  RefreshAll();
}

void Browse::PanHome() {
  col_ = 0;
  first_unfrozen_ = freeze_;
  Layout();
  RefreshAll();
}

void Browse::PanEnd() {
  // Layout pans right until the last column shows.
  col_ = std::max(int(columns_.size()) - 1, 0);
  Layout();
  RefreshAll();
}

// Returns true for every handled key even when the move changes nothing, such as Left on the first
// column.
bool ApplyKey(Browse& b, int k) {
  switch (k) {
    case key::kUp: b.Up(); return true;
    case key::kDown: b.Down(); return true;
    case key::kPgUp: b.PageUp(); return true;
    case key::kPgDn: b.PageDown(); return true;
    case key::kCtrlPgUp: b.GoTop(); return true;
    case key::kCtrlPgDn: b.GoBottom(); return true;
    case key::kLeft: b.Left(); return true;
    case key::kRight: b.Right(); return true;
    case key::kHome: b.Home(); return true;
    case key::kEnd: b.End(); return true;
    case key::kCtrlLeft: b.PanLeft(); return true;
    case key::kCtrlRight: b.PanRight(); return true;
    case key::kCtrlHome: b.PanHome(); return true;
    case key::kCtrlEnd: b.PanEnd(); return true;
    default: return false;
  }
}

}  // namespace veldor::console
