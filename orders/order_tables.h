#pragma once
// What the order screens share inside orders/: the order tables reached by
// name (toolkit/tables.h), the line record as the pricing sees it, and the
// routines the screens call on one another.

#include <string>
#include <string_view>

#include "orders/pricing.h"
#include "platform/store/workarea.h"
#include "session/session.h"
#include "toolkit/tables.h"

namespace veldor::orders {

// The table open under the alias BON (an order, an invoice or a credit
// note); StoreError naming BON when none is.
using toolkit::HeaderArea;
// Whether BON is a credit note's header (the alias lives in area 9).
bool IsCreditNote(Session& s);
// The amounts of the header BON stands on.
OrderTerms TermsOf(store::WorkArea& bon);

// A line record as the pricing sees it, and its prices written back.
PricedLine ReadLine(store::WorkArea& lines);
void WriteLine(store::WorkArea& lines, const PricedLine& line);
// A field's character value with its trailing blanks ("" for another type).
std::string TrimmedText(store::WorkArea& area, std::string_view field);

// The article entry of a line at (row, col), `initial` pre-filled, F5
// opening the article list (R_ART): the code, blank when none. The entry is
// at least `width` wide (the line's ARTICLE), so that the miscellaneous
// article can be typed where the article references are narrower.
std::string ArticleEntry(Session& s, int row, int col, const std::string& initial, int width);

// The entry picture of a numeric field of the open table: its own width and
// decimals, so that a typed value always fits the field.
std::string FieldPicture(const store::WorkArea& area, std::string_view field);
// The width of a field of the open table, 0 when it has none such.
int FieldWidth(const store::WorkArea& area, std::string_view field);

// Prices (prices.cpp), on the current record of the line work table.
// The unit price of the article STOCK stands on for CLIENT: the tariff,
// or the customer's promotion (announced by "PRIX PROMOTION").
Decimal ArticleUnitPrice(Session& s);

// The settlement after the grid (settlement.cpp): the amount to invoice
// agreed, and whether it blocks the order.
struct Settled {
  Decimal amount;
  bool blocked = false;
};
Settled SettleAmount(Session& s, store::WorkArea& lines);

}  // namespace veldor::orders
