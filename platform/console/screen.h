#pragma once
// The screen model every routine draws on: 25 rows of 80 cells.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veldor::console {

// One character cell: a code page 850 byte and its attribute (see attr.h).
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// A 25 x 80 text screen.  Rows 0..24, columns 0..79.  Every operation clips
// to the screen: writing outside it is silently dropped, never wraps and
// never fails.
class Screen {
 public:
  static constexpr int kRows = 25, kCols = 80;

  Screen();

  // The cell at (row, col).  Requires 0 <= row < kRows and 0 <= col < kCols.
  const Cell& at(int row, int col) const { return cells_[row * kCols + col]; }
  Cell& at(int row, int col) { return cells_[row * kCols + col]; }

  // Writes cp850 bytes from (row, col) in attr; what passes column 79 is
  // dropped (never wraps to the next row).
  void Write(int row, int col, std::string_view cp850, uint8_t attr);

  // Sets every cell of the rectangle (bounds included, clipped) to ch in attr.
  void Fill(int top, int left, int bottom, int right, uint8_t ch, uint8_t attr);

  // Moves the rectangle's content up by n rows (down when n < 0); the rows
  // that come in are blanks in attr.  |n| >= the height blanks the rectangle.
  void Scroll(int top, int left, int bottom, int right, int n, uint8_t attr);

  // The 80 bytes of a row (cp850).  Empty for a row outside the screen.
  std::string RowText(int row) const;

  // len bytes of a row from col, clipped to the screen.
  std::string Text(int row, int col, int len) const;

  // A copy of a rectangle, clipped to the screen.
  struct Saved {
    int top = 0, left = 0, bottom = -1, right = -1;  // the rectangle kept (after clipping)
    std::vector<Cell> cells;                         // row by row
  };
  Saved Save(int top, int left, int bottom, int right) const;

  // Puts a saved rectangle back where it was taken from.
  void Restore(const Saved& saved);

  bool operator==(const Screen&) const = default;

  int cursor_row = 0, cursor_col = 0;  // where the cursor is shown
  bool cursor_visible = true;          // whether it is shown

 private:
  std::vector<Cell> cells_;  // kRows * kCols, row by row
};

}  // namespace veldor::console
