#pragma once
// The table browse: rows of columns in a rectangle, drawn step by step.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/common/value.h"
#include "platform/console/console.h"

namespace veldor::console {

// How a browse reaches its rows: it knows them only through these actions,
// which move the caller's current row (the current record of a table, an
// index into a list...).  Every column's value function reads that row.
struct RowSource {
  std::function<long(long n)> skip;  // moves up to n rows (back when n < 0); returns the rows moved
  std::function<void()> go_top;      // to the first row
  std::function<void()> go_bottom;   // to the last row
  std::function<bool()> empty;       // optional: true when there is no row at all
};

// One column of a browse.
struct BrowseColumn {
  std::string heading;           // ";" starts another heading line
  std::function<Value()> value;  // the cell of the current row
  std::string picture;           // the cell is written through it (see Transform)
  int width = 0;                 // 0: the wider of the heading and the first cell drawn
  // The colour pairs of a cell (1-based indexes into the browse's colours):
  // ordinary and highlighted.  Unset: pairs 1 and 2.
  std::function<std::pair<int, int>(const Value&)> color_block;
};

// A browse over a RowSource in a rectangle: heading lines, an optional
// heading separator row, then one screen row per row of data.  Columns are
// separated by col_sep; the first `freeze` columns stay in place when the
// others pan left and right.  The current cell is highlighted.
//
// Drawing is step by step: a movement only records what must be redrawn, and
// each Stabilize() draws one row, so that a caller can read a key between
// steps.  The row source's current row is the browse's current row whenever
// the browse is stable.
class Browse {
 public:
  // Colours: the console's five pairs in force (standard, enhanced...).
  Browse(Console& con, int top, int left, int bottom, int right, RowSource source);

  void AddColumn(BrowseColumn column);
  // Colour pairs, comma-separated ("BG/B, W+/R, ..."), as many as wanted.
  void SetColors(std::string_view colors);
  void set_head_sep(std::string s) {
    head_sep_ = std::move(s);
    RefreshAll();
  }
  void set_col_sep(std::string s) {
    col_sep_ = std::move(s);
    RefreshAll();
  }
  void set_freeze(int n) {
    freeze_ = n;
    RefreshAll();
  }

  // Movements, applied by the next Stabilize().  Moving past the first or
  // last row leaves the browse where it is and sets hit_top or hit_bottom.
  void Up();
  void Down();
  void PageUp();
  void PageDown();
  void GoTop();
  void GoBottom();
  void Left();      // previous column (panning when it is hidden)
  void Right();     // next column
  void Home();      // leftmost column on screen
  void End();       // rightmost column on screen
  void PanLeft();   // the unfrozen columns shift one to the right
  void PanRight();  // ... one to the left
  void PanHome();   // first column
  void PanEnd();    // last column

  // Redraw every row (the rows changed under the browse), or the current one.
  void RefreshAll();
  void RefreshCurrent();

  // Does one step: applies a pending movement or draws one row; once all
  // rows are drawn, puts the source back on the current row and highlights
  // the current cell.  Returns true when the browse is stable.
  bool Stabilize();
  // Stabilizes completely.
  void ForceStable();
  // Stabilizes until done or until a key is waiting; returns stable().
  bool StabilizeUntilKey();

  bool stable() const { return stable_; }
  bool hit_top() const { return hit_top_; }
  bool hit_bottom() const { return hit_bottom_; }
  bool is_empty() const { return source_.empty && source_.empty(); }
  int row_pos() const { return row_ + 1; }  // screen row of the current row among the data rows, 1-based
  int col_pos() const { return col_ + 1; }  // current column, 1-based
  int column_count() const { return int(columns_.size()); }
  int rows() const { return data_rows_; }           // data rows of the rectangle
  int CellRow() const { return data_top_ + row_; }  // screen row of the current cell
  int CellCol();                                    // screen column of the current cell

 private:
  void Layout();  // widths, visible columns, heading rows
  void DrawHeadings();
  void DrawRow(int i, bool current);
  bool ApplyMove();
  void Invalidate(int i) {
    if (i >= 0 && i < data_rows_) valid_[i] = false;
    stable_ = false;
  }
  uint8_t Pair(int index) const;

  enum class Move { kNone, kUp, kDown, kPageUp, kPageDown, kTop, kBottom };

  Console& con_;
  int top_, left_, bottom_, right_;
  RowSource source_;
  std::vector<BrowseColumn> columns_;
  std::vector<uint8_t> colors_;
  std::string head_sep_, col_sep_ = " ";
  int freeze_ = 0;

  bool laid_out_ = false;
  std::vector<int> widths_;
  std::vector<int> visible_;  // indexes of the columns on screen, left to right
  std::vector<int> x_;        // their screen columns
  int heading_rows_ = 0;
  int data_top_ = 0, data_rows_ = 0;
  int first_unfrozen_ = 0;  // leftmost unfrozen column shown

  std::vector<bool> valid_;  // per data row: drawn and up to date
  bool headings_valid_ = false;
  Move move_ = Move::kNone;
  int row_ = 0;  // current row among the data rows
  int col_ = 0;  // current column
  int pos_ = 0;  // data row the source stands on while drawing
  bool stable_ = false;
  bool hit_top_ = false, hit_bottom_ = false;
};

// The usual keys of a browse: Up, Down, Page Up/Down, Ctrl-Page Up/Down
// (first and last row), Home, End, Left, Right, Ctrl-Left/Right (pan),
// Ctrl-Home/End (first and last column).  Returns false, doing nothing,
// for any other key.
bool ApplyKey(Browse& browse, int key);

}  // namespace veldor::console
