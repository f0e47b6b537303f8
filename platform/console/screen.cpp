/*
 * Keeps the screen as a row-major grid of kRows by kCols cells, each a character byte and an
 * attribute. Every drawing call clips to the grid, so a rectangle partly or wholly off screen
 * draws only the part on it or nothing. Save copies a rectangle's cells and Restore writes them
 * back only into the same on-screen rectangle.
 */
#include "platform/console/screen.h"

#include <algorithm>

namespace veldor::console {
namespace {

// Clips a rectangle to the screen; false when nothing of it is left.
bool Clip(int& top, int& left, int& bottom, int& right) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, Screen::kRows - 1);
  right = std::min(right, Screen::kCols - 1);
  return top <= bottom && left <= right;
}

}  // namespace

Screen::Screen() : cells_(kRows * kCols) {}

void Screen::Write(int row, int col, std::string_view cp850, uint8_t attr) {
  if (row < 0 || row >= kRows) return;
  for (size_t i = 0; i < cp850.size(); ++i) {
    // The sum is taken in long so it cannot overflow int; characters left of column 0 are skipped
    // and the rest stops at the right edge.
    const long c = long(col) + long(i);
    if (c >= kCols) break;
    if (c < 0) continue;
    at(row, int(c)) = Cell{static_cast<uint8_t>(cp850[i]), attr};
  }
}

void Screen::Fill(int top, int left, int bottom, int right, uint8_t ch, uint8_t attr) {
  if (!Clip(top, left, bottom, right)) return;
  for (int r = top; r <= bottom; ++r) std::fill(&at(r, left), &at(r, right) + 1, Cell{ch, attr});
}

void Screen::Scroll(int top, int left, int bottom, int right, int n, uint8_t attr) {
  if (!Clip(top, left, bottom, right)) return;
  const int height = bottom - top + 1;
  // Shifting by the whole height or more leaves nothing to copy, so the area is just blanked.
  if (n >= height || n <= -height) {
    Fill(top, left, bottom, right, ' ', attr);
    return;
  }
  if (n > 0) {
    // Positive n moves rows up, copied top down so each source row is read before it is
    // overwritten: rows 5..8 with n 1 copy 6, 7, 8 into 5, 6, 7 and blank 8.
    for (int r = top; r + n <= bottom; ++r) std::copy(&at(r + n, left), &at(r + n, right) + 1, &at(r, left));
    Fill(bottom - n + 1, left, bottom, right, ' ', attr);
  } else if (n < 0) {
    // Negative n moves rows down, copied bottom up; n -2 blanks the top two rows.
    for (int r = bottom; r + n >= top; --r) std::copy(&at(r + n, left), &at(r + n, right) + 1, &at(r, left));
    Fill(top, left, top - n - 1, right, ' ', attr);
  }
}

std::string Screen::RowText(int row) const { return Text(row, 0, kCols); }

std::string Screen::Text(int row, int col, int len) const {
  std::string out;
  if (row < 0 || row >= kRows) return out;
  const int from = std::max(col, 0);
  // long keeps col + len from overflowing; the text stops at the right edge.
  const int to = static_cast<int>(std::min<long>(long(col) + len, kCols));
  for (int c = from; c < to; ++c) out += static_cast<char>(at(row, c).ch);
  return out;
}

Screen::Saved Screen::Save(int top, int left, int bottom, int right) const {
  Saved saved;
  // A rectangle wholly off screen gives a Saved with no cells.
  if (!Clip(top, left, bottom, right)) return saved;
  saved.top = top;
  saved.left = left;
  saved.bottom = bottom;
  saved.right = right;
  saved.cells.reserve(size_t(bottom - top + 1) * size_t(right - left + 1));
  for (int r = top; r <= bottom; ++r) saved.cells.insert(saved.cells.end(), &at(r, left), &at(r, right) + 1);
  return saved;
}

void Screen::Restore(const Saved& saved) {
  int top = saved.top, left = saved.left, bottom = saved.bottom, right = saved.right;
  if (!Clip(top, left, bottom, right)) return;
  // A buffer that was not made by Save for this rectangle is left alone.
  if (top != saved.top || left != saved.left || bottom != saved.bottom || right != saved.right) return;
  const size_t width = size_t(right - left + 1);
  if (saved.cells.size() != width * size_t(bottom - top + 1)) return;
  for (int r = top; r <= bottom; ++r)
    std::copy_n(saved.cells.begin() + long(size_t(r - top) * width), width, &at(r, left));
}

}  // namespace veldor::console
