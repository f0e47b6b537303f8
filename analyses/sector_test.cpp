/*
 * Checks the sector analysis at two levels. DFunc, ActivityIndex and CountSector are tested
 * directly on hand-built SectorRecords whose ages count from a fixed kToday. ANAL_SECTEUR and
 * PRINT_SECTEUR are run through the Fixture over the five-row customer file SectorFile, dated from
 * the fixture's own date. The pure tests pin the age-class boundaries, the activity rows and the
 * totals that must agree for any sector prefix. The screen tests read the result at its rows and
 * columns. The print test checks that the PDF lands in the scratch folder, that the session and
 * the screen are left as they were, and that the PDF holds one page.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numeric>

#include "analyses/analyses.h"
#include "analyses/analyses_fixture.h"
#include "platform/console/keys.h"

namespace veldor::analyses {
namespace {

using testing::Fixture;
using testing::Record;

const Date kToday = Date::FromYmd(2024, 3, 15);

// A live customer of R07A in MACO, ordered and visited ten days ago, so in class 1 for both; each
// test overrides only what it varies.
SectorRecord Customer(std::string_view ref, std::string_view region = "R07A", std::string_view activity = "MACO",
                      Date order = kToday - 10, Date visit = kToday - 10, std::string_view status = " ") {
  return {ref, region, status, activity, order, visit};
}

// A date 365 days back is the first day of class 2. A date ahead gives a negative count of
// periods, which truncates to 0 or below and is clamped to class 1.
TEST(DFunc, ClassesOf365DayPeriodsWithEmptyOldAndFutureDatesAtTheEnds) {
  const struct {
    Date date;
    int age_class;
  } cases[] = {
      {kToday, 1},       {kToday - 364, 1},  {kToday - 365, 2},  {kToday - 400, 2},
      {kToday - 730, 3}, {kToday - 1095, 4}, {kToday - 1460, 5}, {kToday - 9000, 5},
      {Date(), 5},       {kToday + 1, 1},    {kToday + 400, 1},  {kToday + 5000, 1},  // the future counts as recent
  };
  for (const auto& c : cases) EXPECT_EQ(DFunc(c.date, kToday), c.age_class) << c.date.Dmy();
}

TEST(ActivityIndex, ListedCodesInDisplayOrderAndEverythingElseOnTheFirstRow) {
  EXPECT_EQ(ActivityIndex("MACO"), 2);
  EXPECT_EQ(ActivityIndex("COUV"), 3);
  EXPECT_EQ(ActivityIndex("CETC"), 12);
  // Lower case, a missing letter and a trailing blank each miss the list's code-plus-comma match.
  for (std::string_view other : {"    ", "", "XXXX", "maco", "MAC", "MACO "})
    EXPECT_EQ(ActivityIndex(other), 1) << other;
}

// These are three prospects of R07A on rows 1, 2 and 3 (blank, MACO, COUV), all visited ten days
// ago, so all in visit class 1.
TEST(CountSector, ProspectsOnlyLeaveTheCustomerColumnsEmpty) {
  const SectorRecord records[] = {Customer("P3407001"), Customer("P3407002", "R07A", "COUV"),
                                  Customer("X3407003", "R07A", "    ")};  // anything but "C" is a prospect
  const SectorCounts n = CountSector(records, "R07A", kToday);
  EXPECT_EQ(n.records, 3);
  EXPECT_EQ(n.prospects, 3);
  EXPECT_EQ(n.customers(), 0);
  EXPECT_EQ(n.order_age, (std::array<int64_t, 5>{}));
  EXPECT_EQ(n.customers_by_activity, (std::array<int64_t, 12>{}));
  EXPECT_EQ(n.prospects_by_activity[0], 1);
  EXPECT_EQ(n.prospects_by_activity[1], 1);
  EXPECT_EQ(n.prospects_by_activity[2], 1);
  EXPECT_EQ(n.visit_age[0], 3);
}

TEST(CountSector, BlankActivityOnTheFirstRowAndOrderAgesByClass) {
  const SectorRecord records[] = {
      Customer("C1", "R07A", "    ", kToday - 400),  // blank activity, an order 400 days old
      Customer("C2", "R07A", "PEIN", Date()),        // never ordered
  };
  const SectorCounts n = CountSector(records, "R07A", kToday);
  EXPECT_EQ(n.customers_by_activity[0], 1);
  EXPECT_EQ(n.customers_by_activity[3], 1);
  // An order 400 days old is class 2; the empty order date of C2 falls in class 5.
  EXPECT_EQ(n.order_age, (std::array<int64_t, 5>{0, 1, 0, 0, 1}));
}

TEST(CountSector, SectorPrefixStatusesAndTheTotalsThatMustAgree) {
  const SectorRecord records[] = {
      Customer("C1", "R07A"),
      Customer("P2", "R07B", "ISOL", Date(), kToday - 800),
      Customer("C3", "R08A", "CETC", kToday - 2000, Date()),
      Customer("C4", "R07A", "MACO", kToday, kToday, "2"),
      Customer("C5", "R07A", "MACO", kToday, kToday, "3"),  // deleted: never counted
      Customer("P6", "R07A", "MACO", kToday, kToday, "9"),
      Customer("C7", "R07A", "MACO", kToday, kToday, "4 "),
      Customer("C8", "    "),
  };
  // R07A counts C1 and C4, while C5, P6 and C7 fail on status. The prefix R07 adds P2, R0 adds C3,
  // and the empty sector adds C8. A sector longer than any region matches none.
  const struct {
    std::string_view sector;
    int64_t records, prospects;
  } cases[] = {
      {"R07A", 2, 0}, {"R07", 3, 1},   {"R0", 4, 1}, {"", 5, 1},  // an empty sector is every sector
      {"R09", 0, 0},  {"R07AX", 0, 0},
  };
  for (const auto& c : cases) {
    const SectorCounts n = CountSector(records, c.sector, kToday);
    EXPECT_EQ(n.records, c.records) << c.sector;
    EXPECT_EQ(n.prospects, c.prospects) << c.sector;
    // Each counted record lands in one activity row and one visit class; only customers get an
    // order class.
    const auto sum = [](const auto& a) { return std::accumulate(a.begin(), a.end(), int64_t{0}); };
    EXPECT_EQ(sum(n.customers_by_activity) + sum(n.prospects_by_activity), n.records) << c.sector;
    EXPECT_EQ(sum(n.visit_age), n.records) << c.sector;
    EXPECT_EQ(sum(n.order_age), n.customers()) << c.sector;
  }
  EXPECT_EQ(CountSector({}, "", kToday), SectorCounts{});
}

// ---- the screens, over a small customer file

std::vector<testing::Row> SectorFile() {
  auto with = [](testing::Row r, std::string_view field, Value v) {
    r[std::string(field)] = std::move(v);
    return r;
  };
  const Date today = test::RigDate();
  return {
      with(with(Record("C3407001", "R07A"), "CLIPROFESS", Value::Str("MACO")), "DCANNEE", Value::Dat(today - 400)),
      with(Record("C3407002", "R07A"), "DERNVISIT", Value::Dat(today - 10)),
      with(Record("P3407003", "R07A"), "CLIPROFESS", Value::Str("MACO")),
      Record("C3407004", "R07A", "34000", "3"),
      Record("C3407005", "R08B"),
  };
}

TEST(AnalSecteur, ResultScreenAtItsRowsAndColumns) {
  Fixture rig(SectorFile());
  rig.OpenAsTheMode();
  rig.Keys("{Enter}");  // the representative's own sector, as offered
  const SectorAnalysis a = ANAL_SECTEUR(rig.s);

  EXPECT_EQ(a.sector, "R07A");
  EXPECT_EQ(rig.At(2, 22, 35), kSectorTitle);
  EXPECT_EQ(rig.CharAt(1, 20), 0xC9);  // the double frame, two columns out
  EXPECT_EQ(rig.CharAt(3, 59), 0xBC);
  // The potential is 3: C3407005 lies in R08B and C3407004 is not counted, which leaves two
  // customers and the prospect P3407003.
  EXPECT_EQ(rig.At(5, 5, 44), "NUMERO SECTEUR:  R07A     Potentiel :      3");
  EXPECT_EQ(rig.At(7, 11, 32), "Clients :    2 : Prosp. :      1");
  // Row 9 holds C3407002, whose activity lands on row 1. MACO holds C3407001 and the prospect,
  // each 1 of 3 records, so 33.3 %.
  EXPECT_EQ(rig.At(9, 5, 38), "????      1   33.3 % :      0    0.0 %");
  EXPECT_EQ(rig.At(10, 5, 38), "MACO      1   33.3 % :      1   33.3 %");
  EXPECT_EQ(rig.At(20, 5, 38), "CETC      0    0.0 % :      0    0.0 %");
  // C3407001's order 400 days back is class 2; C3407002, given no DCANNEE here, falls in class 5.
  const char* orders[] = {"ANNEE COMMANDES", "0 - 1       0", "1 - 2       1",
                          "2 - 3       0",   "3 - 4       0", "4 +         1"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(rig.At(9 + i, 55, int(std::strlen(orders[i]))), orders[i]) << i;
  // Only C3407002's visit ten days ago is recent; the other two, given no DERNVISIT here, fall in
  // class 5. Rows 19 and 20 are not checked.
  const char* visits[] = {"ANNEE VISITES", "0 - 1       1", "1 - 2       0", "4 +         2"};
  const int rows[] = {16, 17, 18, 21};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rig.At(rows[i], 55, int(std::strlen(visits[i]))), visits[i]) << i;
  EXPECT_EQ(rig.At(24, 35, 10), "F6-IMPRIME");
  EXPECT_EQ(rig.s.ws.Current().alias(), "CLIENT");
  EXPECT_EQ(rig.s.ws.Current().IndexOrd(), 1);  // the reference order again
}

TEST(AnalSecteur, ASectorWithoutRecordsShowsZeroesAndNoDivisionFault) {
  Fixture rig(SectorFile());
  rig.OpenAsTheMode();
  rig.Keys("Z{Enter}");  // "Z07A": nobody
  const SectorAnalysis a = ANAL_SECTEUR(rig.s);
  EXPECT_EQ(a.counts, SectorCounts{});
  EXPECT_EQ(rig.At(5, 5, 44), "NUMERO SECTEUR:  Z07A     Potentiel :      0");
  // With no records, every percentage must come out as 0.0.
  for (int row = 9; row <= 20; ++row) EXPECT_EQ(rig.At(row, 18, 25), "  0.0 % :      0    0.0 %") << row;
}

TEST(PrintSecteur, OnePdfPageWithTheCountersAndTheScreenUntouched) {
  test::ScratchDir home("print");
  ::setenv("XDG_DATA_HOME", home.str().c_str(), 1);  // the session's print folder
  Fixture rig(SectorFile());
  rig.OpenAsTheMode();
  rig.Keys("{Enter}");
  const SectorAnalysis a = ANAL_SECTEUR(rig.s);
  // Session state and screen are taken before printing, so that PRINT_SECTEUR can be checked to
  // change neither.
  const std::string before = test::SessionState(rig.s);
  const console::Screen screen = rig.s.con.screen();
  rig.Keys("{Enter}");  // "PDF"
  PRINT_SECTEUR(rig.s, a);
  const std::filesystem::path file = rig.s.printer.last_file();
  ASSERT_FALSE(file.empty()) << rig.s.printer.last_notice();
  EXPECT_TRUE(file.string().starts_with(home.str()));
  EXPECT_EQ(test::SessionState(rig.s), before);
  for (int row = 0; row < console::Screen::kRows; ++row)
    EXPECT_EQ(rig.s.con.screen().RowText(row), screen.RowText(row));

  std::string text;
  if (test::RunCommand("pdftotext -layout " + test::ShellQuote(file.string()) + " -", text, false) != 0)
    GTEST_SKIP() << "pdftotext is not installed";
  // pdftotext ends each page with a form feed, so one form feed means one page.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 1) << text;  // one page
  for (std::string_view want : {"ANALYSE SECTEUR", "R07A", "MACO", "CETC", "ANNEE VISITES"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
}

}  // namespace
}  // namespace veldor::analyses
