// The risk marker of the customer screens. The record rules it stands on
// are tested in records/rules_test.cpp.

#include <gtest/gtest.h>

#include "customers/customers.h"
#include "customers/selection_fixture.h"
#include "platform/console/attr.h"

namespace veldor::customers {
namespace {

using testing::Customer;
using testing::Fixture;

TEST(RecordRules, RiskMarkerBlinksForARiskAndIsErasedWithout) {
  auto risky = Customer("C000000001", "DUPONT", "34000");
  risky["CLIRISQUE"] = Value::Str("A");
  Fixture f({risky, Customer("C000000002", "MARTIN", "34000")});
  f.s.con.SetColor("W/B");
  f.s.con.SetPos(3, 7);
  f.s.ws.Area("CLIENT")->Goto(1);
  CHK_RISK(f.s);
  EXPECT_EQ(f.At(22, 72, 6), "RISQ A");
  EXPECT_TRUE(f.s.con.screen().at(22, 72).attr & 0x80) << "blinking";
  EXPECT_EQ(f.s.con.Color().substr(0, 4), "W/B,");
  EXPECT_EQ(f.s.con.Row(), 3);
  EXPECT_EQ(f.s.con.Col(), 7);

  f.s.ws.Area("CLIENT")->Goto(2);
  CHK_RISK(f.s);
  EXPECT_EQ(f.At(22, 72, 6), "      ");
}

}  // namespace
}  // namespace veldor::customers
