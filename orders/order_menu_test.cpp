// An existing order through its menu: the lines changed in place, the
// settlement and its blocking, the save or its abandon, the form's
// instalments, the deletion.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "orders/order_fixture.h"
#include "orders/orders.h"

namespace veldor::orders {
namespace {

using testing::HeaderRow;
using testing::LineRow;
using testing::OrderFixture;

constexpr const char* kLines = "{Down 2}{Enter}";
constexpr const char* kDelete = "{Down 3}{Enter}";

// Order C00001 of 15/03/2024: PERCEUSE x1 at 100.00 and SCIE x2 at 50.00,
// 241.20 with VAT.
OrderFixture TwoLines(std::string status = "00", Date date = {}, std::string grouped = "G", int vat = 1,
                      double montant = 241.20) {
  return OrderFixture(" ", {{"C00001", status, date, montant, 0, vat, grouped}},
                      {{"C00001", " 1", "A00001", "PERCEUSE", 1, 100, 100, 0},
                       {"C00001", " 2", "A00002", "SCIE", 2, 50, 100, 0},
                       {"C00001", "99", "+", "", 0, 0, 0, 0}});
}

struct Stored {
  std::string line, article;
  double quantity, real, report;
  bool deleted;
};

std::vector<Stored> Lines(OrderFixture& f) {
  std::vector<Stored> out;
  f.Read("FACTA", [&](store::WorkArea& t) {
    out.push_back({t.FieldGet("LIGNE").str(), OrderFixture::Str(t, "ARTICLE"), t.FieldGet("QUANTITE").num(),
                   t.FieldGet("PRIXREEL").num(), t.FieldGet("REPORT").num(), t.Deleted()});
  });
  return out;
}

std::string Header(OrderFixture& f, std::string_view field) {
  std::string v;
  f.Read("COM", [&](store::WorkArea& t) {
    const Value x = t.FieldGet(field);
    v = x.is_str() ? x.str() : x.is_num() ? records::Decimal::FromStored(x.num(), 2).Format(20, 2) : "";
    if (t.Deleted()) v += " deleted";
  });
  return v.substr(v.find_first_not_of(' '));
}

double Balance(OrderFixture& f) {
  f.s.ws.Area(1)->Commit();
  double v = 0;
  f.Read("CLIENT", [&](store::WorkArea& t) { v = t.FieldGet("CLISOLDE").num(); });
  return v;
}

TEST(OrderMenu, DeletionOnlyAtStatusNineWithTheMonthRule) {
  struct Case {
    const char* status;
    Date date;
    bool deleted;       // the order goes
    bool lines_marked;  // its lines are marked deleted too
  };
  for (const Case& c : std::vector<Case>{{"00", Date::FromYmd(2024, 3, 1), false, false},
                                         {"09", Date::FromYmd(2023, 3, 10), true, true},
                                         {"09", Date::FromYmd(2024, 2, 10), true, false}}) {
    SCOPED_TRACE(std::string(c.status) + " " + c.date.Dtos());
    OrderFixture f = TwoLines(c.status, c.date);
    f.OpenOrders("C00001");
    const std::string before = test::SessionState(f.s);
    f.Keys(std::string(kDelete) + (c.deleted ? "O" : "{Esc}{Enter}"));
    COMMMENU(f.s);
    EXPECT_EQ(f.device->ShowedAnywhere("COMMANDE DEJA ENVOYEE A TALBRUNE - ANNULATION INTERDIT"), !c.deleted);
    EXPECT_EQ(test::SessionState(f.s), before);
    const std::vector<Stored> lines = Lines(f);
    ASSERT_EQ(lines.size(), 3u);
    if (!c.deleted) {
      EXPECT_EQ(Header(f, "C_STATUS"), "00");
      EXPECT_DOUBLE_EQ(lines[0].report, 0);
      EXPECT_DOUBLE_EQ(Balance(f), 1000);
      EXPECT_EQ(f.s.con.TypeaheadSize(), 0u);
      continue;
    }
    EXPECT_EQ(Header(f, "C_STATUS"), "09 deleted");
    for (const Stored& l : lines) {
      EXPECT_EQ(l.deleted, c.lines_marked) << l.line;
      EXPECT_DOUBLE_EQ(l.report, l.article == "+" ? 0 : 99) << l.line;
    }
    EXPECT_DOUBLE_EQ(Balance(f), 1000 - 241.20);
    // Two Esc close the order zoom and the list behind the menu.
    EXPECT_EQ(f.s.con.TypeaheadSize(), 2u);
  }
}

TEST(OrderMenu, CellsInPlaceTakeAZeroQuantityAndEscAbandonsACell) {
  OrderFixture f = TwoLines();
  f.OpenOrders("C00001");
  // Quantity 0 on line 1; a computed cell of line 2 only sounds; the
  // amount kept; Esc in the save menu saves; the form passes as a grouped
  // settlement.
  f.Keys(std::string(kLines) + "{Right 2}{Enter}0{Enter}{Down}{Right 5}X{Esc}");
  f.Keys("O{Esc}{PgDn}{Esc}{Enter}");
  const size_t tones = f.device->tones().size();
  COMMMENU(f.s);

  EXPECT_GT(f.device->tones().size(), tones);
  const std::vector<Stored> lines = Lines(f);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_DOUBLE_EQ(lines[0].quantity, 0);
  EXPECT_DOUBLE_EQ(lines[0].real, 0);
  EXPECT_DOUBLE_EQ(lines[1].quantity, 2);
  // 241.20 with VAT is 200.00 without, all on the one line left.
  EXPECT_DOUBLE_EQ(lines[1].real, 200);
  EXPECT_EQ(Header(f, "MONTANT"), "241.20");
  EXPECT_TRUE(
      f.device->ShowedAnywhere("Total des ech\x82"
                               "ances =       0.00 TTC =     241.20"));
  EXPECT_FALSE(std::filesystem::exists(f.Local("TEMPLN.DBF")));
}

// A negative unit price is refused with its reason, as line entry refuses
// it; a line discount in place may take any two digits (the 50 % rule
// guards the order's total).
TEST(OrderMenu, CellsInPlaceRefuseANegativePriceAndTakeA99Discount) {
  OrderFixture f = TwoLines();
  f.OpenOrders("C00001");
  // The discount's two digits fill its cell, which ends it.
  f.Keys(std::string(kLines) + "{Right 3}{Enter}-603{Enter}{Esc}{Esc}{Down}{Right}{Enter}99");
  f.Keys("{Esc}O{Esc}{PgDn}{Esc}{Enter}");
  COMMMENU(f.s);
  EXPECT_TRUE(f.device->ShowedAnywhere("PRIX NEGATIF INTERDIT"));
  std::vector<std::pair<double, std::string>> stored;
  f.Read("FACTA",
         [&](store::WorkArea& t) { stored.emplace_back(t.FieldGet("PU").num(), t.FieldGet("REM_LINE").str()); });
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_DOUBLE_EQ(stored[0].first, 100);
  EXPECT_EQ(stored[1].second, "99");
  EXPECT_GE(Balance(f), 0);
}

// An order with a 5 % exceptional discount whose amount to invoice falls
// between two cents (253.89 x 0.95 = 241.1955): nothing changed, the
// proposed amount confirmed, the save question is asked all the same.
TEST(OrderMenu, TheSaveQuestionComparesTheAmountUnrounded) {
  OrderFixture f(" ", {{"C00001", "00", {}, 253.89, 5, 1, "G"}},
                 {{"C00001", " 1", "A00001", "PERCEUSE", 1, 100, 100, 0},
                  {"C00001", " 2", "A00002", "SCIE", 2, 50, 100, 0},
                  {"C00001", "99", "+", "", 0, 0, 0, 0}});
  f.OpenOrders("C00001");
  f.Keys(std::string(kLines) + "{Esc}{Esc}O{Down}{Enter}{Esc}");
  COMMMENU(f.s);
  EXPECT_TRUE(f.device->ShowedAnywhere("Abandon sans mise \x85 jour"));
  EXPECT_EQ(Header(f, "MONTANT"), "253.89") << "abandoned: nothing written";
}

// The order menu's window carries its default foot.
TEST(OrderMenu, TheMenuWindowHasItsBottomText) {
  OrderFixture f = TwoLines();
  f.OpenOrders("C00001");
  f.Keys("{Esc}");
  COMMMENU(f.s);
  EXPECT_TRUE(f.device->Showed(17, "Esc pour terminer"));
}

TEST(OrderMenu, AboveFiftyPercentTheOrderIsBlockedAndTheBalanceFollows) {
  // An export order of 200.00 without amount yet: 99.98 gives away 50.01 %.
  OrderFixture f = TwoLines("00", {}, " ", 0, 0);
  f.OpenOrders("C00001");
  f.Keys(std::string(kLines) + "{Esc}{Enter}99.98{Enter}{Esc}O{Esc}{Enter}{Enter}");
  COMMMENU(f.s);
  EXPECT_TRUE(f.device->ShowedAnywhere("REMISE EN DEPASSEMENT"));
  EXPECT_TRUE(f.device->ShowedAnywhere("LA COMMANDE SERA BLOQUEE"));
  EXPECT_EQ(Header(f, "C_STATUS"), "40");
  EXPECT_EQ(Header(f, "MONTANT"), "99.98");
  EXPECT_TRUE(f.device->Showed(20, "Remise : 50.0%"));
  // The order's amount was not in the balance yet (0): the change is.
  EXPECT_DOUBLE_EQ(Balance(f), 1099.98);
}

TEST(OrderMenu, AnAbandonedLineEditWritesNothing) {
  OrderFixture f = TwoLines();
  f.OpenOrders("C00001");
  f.Keys(std::string(kLines) + "{Right 2}{Enter}2{Enter}{Esc}O{Down}{Enter}{Enter}");
  COMMMENU(f.s);
  const std::vector<Stored> lines = Lines(f);
  EXPECT_DOUBLE_EQ(lines[0].quantity, 1);
  EXPECT_DOUBLE_EQ(lines[0].real, 100);
  EXPECT_EQ(Header(f, "MONTANT"), "241.20");
  EXPECT_FALSE(std::filesystem::exists(f.Local("TEMPLN.DBF")));
}

TEST(OrderMenu, AmountsTooLargeForTheirFieldsAreRefusedAtEntry) {
  // MONTANT and PRIXREEL of this head office's tables hold 99999.99 at most.
  OrderFixture f(" ", {{"C00001", "00", {}, 241.20, 0, 1, "G"}},
                 {{"C00001", " 1", "A00001", "PERCEUSE", 1, 100, 100, 0}, {"C00001", "99", "+", "", 0, 0, 0, 0}},
                 {{"MONTANT", 8}, {"PRIXREEL", 8}});
  f.OpenOrders("C00001");
  // A quantity whose line total passes PRIXREEL: refused, the cell left
  // with Esc. Then 123456.00 to invoice: refused; 200.00 taken.
  f.Keys(std::string(kLines) + "{Right 2}{Enter}9999{Esc}{Esc}");
  f.Keys("{Esc}{Enter}123456{Enter}{Esc}200{Enter}O{Enter}{PgDn}{Esc}{Enter}");
  COMMMENU(f.s);
  EXPECT_TRUE(f.device->ShowedAnywhere("MONTANT TROP GRAND"));
  const std::vector<Stored> lines = Lines(f);
  EXPECT_DOUBLE_EQ(lines[0].quantity, 1);
  EXPECT_EQ(Header(f, "MONTANT"), "200.00");
}

TEST(OrderMenu, AnotherStationReadsTheOrderUntilTheSaveAndTheSaveWaitsForItsLock) {
  OrderFixture f = TwoLines();
  f.OpenOrders("C00001");
  // Another station: it reads the lines while the editor runs, and holds
  // line " 2" locked until the save's notice shows.
  store::Workspace other;
  other.Use(f.Data("FACTA.DBF"), "FACTA", false);
  other.Current().Goto(2);
  ASSERT_TRUE(other.Current().RLock());
  std::vector<double> seen_before_save;
  bool waited = false;
  const auto shows = [](const console::Screen& screen, std::string_view text) {
    for (int r = 0; r < console::Screen::kRows; ++r)
      if (screen.RowText(r).find(text) != std::string::npos) return true;
    return false;
  };
  f.device->at_wait = [&](const console::Screen& screen) {
    if (seen_before_save.empty() && shows(screen, "Abandon sans mise")) {
      for (int64_t r = 1; r <= 3; ++r) {
        other.Current().Goto(r);
        seen_before_save.push_back(other.Current().FieldGet("QUANTITE").num());
      }
      other.Current().Goto(2);
    }
    if (!waited && shows(screen, "VER. ENR.")) {
      waited = true;
      other.Current().Unlock();
    }
  };
  // Line 1 to quantity 2, a third line added, the amount kept, saved.
  f.Keys(std::string(kLines) +
         "{Right 2}{Enter}2{Enter}{Down 2}{Left 2}{Enter}A00002{Enter}{Enter}1{Enter}{Enter}"
         "{Enter}{Enter}{Esc}O{Enter}{PgDn}{Esc}{Enter}");
  COMMMENU(f.s);
  EXPECT_EQ(seen_before_save, (std::vector<double>{1, 2, 0}));
  EXPECT_TRUE(waited);
  const std::vector<Stored> lines = Lines(f);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].line, " 1");
  EXPECT_DOUBLE_EQ(lines[0].quantity, 2);
  EXPECT_EQ(lines[1].line, " 2");
  EXPECT_EQ(lines[2].line, "99");
  EXPECT_EQ(lines[3].line, " 3");
  EXPECT_EQ(lines[3].article, "A00002");
  EXPECT_NEAR(lines[0].real + lines[1].real + lines[3].real, 200.0, 1e-9);
}

