#pragma once
// The find-browse: a modal, searchable, re-sortable list over a work area.

#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"
#include "platform/printer/printer.h"
#include "platform/store/workspace.h"

namespace veldor::printer {

// One column of a find-browse.
struct FindColumn {
  std::string value;             // expression over the current work area ("STOCK->STLIB")
  std::string heading;           // code page 850
  int width = 10;                // characters shown (at least the heading's width)
  std::string index_tag;         // the index that sorts on this column; "" = none
  std::string sort_description;  // what that sort is called ("Référence")
};

// The frame of a find-browse in characters, kept within the screen.
struct FindBrowseSize {
  int width = 80;
  int height = 20;
};

// The words of the list's footer, code page 850 (plain English by default).
struct FindBrowseTexts {
  std::string order = "Order: ";
  std::string search = "Search: ";
  std::string switch_hint = "Tab: other order";
};

struct FindBrowseOptions {
  // The order the list opens in: the index tag of one of the columns; empty
  // = the area's controlling order when a column sorts on it, else the first
  // column that has an index tag (record order when none has).
  std::string order_tag;
  // A colour string for the list (standard = rows, enhanced = the bar);
  // empty = the colours in force. Restored on leaving.
  std::string colors;
  FindBrowseTexts texts;
};

// Shows the records of the current work area in a frame centred on the
// screen: the title on the top border, the column headings, one record a
// row, and a footer with the order, the text searched so far and the key
// that switches the order. The list opens on the first record of its order.
// A column's index tag names one of the area's open orders (its index file
// without extension, any case); a tag the area has not opened sorts nothing.
//
// Keys: Up, Down, Page Up, Page Down, Home / Ctrl-Page Up, End / Ctrl-Page
// Down move the bar; a character extends the search text and moves the bar
// to the first record whose key begins with it (a seek in the index; in
// record order the first column's text, leading blanks ignored), as typed
// or in capitals, or sounds a tone and is dropped when none does;
// Backspace shortens it; Tab switches to the next column's index; a right
// click on a heading whose column has an index switches to that index (a
// tone otherwise), keeping the bar on the same record; a left click on a row
// moves the bar there. Enter chooses; Esc leaves. Bound keys run their
// action.
//
// Returns true when a record was chosen with Enter; false on Esc (the
// console's LastKey() then is Esc) or Enter on an empty list. Either way the
// area is left on the record under the bar (at end of file when the list is
// empty) in the controlling order it had on entry, and the screen, colours
// and cursor are restored. Throws ExprError
// when a column's expression does not compile and StoreError when no table
// is open or an index file is damaged.
//
// The list reads the records of its window, and a few pages beyond, by key
// from the index (in record order without one) as it opens, moves, seeks
// and changes its order, never the whole order.
bool DC_FINDBROWSE(console::Console& con, store::Workspace& ws, const std::vector<FindColumn>& columns,
                   FindBrowseSize size, std::string_view title, const FindBrowseOptions& options = {});

// Installs the header-sort setting of the find-browse and returns the one it
// replaces. The setting is kept for the caller as given: the list always lets
// a heading with an index re-sort it.
std::vector<int> DC_FINDBROWSESORT(Printer& printer, std::vector<int> setting);

}  // namespace veldor::printer
