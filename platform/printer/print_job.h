#pragma once
// The printer object: text placed at row and column of fixed-pitch pages.

#include <string>
#include <string_view>
#include <vector>

namespace veldor::printer {

// The character grid of one sheet: how many rows and columns of the
// fixed-pitch font the printable area holds, and the font size they come from.
struct PageGeometry {
  double font_size = 10;  // points
  int rows = 0;           // rows 0..rows-1 fit on the sheet
  int columns = 0;        // columns 0..columns-1 fit within the margins
};

// How text is set on an A4 portrait sheet, in points: Courier advances 0.6
// of the font size per character, and lines are set a little looser than the
// font so that accents never touch the row above.
inline constexpr double kA4Width = 595.276, kA4Height = 841.89;
inline constexpr double kSideMargin = 40, kTopMargin = 28;
inline constexpr double kAdvance = 0.6, kLeading = 1.15;

// The grid of an A4 portrait sheet in a fixed-pitch font of font_size points
// (at 10 points: 68 rows of 85 columns).
PageGeometry A4Geometry(double font_size);

// A line or a filled rectangle on a sheet, placed in character cells: a
// fractional row or column falls inside the cell (row 2.5 is half-way down
// row 2), row 0, column 0 being the top left corner of the text area.
struct Shape {
  enum class Kind { kLine, kBox };
  Kind kind = Kind::kLine;
  double top = 0, left = 0;      // a line's start, a box's top left corner
  double bottom = 0, right = 0;  // a line's end, a box's bottom right corner
  double grey = 0;               // a box's fill, 0 black to 1 white; lines are black
};

// One printed sheet: its rows of code page 850 text, trailing blanks trimmed
// only when written out, and the shapes drawn over them (which a text
// rendering leaves out).
struct Page {
  std::vector<std::string> lines;  // row r is lines[r]; missing rows are empty
  std::vector<Shape> shapes;       // in the order they were drawn
};

// The printer object of a print job. An inactive object (the user cancelled
// the printer choice, or no job is open) accepts every call and prints
// nothing.
//
// Rows and columns are character cells of the page. Text written at a row
// past the foot of the sheet goes onto the following sheets (row - rows of a
// sheet), so that nothing a caller prints is lost; an Eject then starts the
// sheet after the last one written.
class PrintJob {
 public:
  PrintJob() = default;  // inactive
  PrintJob(PageGeometry geometry, bool active) : geometry_(geometry), active_(active) {}

  // Whether printing goes anywhere: false when the printer choice was cancelled.
  bool lActive() const { return active_; }
  const PageGeometry& geometry() const { return geometry_; }

  // Writes text (code page 850) from (row, col) of the current sheet over
  // what stands there. Negative positions count as 0. Afterwards Row() is
  // row and Col() is just past the text.
  void AtSay(int row, int col, std::string_view text);
  // Draws a line from (top, left) to (bottom, right), or a box filled with
  // `grey` and framed in black, on the current sheet (cells as for text,
  // fractions allowed; negative positions count as 0, rows past the foot go
  // onto the following sheets as text does). Row() and Col() stay.
  void Line(double top, double left, double bottom, double right);
  void Box(double top, double left, double bottom, double right, double grey);
  // Prints text at column 0 of the row after Row().
  void Qout(std::string_view text = {});
  // Ends the current sheet (an empty one too: it comes out blank) and starts
  // the next at row 0, column 0.
  void Eject();
  // The current print row and column.
  int Row() const { return row_; }
  int Col() const { return col_; }

  // The sheets so far: every ejected one, then the current one when
  // anything was written on it.
  std::vector<Page> Pages() const;

  // The largest row and column a caller may address; beyond them text is
  // placed at the limit, so that a runaway row cannot exhaust memory.
  static constexpr int kMaxRow = 100000;
  static constexpr int kMaxColumn = 1000;

 private:
  PageGeometry geometry_;
  bool active_ = false;
  void Draw(Shape shape);

  std::vector<Page> pages_;  // sheets touched so far
  size_t page_ = 0;          // index of the current sheet in pages_
  int row_ = 0, col_ = 0;
};

}  // namespace veldor::printer
