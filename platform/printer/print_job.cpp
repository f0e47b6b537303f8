/*
 * Builds the sheets of a print job in memory. AtSay and Draw place text and shapes on pages_,
 * counting rows from the current sheet page_ and carrying rows past a sheet's foot onto later
 * sheets. Eject moves page_ past every sheet touched so far. An inactive job still tracks Row and
 * Col but stores nothing.
 */
#include "platform/printer/print_job.h"

#include <algorithm>
#include <cmath>

namespace veldor::printer {
PageGeometry A4Geometry(double font_size) {
  PageGeometry g;
  g.font_size = font_size;
  // At 10 points, (841.89 − 56) / 11.5 gives 68 rows and (595.276 − 80) / 6 gives 85 columns; any
  // size gets at least one of each.
  g.rows = std::max(1, int(std::floor((kA4Height - 2 * kTopMargin) / (font_size * kLeading))));
  g.columns = std::max(1, int(std::floor((kA4Width - 2 * kSideMargin) / (font_size * kAdvance))));
  return g;
}

void PrintJob::AtSay(int row, int col, std::string_view text) {
  row = std::clamp(row, 0, kMaxRow);
  col = std::clamp(col, 0, kMaxColumn);
  row_ = row;
  col_ = col + int(text.size());
  if (!active_) return;
  const int per_sheet = std::max(1, geometry_.rows);
  // Overflowing rows move on by whole sheets: with 68 rows, row 70 lands on row 2 of the sheet
  // after the current one.
  const size_t sheet = page_ + size_t(row / per_sheet);
  const size_t r = size_t(row % per_sheet);
  if (pages_.size() <= sheet) pages_.resize(sheet + 1);
  std::vector<std::string>& lines = pages_[sheet].lines;
  if (lines.size() <= r) lines.resize(r + 1);
  std::string& line = lines[r];
  const size_t end = size_t(col) + text.size();
  // A short line is padded with blanks up to the text's end, so text at column 10 of an empty row
  // has ten blanks before it.
  if (line.size() < end) line.resize(end, ' ');
  line.replace(size_t(col), text.size(), text);
}

void PrintJob::Line(double top, double left, double bottom, double right) {
  Draw({Shape::Kind::kLine, top, left, bottom, right, 0});
}

void PrintJob::Box(double top, double left, double bottom, double right, double grey) {
  Draw({Shape::Kind::kBox, top, left, bottom, right, std::clamp(grey, 0.0, 1.0)});
}

void PrintJob::Draw(Shape shape) {
  if (!active_) return;
  // NaN and infinite positions become 0; all others are kept between 0 and the row or column
  // limit.
  const auto bound = [](double v, int limit) { return std::clamp(std::isfinite(v) ? v : 0.0, 0.0, double(limit)); };
  shape.top = bound(shape.top, kMaxRow);
  shape.bottom = bound(shape.bottom, kMaxRow);
  shape.left = bound(shape.left, kMaxColumn);
  shape.right = bound(shape.right, kMaxColumn);
  const int per_sheet = std::max(1, geometry_.rows);
  // A shape goes to the sheet of its upper row and is shifted by whole sheets: with 68 rows, top
  // 70.5 and bottom 72 become 2.5 and 4 on the next sheet.
  const int first = int(std::min(shape.top, shape.bottom)) / per_sheet;
  shape.top -= first * per_sheet;
  shape.bottom -= first * per_sheet;
  const size_t sheet = page_ + size_t(first);
  if (pages_.size() <= sheet) pages_.resize(sheet + 1);
  pages_[sheet].shapes.push_back(shape);
}

void PrintJob::Qout(std::string_view text) { AtSay(row_ + 1, 0, text); }

void PrintJob::Eject() {
  row_ = col_ = 0;
  if (!active_) return;
  // Creating the current sheet here is what lets an Eject with nothing written still give a blank
  // sheet. page_ then points past every sheet so far, including overflow sheets.
  if (pages_.size() <= page_) pages_.resize(page_ + 1);
  page_ = pages_.size();
}

std::vector<Page> PrintJob::Pages() const { return pages_; }

}  // namespace veldor::printer
