#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "analyses/analyses.h"
#include "analyses/analyses_fixture.h"
#include "customers/customers.h"
#include "platform/console/keys.h"
#include "platform/store/workspace.h"

namespace veldor::analyses {
namespace {

using testing::Fixture;
using testing::Record;

// Customers and prospects of three postal codes, typed into the file out of
// postal-code order; one of them deleted.
std::vector<testing::Row> RouteFile() {
  return {
      Record("C3400001", "R07A", "34000"), Record("C3000002", "R07A", "30000"),
      Record("P3400003", "R07A", "34000"), Record("C3400004", "R07A", "34000", "3"),
      Record("C1300005", "R07A", "13000"), Record("C3000006", "R07A", "30000"),
  };
}

// The references of "C:TEMPCLIN" in record order, read after the route.
std::vector<std::string> Listed(Fixture& rig) {
  store::Workspace ws;
  ws.Use(rig.Local("TEMPCLIN.DBF"), "", false);
  std::vector<std::string> refs;
  for (store::WorkArea& t = ws.Current(); !t.Eof(); t.Skip()) {
    const std::string ref = t.FieldGet("CLIREF").str();
    refs.push_back(ref.substr(0, ref.find_last_not_of(' ') + 1));
  }
  return refs;
}

// The rows of `frame` holding each reference, in the order given.
std::vector<int> RowsOf(const std::vector<std::string>& frame, const std::vector<std::string>& refs) {
  std::vector<int> rows;
  for (const std::string& ref : refs)
    for (int r = 0; r < int(frame.size()); ++r)
      if (frame[size_t(r)].find(ref) != std::string::npos) rows.push_back(r);
  return rows;
}

// Everything the route must give back however it ends.
void ExpectGivenBack(Fixture& rig) {
  EXPECT_FALSE(std::filesystem::exists(rig.Data("TEMP.NTX")));
  EXPECT_FALSE(std::filesystem::exists(rig.Local("TEMP.NTX")));
  store::WorkArea& client = *rig.s.ws.Area("CLIENT");
  ASSERT_EQ(client.OrderCount(), 3);
  EXPECT_EQ(client.IndexKey(1), "CLIREF");
  EXPECT_EQ(client.IndexKey(3), "CLICP+SUBSTR(CLIVILLE,1,5)");
  EXPECT_EQ(rig.s.ws.AreaOf("TEMPCLIN"), 0);
}

TEST(PrepTour, CodesListedOnceInPostalCodeOrderWithProspectsApartFromCustomers) {
  Fixture rig(RouteFile());
  rig.OpenAsTheMode();
  rig.Keys("34000{Enter}30000{Enter}34000{Enter}{Enter}O{Esc}");
  EXPECT_TRUE(PREP_TOUR(rig.s, [] {}));

  EXPECT_EQ(Listed(rig), (std::vector<std::string>{"C3000002", "C3000006", "C3400001", "P3400003"}));
  const customers::SelectionVars& vars = rig.s.Vars<customers::SelectionVars>();
  EXPECT_EQ(vars.N_Rec.num(), 4);
  EXPECT_EQ(vars.N_Cli.num(), 3);  // the prospect is selected, not counted as a customer
  const auto list = rig.device->FrameWith(
      "Entr\x82"
      "e pour selectionner le client");
  ASSERT_FALSE(list.empty());
  const std::vector<int> rows = RowsOf(list, {"C3000002", "C3000006", "C3400001", "P3400003"});
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
  EXPECT_EQ(rows.back() - rows.front(), 3);
  EXPECT_EQ(RowsOf(list, {"C3400004"}).size(), 0u);  // deleted: never listed
  EXPECT_EQ(rig.s.ws.Current().alias(), "CLIENT");
  ExpectGivenBack(rig);
}

TEST(PrepTour, CopyKeepsRecordOrderWithinACodeAndMarksProgressAsAWalkWould) {
  // Towns falling in record order, so that the postal-code index (code,
  // then town) holds them the other way round.
  std::vector<testing::Row> rows;
  const char* towns[] = {"ZOO", "VALENCE", "NIMES", "LYON", "ARLES"};
  for (int i = 0; i < 5; ++i) {
    testing::Row r = Record("C34000" + std::to_string(10 + i), "R07A", "34000");
    r["CLIVILLE"] = Value::Str(towns[i]);
    rows.push_back(r);
  }
  rows.push_back(Record("C1300099", "R07A", "13000"));
  rows.push_back(Record("C3400098", "R07A", "34000", "3"));  // not live
  Fixture rig(rows);
  rig.OpenAsTheMode();
  rig.s.con.ClearScreen();
  EXPECT_EQ(CopyRoute(rig.s, "34000;99999;34000;"), 5);
  EXPECT_EQ(Listed(rig), (std::vector<std::string>{"C3400010", "C3400011", "C3400012", "C3400013", "C3400014"}));
  std::string marks(80, ' ');
  for (int r = 1; r <= 7; ++r) marks[size_t(79 * r / 7)] = kSpeedoMark;
  EXPECT_EQ(rig.s.con.screen().Text(8, 0, 80), marks);
  // A code typed short stands for itself, padded, never for the codes it
  // begins; a code is listed once however often typed, codes in order.
  struct Case {
    const char* tour;
    std::vector<std::string> listed;
  };
  for (const Case& c :
       {Case{"34   ;", {}}, Case{"3400 ;", {}}, Case{"340000;", {}},
        Case{"34000;13000;34000;", {"C1300099", "C3400010", "C3400011", "C3400012", "C3400013", "C3400014"}}}) {
    EXPECT_EQ(CopyRoute(rig.s, c.tour), int64_t(c.listed.size())) << c.tour;
    EXPECT_EQ(Listed(rig), c.listed) << c.tour;
  }
  // A third order on another key (head office's choice) is not read as the
  // postal-code order: the same list from the whole table.
  store::WorkArea& client = *rig.s.ws.Area("CLIENT");
  client.ClearIndexes();
  client.CreateIndex(rig.Local("OTHER.NTX"), "CLIVILLE", false, false, "");
  client.ClearIndexes();
  for (const char* file : {"CLIREF.NTX", "CLINOM.NTX"}) client.SetIndex(rig.Data(file));
  client.SetIndex(rig.Local("OTHER.NTX"));
  EXPECT_EQ(CopyRoute(rig.s, "34000;13000;"), 6);
  EXPECT_EQ(Listed(rig),
            (std::vector<std::string>{"C1300099", "C3400010", "C3400011", "C3400012", "C3400013", "C3400014"}));
  EXPECT_EQ(client.IndexOrd(), 1);
}

TEST(PrepTour, PromptsAndNoToTheConfirmationKeepTheCodesTyped) {
  Fixture rig(RouteFile());
  rig.OpenAsTheMode();
  rig.Keys("13000{Enter}{Enter}N30000{Enter}{Enter}O{Esc}");
  PREP_TOUR(rig.s, [] {});
  const auto& frames = rig.device->frames;
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames[0][2].substr(30, 19), kRouteTitle);
  EXPECT_EQ(frames[0][5].substr(5, 47),
            "Code Postale (Entr\x82"
            "e pour finir la s\x82lection) :");
  EXPECT_EQ(frames[0][10].substr(5, 30), "F1 pour choisir dans une liste");
  EXPECT_FALSE(rig.device
                   ->FrameWith("D\x82"
                               "finition termin\x82"
                               "e ?")
                   .empty());
  EXPECT_FALSE(rig.device->FrameWith("     13000;30000;").empty()) << "the list typed so far stays";
  EXPECT_EQ(Listed(rig), (std::vector<std::string>{"C1300005", "C3000002", "C3000006"}));
}

TEST(PrepTour, F1PicksACodeFromTheListOfCodesAndTowns) {
  Fixture rig(RouteFile());
  rig.OpenAsTheMode();
  // F1, Esc back to the entry; F1 again, the second code of the list; done.
  rig.Keys("{F1}{Esc}{F1}{Down}{Enter}{Enter}O{Esc}");
  PREP_TOUR(rig.s, [] {});
  const auto list = rig.device->FrameWith(
      "Entr\x82"
      "e pour selectionner le CP");
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(RowsOf(list, {"13000", "30000", "34000"}).size(), 3u) << "one row per code and town";
  EXPECT_FALSE(rig.device->FrameWith("     30000;").empty());
  EXPECT_EQ(Listed(rig), (std::vector<std::string>{"C3000002", "C3000006"}));
  ExpectGivenBack(rig);
}

// A postal code whose first record in the file is inactive (31000) or
// deleted (32000) is still offered by F1, through its live records.
TEST(PrepTour, TheListOfCodesHoldsEveryLiveCodeWhateverItsFirstRecord) {
  Fixture rig({Record("C3100001", "R07A", "31000", "3"), Record("C3200002", "R07A", "32000"),
               Record("C3100003", "R07A", "31000"), Record("C3200004", "R07A", "32000"),
               Record("C3300005", "R07A", "33000", "4")});
  {
    store::Workspace ws;
    ws.Use(rig.Data("CLIENT.DBF"), "", true);
    ws.Current().Goto(2);
    ws.Current().Delete();
  }
  rig.OpenAsTheMode();
  rig.Keys("{F1}{Esc}{Enter}O{Esc}");
  PREP_TOUR(rig.s, [] {});
  const auto list = rig.device->FrameWith(
      "Entr\x82"
      "e pour selectionner le CP");
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(RowsOf(list, {"31000"}).size(), 1u);
  EXPECT_EQ(RowsOf(list, {"32000"}).size(), 1u);
  EXPECT_TRUE(RowsOf(list, {"33000"}).empty()) << "no live record: not offered";
  ExpectGivenBack(rig);
}

TEST(PrepTour, NoCustomerInTheCodesGivesItsAlarm) {
  Fixture rig(RouteFile());
  rig.OpenAsTheMode();
  rig.Keys("99999{Enter}{Enter}O{Esc}");
  EXPECT_TRUE(PREP_TOUR(rig.s, [] {}));
  EXPECT_FALSE(rig.device->FrameWith("Pas de Client dans ce(s) CP(s)").empty());
  EXPECT_EQ(rig.device->pending(), 0u);
  ExpectGivenBack(rig);
}

TEST(PrepTour, ACardIsInClearAndLockedOnlyWhileItIsShown) {
  Fixture rig(RouteFile());
  rig.OpenAsTheMode();
  struct Seen {
    bool clear = false, locked = false;
    std::string ref;
  } seen;
  Session& s = rig.s;
  const auto bar = [&s, &seen] {
    s.con.Say(24, 0, "ROUTE BAR");
    s.con.SetKey(console::key::kF3, [&s, &seen] {
      store::WorkArea& c = *s.ws.Area("CLIENT");
      seen = {!c.FieldGet("CLISCRAMBL").logical(), c.IsLocked(), c.FieldGet("CLIREF").str()};
    });
  };
  // The second of the list (C3000006), its card, the probe, Esc, Esc.
  rig.Keys("30000{Enter}{Enter}O{Down}{Enter}{F3}{Esc}{Esc}");
  const std::string before = test::SessionState(rig.s);
  PREP_TOUR(rig.s, bar);
  EXPECT_EQ(seen.ref, "C3000006  ");
  EXPECT_TRUE(seen.clear);
  EXPECT_TRUE(seen.locked);
  EXPECT_FALSE(rig.device->FrameWith("ROUTE BAR").empty());
  for (int64_t r = 1; r <= 6; ++r) EXPECT_TRUE(rig.Scrambled(r)) << r;
  EXPECT_EQ(test::SessionState(rig.s), before);  // the bar's keys released too
  ExpectGivenBack(rig);
}

TEST(PrepTour, KeysRunningOutAnywhereLeaveTheTablesAndTheSessionAsTheyWere) {
  for (std::string_view script :
       {"340", "34000{Enter}{Enter}", "34000{Enter}{Enter}O", "34000{Enter}{Enter}O{Enter}"}) {
    Fixture rig(RouteFile());
    rig.OpenAsTheMode();
    rig.Keys(script);
    const std::string before = test::SessionState(rig.s);
    EXPECT_THROW(PREP_TOUR(rig.s, [] {}), console::KeysExhausted) << script;
    EXPECT_EQ(test::SessionState(rig.s), before) << script;
    ExpectGivenBack(rig);
    for (int64_t r = 1; r <= 6; ++r) EXPECT_TRUE(rig.Scrambled(r)) << script << " " << r;
  }
}

}  // namespace
}  // namespace veldor::analyses
