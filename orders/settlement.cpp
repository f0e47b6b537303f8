// Leaving the line grid: the totals row and the settling of the amount to
// invoice against the 50 % limit.

#include <cstdlib>
#include <string>
#include <vector>

#include "orders/order_tables.h"
#include "orders/orders.h"
#include "platform/common/cp850.h"
#include "records/records.h"
#include "session/guards.h"
#include "toolkit/toolkit.h"

namespace veldor::orders {
namespace {

// Row and column of the totals line on the screen; the discount is written at the right end of
// that row, after the amounts.
constexpr int kTotalsRow = 20, kDiscountCol = 65;

// Collects the lines whose FACTURE equals the header's COMMANDE by scanning the whole lines area.
// It then goes back to the record it stood on, so the caller's position is kept.
std::vector<PricedLine> LinesOf(Session& s, store::WorkArea& lines) {
  const std::string order = HeaderArea(s).FieldGet("COMMANDE").str();
  std::vector<PricedLine> out;
  const int64_t at = lines.RecNo();
  for (lines.GoTop(); !lines.Eof(); lines.Skip())
    if (lines.FieldGet("FACTURE").str() == order) out.push_back(ReadLine(lines));
  lines.Goto(at);
  return out;
}

void ShowDiscount(Session& s, const Decimal& discount) {
  // The discount arrives as a fraction and is shown as a percent: 0.1 becomes 10.0.
  s.con.Say(kTotalsRow, kDiscountCol, "Remise :" + (discount * Decimal::Whole(100)).Format(5, 1) + "%");
}

}  // namespace

// Shows the totals row and proposes the amount to invoice. On an order whose status reads as 0, it
// makes the user confirm the proposal or type an amount until one is confirmed. The answer carries
// the amount and whether the 50 % limit blocks the order.
Settled SettleAmount(Session& s, store::WorkArea& lines) {
  store::WorkArea& bon = HeaderArea(s);
  const OrderTerms terms = TermsOf(bon);
  const Totals totals = ComputeTotals(LinesOf(s, lines), terms);
  OrderVars& vars = s.Vars<OrderVars>();

  s.con.SetCursor(true);
  s.con.Clear(kTotalsRow, 0, kTotalsRow, console::Screen::kCols - 1);
  if (terms.rem_sup > Decimal())
    toolkit::ALARM(s, "Remise exceptionnelle sur la commande = " + terms.rem_sup.Format(5, 2) + " %");
  std::string row = "TARIF TTC :" + totals.TariffTtc().Format(10, 2) + "  NET TTC :" + totals.NetTtc().Format(10, 2) +
                    "  NET HT :" + totals.net.Format(10, 2);
  s.con.Say(kTotalsRow, 1, row);
  ShowDiscount(s, ShownDiscount(totals, terms));

  Settled settled{ProposedAmount(totals, terms), false};
  const Value status = bon.FieldGet("C_STATUS");
  // atoi reads blank or non-numeric status text as 0 too, so such an order counts as fresh.
  const bool fresh = status.is_str() && std::atoi(status.str().c_str()) == 0;
  // Past the limit the proposal is not offered for confirmation: the typed entry starts at once.
  if (fresh && (OverLimit(DiscountOf(totals, settled.amount)) ||
                !toolkit::CONFIRM(s, 21, {}, "N",
                                  std::string("Montant TTC à facturer ? "_cp850) + settled.amount.Format(11, 2)))) {
    const EscapeGuard no_escape(s, false);
    for (;;) {
      // Reset on each pass so that only the amount finally confirmed decides the block.
      settled.blocked = false;
      s.con.Clear(22, 65, 23, 79);
      Value typed = Value::Num(settled.amount.ToDouble(2), 2);
      s.con.Say(21, 10, std::string("Tapez le montant à facturer :"_cp850));
      s.GetList.AddVar(21, 40, typed, "99999999.99").Valid([&] {
        const Decimal amount = Decimal::FromStored(typed.num(), 2);
        // MONTANT is stored grossed up by the exceptional discount, so that figure must fit the
        // field: 170.00 at 10 % gives 188.89.
        if (records::FitsField(bon, "MONTANT", MontantFor(amount, terms.rem_sup))) return true;
        toolkit::ALARM(s, "MONTANT TROP GRAND");
        return false;
      });
      s.GetList.Read();
      settled.amount = Decimal::FromStored(typed.num(), 2);
      const Decimal discount = DiscountOf(totals, settled.amount);
      ShowDiscount(s, discount);
      // A credit note is never blocked, whatever discount it shows.
      if (!IsCreditNote(s) && OverLimit(discount)) {
        toolkit::ALARM(s, "REMISE EN DEPASSEMENT");
        settled.blocked = true;
      }
      Value answer = Value::Str("N");
      s.con.Say(22, 10, "Confirmation ? (O/N)? ");
      s.GetList.AddVar(22, 32, answer, "!");
      s.GetList.Read();
      // Only "O" leaves the loop; any other answer clears rows 21 to 23 and asks for the amount
      // again.
      if (answer.str() == "O") {
        if (settled.blocked) {
          toolkit::ALARM(s, "LA COMMANDE SERA BLOQUEE");
          vars.Changed = Value::Bool(true);
        }
        break;
      }
      s.con.Clear(21, 0, 23, console::Screen::kCols - 1);
    }
  }
  // Held against the amount to invoice as the header gives it, unrounded: an
  // order with an exceptional discount whose amount falls between two cents
  // is saved again at its settled amount.
  const Decimal before = terms.montant * (Decimal::Whole(1) - terms.rem_sup / Decimal::Whole(100));
  if (!(settled.amount == before)) vars.Changed = Value::Bool(true);
  return settled;
}

}  // namespace veldor::orders