TEST(OrderForm, InstalmentsThatDoNotAddUpAreRefusedUnlessGrouped) {
  OrderFixture f = TwoLines("00", {}, " ");
  f.OpenOrders("C00001");
  f.s.ws.Select("BON");
  // First pass: 200.00 of 241.20 refused; second: 241.20 accepted.
  f.Keys("{Enter 11}200{Enter}3150424{PgDn}{Esc}{Enter 11}241.20{Enter}{PgDn}");
  COMM_OUT(f.s, true);
  EXPECT_TRUE(
      f.device->ShowedAnywhere("Total des ech\x82"
                               "ances =     200.00 TTC =     241.20"));
  EXPECT_EQ(Header(f, "MECH1"), "241.20");
  f.s.ws.Area(1)->Commit();
  f.Read("CLIENT", [&](store::WorkArea& t) { EXPECT_EQ(t.FieldGet("CLISTATUS").str(), "1"); });
}

TEST(OrderForm, PaymentCodesAndDueDatesAreChecked) {
  OrderFixture f = TwoLines("00", {}, " ");
  f.OpenOrders("C00001");
  f.s.ws.Select("BON");
  // Code 1 refused, then 2; a due date 120 days on refused, 119 accepted.
  f.Keys("{Enter 11}241.20{Enter}12130724{Home}120724{PgDn}");
  COMM_OUT(f.s, true);
  EXPECT_EQ(Header(f, "CP1"), "2");
  std::string due;
  f.Read("COM", [&](store::WorkArea& t) { due = t.FieldGet("DECH1").date().Dtos(); });
  EXPECT_EQ(due, "20240712");
}

