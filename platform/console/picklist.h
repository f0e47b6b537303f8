#pragma once
// The scrolling pick list: a column of items in a rectangle, one highlighted.

#include <string>
#include <vector>

#include "platform/console/console.h"

namespace veldor::console {

// Shows items in the rectangle (one a row, cut or blank-padded to its width;
// the highlighted one enhanced, items that cannot be chosen in the
// unselected colour, the others standard) and lets the user choose:
// Up/Down move to the next item that can be chosen, scrolling the list when
// the bar reaches an edge; Page Up/Down move a rectangle's height;
// Home/Ctrl-Page Up and End/Ctrl-Page Down go to the first and last item
// that can be chosen; a character moves the bar to the next such item whose
// first non-blank character it is (either case, searching round from the
// bar).  Enter chooses; Esc leaves.  Bound keys run their action.
// selectable: one flag per item (missing flags count as true).
// initial: the item highlighted first (1-based; another is taken when it
// cannot be chosen).
// Returns the chosen item (1-based), or 0 on Esc or when no item can be
// chosen.  The list stays drawn.
int PickList(Console& con, int top, int left, int bottom, int right, const std::vector<std::string>& items,
             const std::vector<bool>& selectable = {}, int initial = 1);

}  // namespace veldor::console
