/*
 * Decimal pricing of order lines, with no table or screen access. Lines are classed by the first
 * character of ARTICLE, and a line's net and real price come from its unit price, its two-digit
 * discount and its quantity. SpreadAmount scales the article lines so their sum matches the
 * order's amount net of VAT and of the exceptional discount REM_SUP. ComputeTotals, the discount
 * checks and the instalment check apply the same AfterDiscount factor and VAT rate.
 */
#include "orders/pricing.h"

#include "records/records.h"

namespace veldor::orders {
namespace {

const Decimal kHundred = Decimal::Whole(100);
const Decimal kOne = Decimal::Whole(1);

// An exceptional discount of 5 keeps 0.95 of the amount.
Decimal AfterDiscount(const Decimal& rem_sup) { return kOne - rem_sup / kHundred; }

Decimal SumOfPrices(const std::vector<PricedLine>& lines) {
  Decimal sum;
  for (const PricedLine& l : lines) sum += l.real_price;
  return sum;
}

}  // namespace

// An empty article is priced like an ordinary article.
LineKind KindOf(std::string_view article) {
  if (article.empty()) return LineKind::kArticle;
  switch (article[0]) {
    case '+': return LineKind::kAdd;
    case '-': return LineKind::kNoPrice;
    case '*': return LineKind::kText;
    default: return LineKind::kArticle;
  }
}

// Only article and "+" lines count; "-" and "*" lines do not.
bool CountsInTotals(std::string_view article) {
  const LineKind k = KindOf(article);
  return k != LineKind::kNoPrice && k != LineKind::kText;
}

// The rate is 20.6 % (206/1000), 0 for export. Callers pass !terms.vat here.
Decimal VatRate(bool export_order) { return export_order ? Decimal() : Decimal::Scaled(206, 3); }

// Leading blanks are skipped and digits are read up to the first non-digit: "99" gives 99, " 5x"
// gives 5, and a blank or non-numeric discount gives 0.
Decimal LineDiscount(std::string_view rem_line) {
  size_t i = rem_line.find_first_not_of(' ');
  int64_t n = 0;
  for (; i < rem_line.size() && rem_line[i] >= '0' && rem_line[i] <= '9'; ++i) n = n * 10 + (rem_line[i] - '0');
  return Decimal::Whole(n);
}

Decimal NetUnitPrice(const Decimal& pu, std::string_view rem_line) {
  return pu * (kHundred - LineDiscount(rem_line)) / kHundred;
}

// The net unit price is multiplied by the quantity and rounded to cents only at the end.
Decimal RealPrice(const Decimal& pu, std::string_view rem_line, const Decimal& quantity) {
  return (NetUnitPrice(pu, rem_line) * quantity).Round(2);
}

Decimal ShownUnitPrice(const Decimal& real_price, const Decimal& quantity) { return (real_price / quantity).Round(2); }

// Non-article lines lose their prices and take discount "00". For example, 200.00 of lines on an
// export order of 99.98 gives a ratio of (200 − 99.98)/200 = 0.5001. Each 100.00 line then becomes
// 49.99, and the sum matches. Any cent left over after that scaling goes onto the first article
// line with a positive price.
Spread SpreadAmount(std::vector<PricedLine> lines, const OrderTerms& terms) {
  Spread out;
  for (PricedLine& l : lines) {
    if (KindOf(l.article) == LineKind::kArticle) {
      l.real_price = RealPrice(l.pu, l.rem_line, l.quantity);
    } else {
      l = PricedLine{l.article, {}, {}, "00", {}};
    }
  }
  const Decimal keep = AfterDiscount(terms.rem_sup);
  const Decimal net_amount = (terms.montant * keep / (kOne + VatRate(!terms.vat))).Round(2);
  Decimal net_sum = SumOfPrices(lines) * keep;
  if (!(net_sum == net_amount)) {
    const Decimal ratio = (net_sum - net_amount) / net_sum;
    for (PricedLine& l : lines)
      if (KindOf(l.article) == LineKind::kArticle) l.real_price = (l.real_price * (kOne - ratio)).Round(2);
    net_sum = SumOfPrices(lines) * keep;
    if (!(net_sum == net_amount)) {
      out.difference = net_sum - net_amount;
      out.announced = out.difference.Abs() > Decimal::Scaled(5, 3);
      out.placed = false;
      for (PricedLine& l : lines) {
        if (KindOf(l.article) == LineKind::kArticle && l.real_price > Decimal()) {
          l.real_price = (l.real_price - out.difference).Round(2);
          out.placed = true;
          break;
        }
      }
    }
  }
  out.lines = std::move(lines);
  return out;
}

// The net total is the real prices after the exceptional discount. The tariff total is PU ×
// quantity, with no discount. Both are multiplied by the rate for the VAT figures.
Totals ComputeTotals(const std::vector<PricedLine>& lines, const OrderTerms& terms) {
  Totals t;
  for (const PricedLine& l : lines) {
    if (!CountsInTotals(l.article)) continue;
    t.net += l.real_price;
    t.tariff += l.pu * l.quantity;
  }
  t.net = t.net * AfterDiscount(terms.rem_sup);
  const Decimal rate = VatRate(!terms.vat);
  t.net_vat = t.net * rate;
  t.tariff_vat = t.tariff * rate;
  return t;
}

// With no amount set, the discount compares tariff and net without VAT. Otherwise it is taken
// against the amount after the exceptional discount.
Decimal ShownDiscount(const Totals& t, const OrderTerms& terms) {
  if (terms.montant.IsZero()) return (t.tariff - t.net) / t.tariff;
  return DiscountOf(t, terms.montant * AfterDiscount(terms.rem_sup));
}

Decimal ProposedAmount(const Totals& t, const OrderTerms& terms) {
  if (terms.montant.IsZero()) return t.NetTtc().Round(2);
  return records::AmountToInvoice(terms.montant, terms.rem_sup);
}

// A tariff with VAT of 241.20 against 120.00 gives (241.20 − 120)/241.20 ≈ 0.5025.
Decimal DiscountOf(const Totals& t, const Decimal& amount) { return (t.TariffTtc() - amount) / t.TariffTtc(); }

// The limit is strict: 0.5001 (50.01) blocks, and exactly 0.5 does not.
bool OverLimit(const Decimal& discount) { return discount * kHundred > Decimal::Whole(50); }

// This reverses the exceptional discount, so 95.00 settled at 5 % gives a MONTANT of 100.00.
Decimal MontantFor(const Decimal& settled, const Decimal& rem_sup) {
  return (settled / AfterDiscount(rem_sup)).Round(2);
}

// Zero instalments on a zero amount match. Otherwise the sum must be within 0.001 of the amount to
// invoice.
bool InstalmentsMatch(const Decimal& sum, const OrderTerms& terms) {
  if (sum.IsZero() && terms.montant.IsZero()) return true;
  const Decimal amount = records::AmountToInvoice(terms.montant, terms.rem_sup);
  return (amount - sum).Abs() <= Decimal::Scaled(1, 3);
}

}  // namespace veldor::orders