TEST(OrderForm, TheCustomerChangeComparesNumbersAndRefusesAnUnknownOne) {
  OrderFixture f = TwoLines("00", {}, "G");
  f.OpenOrders("C00001");
  // "123" is no customer; the order's own reference (number 0) is no change.
  f.Keys("123{Enter}{Esc}{Enter}{PgDn}{Esc}");
  COMM_OUT(f.s, true, true);
  EXPECT_TRUE(f.device->ShowedAnywhere("CLIENT INCONNU"));
  EXPECT_EQ(Header(f, "REFCLI"), std::string(OrderFixture::kCustomer));
  EXPECT_EQ(f.s.ws.Area(1)->RecNo(), 1);
}

TEST(OrderForm, ACreditNoteShowsNeitherRemarksNorInstalments) {
  OrderFixture f = TwoLines("00", {}, " ", 0);
  f.s.ws.Select(9);
  f.s.ws.Use(f.Data("COM.DBF"), "BON", false);
  f.s.ws.Current().GoTop();
  f.s.ws.Select(1);
  const std::string before = test::SessionState(f.s);
  COMM_OUT(f.s);
  EXPECT_EQ(f.At(2, 4, 16), "AVOIR  : C00001 ");
  EXPECT_EQ(f.At(5, 4, 11), "DATE AVOIR:");
  EXPECT_EQ(f.At(6, 4, 14), " TVA (O/N):  N");
  EXPECT_EQ(f.At(7, 23, 25), " MONTANT TTC :     241.20");
  EXPECT_EQ(f.At(14, 4, 11), "           ");
  EXPECT_EQ(f.At(17, 4, 11), "           ");
  EXPECT_EQ(test::SessionState(f.s), before);
}

}  // namespace
}  // namespace veldor::orders
