#pragma once
// The arithmetic of an order as pure functions over exact decimals: the
// net unit price and real price of a line, the spreading of the amount to
// invoice over the lines, the totals and the overall discount of the
// settlement, and the check of the instalments. The screens and the save
// read the tables, call these, and write back what they answer.

#include <string>
#include <string_view>
#include <vector>

#include "records/money.h"

namespace veldor::orders {

using records::Decimal;

// What the first character of a line's ARTICLE makes of it.
enum class LineKind {
  kAdd,      // "+": the trailing line on which articles are added
  kNoPrice,  // "-": a line without price or quantity, never edited in the grid
  kText,     // "*": only its label
  kArticle,  // anything else: priced
};
LineKind KindOf(std::string_view article);
// Whether the line counts in the totals (neither "-" nor "*").
bool CountsInTotals(std::string_view article);

// The VAT rate of an order: 0.206, or 0 for an export order.
Decimal VatRate(bool export_order);

// The line discount REM_LINE as a number: its leading digits, 0 when none.
Decimal LineDiscount(std::string_view rem_line);
// The net unit price: PU less the line discount, not rounded.
Decimal NetUnitPrice(const Decimal& pu, std::string_view rem_line);
// The real price of a line, net unit price times quantity, as stored: to
// the cent, half away from zero.
Decimal RealPrice(const Decimal& pu, std::string_view rem_line, const Decimal& quantity);
// The net unit price a line shows: its real price over its quantity to
// the cent (0 for a zero quantity).
Decimal ShownUnitPrice(const Decimal& real_price, const Decimal& quantity);

// One line as the pricing sees it.
struct PricedLine {
  std::string article;
  Decimal pu, quantity;
  std::string rem_line;
  Decimal real_price;  // PRIXREEL
};

// The header values the amounts depend on.
struct OrderTerms {
  Decimal montant;  // MONTANT
  Decimal rem_sup;  // REM_SUP, percent
  bool vat = true;  // EXPORT not 0
};

// What spreading the amount over the lines gives.
struct Spread {
  std::vector<PricedLine> lines;  // special lines zeroed, article prices spread
  Decimal difference;             // what the last correction took off a line (0: none needed)
  bool announced = false;         // the difference was above the 0.005 tolerance
  bool placed = true;             // a line with a positive price took the difference
};

// Spreads the amount to invoice of `terms` over the real prices of the
// lines so that, after the exceptional discount, they add up to it without
// VAT. Special lines end with zero price, quantity and discount. A rounding
// difference left after the proportional spread is taken off the first
// article line with a positive price; with none it stays unplaced.
Spread SpreadAmount(std::vector<PricedLine> lines, const OrderTerms& terms);

// The totals row of the settlement.
struct Totals {
  Decimal net;         // sum of the real prices after the exceptional discount
  Decimal tariff;      // sum of PU x quantity
  Decimal net_vat;     // VAT on net (0 for export)
  Decimal tariff_vat;  // VAT on tariff
  Decimal TariffTtc() const { return tariff + tariff_vat; }
  Decimal NetTtc() const { return net + net_vat; }
};
Totals ComputeTotals(const std::vector<PricedLine>& lines, const OrderTerms& terms);

// The discount the totals row shows, as a fraction: on the tariff without
// VAT while the order has no amount, else what its amount to invoice gives
// away of the tariff with VAT.
Decimal ShownDiscount(const Totals& t, const OrderTerms& terms);
// The amount to invoice proposed: the net with VAT while the order has no
// amount, else its amount less the exceptional discount; to the cent.
Decimal ProposedAmount(const Totals& t, const OrderTerms& terms);
// The fraction of the tariff with VAT that `amount` gives away.
Decimal DiscountOf(const Totals& t, const Decimal& amount);
// Whether a discount (a fraction) passes the 50 % limit that blocks an
// order: 50 % does not, 50.01 % does.
bool OverLimit(const Decimal& discount);
// MONTANT of an order whose amount to invoice was settled at `settled`.
Decimal MontantFor(const Decimal& settled, const Decimal& rem_sup);

// Whether the instalments add up: a zero sum of a zero amount does, else
// the amount to invoice may differ from their sum by 0.001 at most.
bool InstalmentsMatch(const Decimal& sum, const OrderTerms& terms);

}  // namespace veldor::orders
