#include "orders/pricing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/money_test_support.h"

namespace veldor::orders {
namespace {

using records::testing::Cents;
using records::testing::D;

PricedLine Article(const std::string& pu, const std::string& qty, const std::string& rem = "00") {
  return {"A1", D(pu), D(qty), rem, RealPrice(D(pu), rem, D(qty))};
}

TEST(Pricing, RealPriceOfALineIsTheAccountantsCent) {
  // Net unit prices that fall on a half cent: binary arithmetic rounds
  // 1.005, 2.675 and 3.045 down.
  struct Case {
    const char* pu;
    const char* rem;
    const char* qty;
    const char* expected;
  };
  for (const Case& c : std::vector<Case>{{"2.01", "50", "1", "1.01"},
                                         {"5.35", "50", "1", "2.68"},
                                         {"2.03", "50", "3", "3.05"},
                                         {"19.99", "00", "3", "59.97"},
                                         {"10.00", "30", "0", "0.00"},
                                         {"10.00", "  ", "2", "20.00"}}) {
    EXPECT_EQ(Cents(RealPrice(D(c.pu), c.rem, D(c.qty))), c.expected) << c.pu << " " << c.rem << " " << c.qty;
  }
  EXPECT_EQ(Cents(ShownUnitPrice(D("3.05"), D("3"))), "1.02");
  EXPECT_EQ(Cents(ShownUnitPrice(D("3.05"), Decimal())), "0.00");
}

TEST(Pricing, SpreadsTheAmountOverTheLines) {
  // 100.00 and 50.00 with 170.00 to invoice including VAT.
  Spread s = SpreadAmount({Article("100", "1"), Article("50", "1")}, {D("170"), Decimal(), true});
  ASSERT_EQ(s.lines.size(), 2u);
  EXPECT_EQ(Cents(s.lines[0].real_price), "93.97");
  EXPECT_EQ(Cents(s.lines[1].real_price), "46.99");
  EXPECT_TRUE(s.difference.IsZero());

  // Export: the lines add up to the amount itself.
  s = SpreadAmount({Article("100", "1"), Article("50", "1")}, {D("120"), Decimal(), false});
  EXPECT_EQ(Cents(s.lines[0].real_price + s.lines[1].real_price), "120.00");

  // 10 % exceptional discount and the amount equal to the lines after it:
  // compared after the discount, nothing moves.
  s = SpreadAmount({Article("100", "1"), Article("50", "1")}, {D("180.90"), D("10"), true});
  EXPECT_EQ(Cents(s.lines[0].real_price), "100.00");
  EXPECT_EQ(Cents(s.lines[1].real_price), "50.00");

  // Special lines end at zero whatever they held.
  PricedLine text{"*NOTE", D("5"), D("2"), "10", D("9")};
  s = SpreadAmount({text, Article("10", "1"), {"+", D("1"), D("1"), "05", D("1")}}, {D("12.06"), Decimal(), true});
  EXPECT_TRUE(s.lines[0].real_price.IsZero());
  EXPECT_TRUE(s.lines[0].pu.IsZero() && s.lines[0].quantity.IsZero());
  EXPECT_EQ(s.lines[0].rem_line, "00");
  EXPECT_TRUE(s.lines[2].real_price.IsZero());
  EXPECT_EQ(Cents(s.lines[1].real_price), "10.00");
}

TEST(Pricing, TheRoundingDifferenceGoesToTheFirstArticleLine) {
  // Halving 2.01 gives 1.005 twice: the accountant's 1.01 + 1.01 is one
  // cent over, announced, and taken off the first line.
  Spread s = SpreadAmount({Article("2.01", "1"), Article("2.01", "1")}, {D("2.01"), Decimal(), false});
  EXPECT_EQ(Cents(s.lines[0].real_price), "1.00");
  EXPECT_EQ(Cents(s.lines[1].real_price), "1.01");
  EXPECT_EQ(Cents(s.difference), "0.01");
  EXPECT_TRUE(s.announced);

  // A difference of exactly 0.005 is corrected silently.
  s = SpreadAmount({Article("1.00", "1"), Article("1.13", "1")}, {D("1.74"), D("10"), false});
  EXPECT_EQ(s.difference, D("0.005"));
  EXPECT_FALSE(s.announced);

  // A special first line never takes the difference; a line with a zero
  // price neither.
  s = SpreadAmount({{"*T", {}, {}, "00", {}}, Article("0", "1"), Article("2.01", "1"), Article("2.01", "1")},
                   {D("2.01"), Decimal(), false});
  EXPECT_TRUE(s.lines[0].real_price.IsZero());
  EXPECT_TRUE(s.lines[1].real_price.IsZero());
  EXPECT_EQ(Cents(s.lines[2].real_price), "1.00");

  // No line to absorb it: the whole net amount is announced, unplaced.
  s = SpreadAmount({{"*T", {}, {}, "00", {}}}, {D("12.06"), Decimal(), true});
  EXPECT_EQ(Cents(s.difference), "-10.00");
  EXPECT_TRUE(s.announced);
  EXPECT_FALSE(s.placed);
}

TEST(Settlement, TotalsAndTheProposedAmount) {
  const std::vector<PricedLine> lines = {Article("10", "1"),
                                         Article("2.50", "1"),
                                         {"-X", D("99"), D("1"), "00", D("99")},
                                         {"*T", D("7"), D("1"), "00", D("7")}};
  const Totals t = ComputeTotals(lines, {Decimal(), Decimal(), true});
  EXPECT_EQ(Cents(t.net), "12.50");
  EXPECT_EQ(Cents(t.TariffTtc()), "15.08");
  // 12.50 x 1.206 = 15.075: binary floating point proposes 15.07.
  EXPECT_EQ(Cents(ProposedAmount(t, {Decimal(), Decimal(), true})), "15.08");
  EXPECT_EQ(Cents(ProposedAmount(t, {D("100"), D("10"), true})), "90.00");
  EXPECT_EQ(Cents(ProposedAmount(ComputeTotals({Article("7.50", "1")}, {}), {})), "9.05");
  // No counted line: nothing to give away, nothing proposed.
  const Totals none = ComputeTotals({}, {});
  EXPECT_TRUE(ShownDiscount(none, {}).IsZero());
  EXPECT_TRUE(ProposedAmount(none, {}).IsZero());
}

TEST(Settlement, FiftyPercentDoesNotBlockFiftyPointZeroOneDoes) {
  const Totals t = ComputeTotals({Article("100", "1")}, {Decimal(), Decimal(), false});
  EXPECT_FALSE(OverLimit(DiscountOf(t, D("50.00"))));
  EXPECT_TRUE(OverLimit(DiscountOf(t, D("49.99"))));
  const Totals vat = ComputeTotals({Article("100", "1")}, {});
  EXPECT_FALSE(OverLimit(DiscountOf(vat, D("60.30"))));
  EXPECT_TRUE(OverLimit(DiscountOf(vat, D("60.29"))));
  EXPECT_EQ(Cents(MontantFor(D("170.00"), D("10"))), "188.89");
  EXPECT_EQ(Cents(MontantFor(D("90.45"), D("10"))), "100.50");
}

TEST(Settlement, InstalmentsMustAddUpToTheCent) {
  const OrderTerms terms{D("1000"), D("10"), true};
  EXPECT_TRUE(InstalmentsMatch(D("900"), terms));
  EXPECT_TRUE(InstalmentsMatch(D("900.001"), terms));
  EXPECT_FALSE(InstalmentsMatch(D("900.01"), terms));
  EXPECT_TRUE(InstalmentsMatch(Decimal(), {}));
  EXPECT_FALSE(InstalmentsMatch(Decimal(), terms));
}

}  // namespace
}  // namespace veldor::orders
