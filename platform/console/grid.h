#pragma once
// The full-screen grid: a browse driven by a user function.

#include <functional>
#include <string>
#include <vector>

#include "platform/console/browse.h"
#include "platform/console/console.h"

namespace veldor::console {

// What the grid tells its user function.
enum GridStatus {
  kGridIdle = 0,       // stable, nothing special: called once after each movement
  kGridHitTop = 1,     // a movement tried to pass the first row
  kGridHitBottom = 2,  // ... the last row
  kGridEmpty = 3,      // there is no row
  kGridException = 4,  // a key the grid does not handle (LastKey() tells which)
};
// What the user function answers.
enum GridAnswer {
  kGridEnd = 0,      // leave the grid
  kGridGoOn = 1,     // go on
  kGridRepaint = 2,  // the rows changed: read them again and repaint, then go on
};

// The grid's settings.
struct GridOptions {
  std::string head_sep = "\xCD\xD1\xCD";  // under the headings
  std::string col_sep = " \xB3 ";         // between columns
  int freeze = 0;
};

// Runs a browse of columns over source in the rectangle.  Movement keys are
// those of ApplyKey.  user(status, column) is called with status 0 to 3 when
// the grid is stable and no key is waiting, and with 4 for any other key;
// column is the current column (1-based).  Before each call the cursor stands
// on the current cell, so Row() is the current row's screen row.  Without a
// user function, Esc and Enter leave.  Bound keys run their action.
void Grid(Console& con, int top, int left, int bottom, int right, RowSource source, std::vector<BrowseColumn> columns,
          std::function<int(int status, int column)> user, GridOptions options = {});

}  // namespace veldor::console
