// The equipment park screen and its range labels.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "customers/customers.h"
#include "customers/menu_fixture.h"
#include "platform/common/cp850.h"

namespace veldor::customers {
namespace {

using testing::MenuFixture;

// SET_FAM_ARR appends to the vector it is given rather than replacing it, so "DEJA LA" stays first
// and the eight labels follow it.
TEST(ParkLabels, EightLabelsOfTenCharactersAppended) {
  std::vector<std::string> mix = {"DEJA LA"};
  EXPECT_TRUE(SET_FAM_ARR(mix));
  ASSERT_EQ(mix.size(), 9u);
  EXPECT_EQ(mix[0], "DEJA LA");
  std::set<std::string> distinct;
  for (size_t i = 1; i < mix.size(); ++i) {
    EXPECT_EQ(mix[i].size(), 10u) << mix[i];
    EXPECT_NE(mix[i][0], ' ') << "label " << i;
    distinct.insert(mix[i]);
  }
  EXPECT_EQ(distinct.size(), 8u);
}

// With Esc as the only key, the window is drawn once and left at once, so there is exactly one
// frame and no change to store.
TEST(ParkScreen, LayoutThenEscLeavesRecordAndScreenAsTheyWere) {
  MenuFixture f({"C340010001"});
  store::WorkArea& c = f.Customer(1);
  c.FieldPut("Q_3", Value::Num(5));
  c.FieldPut("QL_2", Value::Str("MARQUE X"));
  c.FieldPut("QC_2", Value::Num(2));
  f.s.con.Say(10, 6, "SOUS LA FENETRE");
  const std::string colour = f.s.con.Color();
  f.Keys("{Esc}");

  CLIPARC(f.s);

  ASSERT_EQ(f.device->frames.size(), 1u);
  const auto& shown = f.device->frames[0];
  auto at = [&](int row, int col, size_t len) { return shown[size_t(row)].substr(size_t(col), len); };
  EXPECT_EQ(at(4, 36, 8), "MATERIEL");
  EXPECT_EQ(at(23, 32, 17), "Esc pour terminer");
  EXPECT_EQ(at(24, 36, 7), "F1-HELP");  // the whole part of 40 - 7 / 2
  EXPECT_EQ(at(8, 4, 31), std::string("MATERIEL SOLVEK        Quantité"_cp850));
  EXPECT_EQ(at(8, 40, 31), std::string("EQUIVALENT CONCURRENT  Quantité"_cp850));
  EXPECT_EQ(at(9, 27, 5), "Euros");
  std::vector<std::string> labels;
  SET_FAM_ARR(labels);
  for (int n = 1; n <= 8; ++n) EXPECT_EQ(at(9 + n, 6, 10), labels[size_t(n - 1)]) << "range " << n;
  // Each quantity at the width of its field, nothing of a wider first
  // drawing left beside it.
  EXPECT_EQ(at(12, 27, 10), "   5      ");
  // Range n sits on row 9 + n: QL_2 and QC_2 show on row 11, and Q_3 on row 12.
  EXPECT_EQ(at(11, 45, 8), "MARQUE X");
  EXPECT_EQ(at(11, 63, 10), "   2      ");
  // Columns 36 and 72 are the tenth positions of the own and competitor quantity entries (27 to
  // 36, 63 to 72), checked on all eight range rows.
  for (int row = 10; row <= 17; ++row) {
    EXPECT_EQ(at(row, 36, 1), " ") << row;
    EXPECT_EQ(at(row, 72, 1), " ") << row;
  }

  EXPECT_EQ(f.At(10, 6, 15), "SOUS LA FENETRE");
  EXPECT_EQ(f.s.con.Color(), colour);
  c.Unlock();
  // No entry changed, so the customer is not marked for head office and its status stays blank.
  EXPECT_EQ(f.Stored(1, "CLISTATUS"), " ");
}

// The entry index decides the field. Indexes 0 to 7 are Q_1 to Q_8, and index 8 + 2(n-1) is QL_n,
// with QC_n one after it. So {Down 9} reaches QC_1 and {Down 22} reaches QL_8.
TEST(ParkScreen, AnyChangeIsStoredAndMarksTheCustomer) {
  struct Case {
    const char* keys;
    const char* field;
    std::string stored;
    const char* status;
  };
  // Entries are read own figures first, then label and quantity per range.
  const std::vector<Case> cases = {
      {"{Down 2}12{Enter}{Esc}", "Q_3", "12", "1"},
      {"{Down 9}7{Enter}{Esc}", "QC_1", "7", "1"},  // one competitor quantity
      {"{Down 22}AUTRE{Enter}{Esc}", "QL_8", "AUTRE          ", "1"},
      {"{Down 23}3{Enter}", "QC_8", "3", "1"},  // Enter on the last entry ends it
      {"{Enter 24}", "Q_1", "0", " "},          // walked through, nothing typed
      {"{Down 9}7{Esc}", "QC_1", "0", " "},     // Esc drops the entry being typed
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.keys);
    MenuFixture f({"C340010001"});
    store::WorkArea& c = f.Customer(1);
    f.Keys(k.keys);
    CLIPARC(f.s);
    // Every key was consumed, so the screen ended where each case expects it to.
    EXPECT_EQ(f.device->pending(), 0u);
    c.Unlock();
    EXPECT_EQ(f.Stored(1, k.field), k.stored);
    EXPECT_EQ(f.Stored(1, "CLISTATUS"), k.status);
  }
}

// The fixture's table lacks range 8's three fields, so those entries edit variables that live only
// as long as the screen.
TEST(ParkScreen, RangeFieldsMissingFromTheTableAreEditedButNotKept) {
  MenuFixture f({"C340010001"}, {"Q_8", "QL_8", "QC_8"});
  store::WorkArea& c = f.Customer(1);
  f.Keys("{Down 7}9{Enter}{Down 14}ZZ{Enter}4{Enter}");

  CLIPARC(f.s);

  ASSERT_FALSE(f.device->frames.empty());
  EXPECT_EQ(f.device->frames.back()[17].substr(27, 4), "   9") << "typed into the stand-in";
  EXPECT_EQ(f.device->frames.back()[17].substr(45, 2), "ZZ");
  c.Unlock();
  EXPECT_EQ(f.Stored(1, "CLISTATUS"), "1");
  EXPECT_EQ(f.Stored(1, "QC_7"), "0");
}

}  // namespace
}  // namespace veldor::customers
