/*
 * Runs a browse in the rectangle as a loop: the browse settles until a key arrives, the user
 * function hears the current state once, then a key either moves the browse through ApplyKey or
 * goes to the user function as an exception. The told flag keeps each state from being reported
 * twice, and a handled movement clears it so the new state is reported.
 */
#include "platform/console/grid.h"

namespace veldor::console {

void Grid(Console& con, int top, int left, int bottom, int right, RowSource source, std::vector<BrowseColumn> columns,
          std::function<int(int, int)> user, GridOptions options) {
  Browse b(con, top, left, bottom, right, std::move(source));
  b.set_head_sep(options.head_sep);
  b.set_col_sep(options.col_sep);
  for (BrowseColumn& c : columns) b.AddColumn(std::move(c));
  b.set_freeze(options.freeze);
  bool told = false;  // the user function heard about the present state
  auto ask = [&](int status) {
    con.SetPos(b.CellRow(), b.CellCol());
    const int answer = user(status, b.col_pos());
    if (answer == kGridRepaint) b.RefreshAll();
    return answer != kGridEnd;
  };
  for (;;) {
    const bool stable = b.StabilizeUntilKey();
    if (!told && user) {
      const int status = b.is_empty()     ? kGridEmpty
                         : b.hit_top()    ? kGridHitTop
                         : b.hit_bottom() ? kGridHitBottom
                                          : kGridIdle;
      // The idle call waits until no key is pending; the others are always made.
      if (status != kGridIdle || stable) {
        b.ForceStable();
        told = true;
        if (!ask(status)) return;
        // A repaint leaves the browse unsettled, so it settles again before any key is read.
        if (!b.stable()) continue;
      }
    }
    const int k = con.WaitKey(0);
    if (ApplyKey(b, k)) {
      told = false;
      continue;
    }
    if (!user) {
      if (k == key::kEsc || k == key::kEnter) return;
      continue;
    }
    b.ForceStable();
    if (!ask(kGridException)) return;
    told = true;
  }
}

}  // namespace veldor::console
