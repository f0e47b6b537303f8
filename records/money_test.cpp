#include "records/money.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/money_test_support.h"

namespace veldor::records {
namespace {

using records::testing::Cents;
using records::testing::D;

TEST(Money, RoundsTheDecimalValueHalfAwayFromZero) {
  // Each of these is a tie in decimal that the nearest double puts below it.
  struct Case {
    const char* value;
    const char* expected;
  };
  for (const Case& c : std::vector<Case>{{"1.005", "1.01"},
                                         {"2.675", "2.68"},
                                         {"1.015", "1.02"},
                                         {"-1.005", "-1.01"},
                                         {"0.125", "0.13"},
                                         {"1.0049", "1.00"}}) {
    EXPECT_EQ(Cents(D(c.value)), c.expected) << c.value;
  }
  EXPECT_EQ(Decimal::FromStored(2.675, 3).Format(6, 2), "  2.68");
  EXPECT_EQ(D("1") / Decimal(), Decimal());
}

TEST(Money, ProductsAreExactUntilTheyAreRounded) {
  // 12.50 x 1.206 is 15.075 exactly; in doubles the product falls below
  // the tie and an accountant's cent is lost.
  struct Case {
    const char* a;
    const char* b;
    const char* expected;
  };
  for (const Case& c : std::vector<Case>{{"12.50", "1.206", "15.08"},
                                         {"0.1", "3", "0.30"},
                                         {"-12.50", "1.206", "-15.08"},
                                         {"100", "0.333", "33.30"}}) {
    EXPECT_EQ(Cents(D(c.a) * D(c.b)), c.expected) << c.a << " x " << c.b;
  }
  EXPECT_EQ((D("1") / D("3")).Units(2), 33);
  EXPECT_EQ(D("1.235").Units(2), 124);
}

TEST(Money, WidthOfAFieldCountsTheRoundedValue) {
  struct Case {
    const char* value;
    int width, decimals;
    bool fits;
  };
  for (const Case& c : std::vector<Case>{{"99999.994", 8, 2, true},   // rounds to 99999.99
                                         {"99999.995", 8, 2, false},  // rounds to 100000.00
                                         {"-9999.99", 8, 2, true},    // the sign takes a column
                                         {"-99999.99", 8, 2, false},
                                         {"0.5", 1, 0, true}}) {  // rounds to 1
    EXPECT_EQ(D(c.value).Fits(c.width, c.decimals), c.fits) << c.value;
  }
  EXPECT_EQ(D("123456.785").Format(6, 2), "******");
}

}  // namespace
}  // namespace veldor::records
