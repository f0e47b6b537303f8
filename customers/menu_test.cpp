// The customer menu, driven with keys as the representative meets it on
// the card.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "customers/customers.h"
#include "customers/menu_fixture.h"
#include "platform/common/cp850.h"
#include "platform/console/keys.h"

namespace veldor::customers {
namespace {

using testing::MenuFixture;

constexpr const char* kA = "C340010001";
constexpr const char* kB = "C340010002";
constexpr const char* kC = "C340010003";

// The card's key bar as the main loop hands it over: counts its calls and
// leaves its mark on row 24.
struct KeyBar {
  Session* s;
  int calls = 0;
  std::function<void()> Fn() {
    return [this] {
      ++calls;
      s->con.Say(24, 0, "BAR");
    };
  }
};

// Keys reaching each entry from the first, in menu order.
constexpr const char* kTo[] = {"",         "{Down}",   "{Down 2}", "{Down 3}", "{Down 4}",
                               "{Down 5}", "{Down 6}", "{Down 7}", "{Up}"};  // the last by wrapping

TEST(CustomerMenu, ShowsItsEntriesAndLeavesByReturnOrEsc) {
  for (const char* leave : {"{Enter}", "{Esc}"}) {
    SCOPED_TRACE(leave);
    MenuFixture f({kA});
    f.Customer(1);
    f.s.con.SetKey(console::key::kF5, [] {});
    f.s.con.Say(24, 10, "F2-MENU");
    f.s.con.Say(15, 55, "SOUS LE MENU");
    KeyBar bar{&f.s};
    f.Keys(leave);

    CLMENU(f.s, bar.Fn());

    ASSERT_EQ(f.device->frames.size(), 1u);
    const auto& shown = f.device->frames[0];
    EXPECT_EQ(uint8_t(shown[12][50]), 0xC9) << "top-left corner";
    EXPECT_EQ(uint8_t(shown[22][72]), 0xBC) << "bottom-right corner";
    EXPECT_EQ(shown[24], std::string(80, ' ')) << "the card's bar is cleared while the menu is up";
    const std::vector<std::string> entries = {
        "RETOUR   ",          "Modifier ",   "COMMENTAIRE", std::string("Matériel"_cp850),
        "Commandes en cours", "  -  Saisie", "Historique",  "Saisie CONTACT",
        "Suppression"};
    for (size_t i = 0; i < entries.size(); ++i)
      EXPECT_EQ(shown[13 + i].substr(52, entries[i].size()), entries[i]) << "entry " << i + 1;

    EXPECT_EQ(bar.calls, 1);
    EXPECT_EQ(f.At(24, 0, 3), "BAR");
    EXPECT_EQ(f.At(15, 55, 12), "SOUS LE MENU") << "the screen under the menu comes back";
    EXPECT_EQ(f.s.con.KeyBinding(console::key::kF5), nullptr) << "the card's keys were released";
    EXPECT_EQ(f.s.con.TypeaheadSize(), 0u);
  }
}

TEST(CustomerMenu, DeletionMarksTheCustomerAndTakesItOffTheList) {
  struct Case {
    const char* name;
    const char* answer;
    bool list;
    int64_t row;  // the card's customer and list row
    const char* status;
    std::vector<std::string> refs_after;
    int64_t row_after;
  };
  const std::vector<Case> cases = {
      {"refused", "N", true, 2, " ", {kA, kB, kC}, 2},
      {"confirmed, middle row", "O", true, 2, "3", {kA, kC}, 1},
      {"confirmed, first row", "O", true, 1, "3", {kB, kC}, 1},
      {"confirmed, last row", "O", true, 3, "3", {kA, kB}, 2},
      {"confirmed, reached by reference", "O", false, 2, "3", {}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    MenuFixture f({kA, kB, kC});
    SelectionVars& counters = f.s.Vars<SelectionVars>();
    if (k.list) {
      f.List({kA, kB, kC}, k.row);
      counters.N_Rec = Value::Num(3);
      counters.N_Cli = Value::Num(3);
    }
    store::WorkArea& client = f.Customer(k.row);
    KeyBar bar{&f.s};
    f.Keys(std::string(kTo[8]) + "{Enter}" + k.answer);

    CLMENU(f.s, bar.Fn());

    EXPECT_TRUE(f.device->Showed(21, 20, "CONFIRMATION SUPPRESSION"));
    EXPECT_EQ(bar.calls, 1);
    EXPECT_EQ(f.s.con.PollKey(), console::key::kEsc) << "the card is left in both cases";
    // The main loop scrambles and unlocks the customer it holds: still the
    // one deleted, still locked.
    EXPECT_EQ(client.RecNo(), k.row);
    EXPECT_TRUE(client.IsLocked());
    EXPECT_EQ(f.s.ws.Alias(), "CLIENT");
    if (k.list && std::string(k.answer) == "O") {
      // The record went back to the table scrambled when the list moved;
      // the card still shows it in clear.
      EXPECT_NE(f.Stored(k.row, "CLINOM"), client.FieldGet("CLINOM").str());
    }
    client.Unlock();
    EXPECT_EQ(f.Stored(k.row, "CLISTATUS"), k.status);
    for (int64_t other = 1; other <= 3; ++other) {
      if (other == k.row) continue;
      EXPECT_EQ(f.Stored(other, "CLISTATUS"), " ") << "customer " << other;
    }
    if (k.list) {
      EXPECT_EQ(f.ListRefs(), k.refs_after);
      EXPECT_EQ(f.s.ws.Area("TEMPCLIN")->RecNo(), k.row_after);
      // The list's counters count what it holds.
      EXPECT_EQ(counters.N_Rec.num(), double(k.refs_after.size()));
      EXPECT_EQ(counters.N_Cli.num(), double(k.refs_after.size()));
    }
  }
}

TEST(CustomerMenu, EveryOtherActionComesBackToTheMenuOverTheCard) {
  // Keys for what each entry shows; the entries not yet served by their
  // subsystem show nothing and come straight back.
  struct Case {
    int entry;
    const char* inside;
  };
  const std::vector<Case> cases = {{2, "{Esc}"}, {3, "{Esc}"}, {4, "{Esc}"}, {5, "{Esc}"}, {7, "{Esc}"}, {8, "{Esc}"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.entry);
    MenuFixture f({kA});
    f.Customer(1);
    KeyBar bar{&f.s};
    f.Keys(std::string(kTo[k.entry - 1]) + "{Enter}" + k.inside + "{Enter}");

    CLMENU(f.s, bar.Fn());

    const auto& frames = f.device->frames;
    EXPECT_EQ(frames.back()[13].substr(52, 6), "RETOUR") << "the menu came back";
    EXPECT_EQ(frames.back()[0].substr(33, 14), " FICHE CLIENT ") << "over the card";
    EXPECT_EQ(f.device->CountShowing(13, 52, "RETOUR") < int(frames.size()), *k.inside != '\0')
        << "an entry with a screen of its own covered the menu";
    EXPECT_FALSE(f.s.con.CursorOn());
    EXPECT_EQ(bar.calls, 1);
    EXPECT_EQ(f.s.con.TypeaheadSize(), 0u);
    for (int area : {12, 20, 21, 22}) EXPECT_EQ(f.s.ws.Area(area), nullptr) << "area " << area;
  }
}

TEST(CustomerMenu, NewOrderRunsTheOrderEntryForTheCustomer) {
  // A customer whose account is blocked is refused by the order entry
  // itself, before any order table is opened.
  MenuFixture f({kA});
  f.Customer(1).FieldPut("CLIRISQUE", Value::Str("E"));
  KeyBar bar{&f.s};
  f.Keys(std::string(kTo[5]) + "{Enter}{Esc}{Enter}");

  CLMENU(f.s, bar.Fn());

  bool refused = false;
  for (const auto& frame : f.device->frames)
    for (const std::string& row : frame)
      refused = refused || row.find("RISQUE CODE E - COMPTE BLOQUE") != std::string::npos;
  EXPECT_TRUE(refused);
  EXPECT_EQ(f.device->frames.back()[13].substr(52, 6), "RETOUR");
  EXPECT_EQ(bar.calls, 1);
}

TEST(CustomerMenu, ParkShowsWithTheCursorOnAndItsChangeMarksTheCustomer) {
  MenuFixture f({kA});
  store::WorkArea& client = f.Customer(1);
  KeyBar bar{&f.s};
  f.Keys(std::string(kTo[3]) + "{Enter}{Down 9}7{Enter}{Esc}{Enter}");

  CLMENU(f.s, bar.Fn());

  const auto& frames = f.device->frames;
  size_t park = 0;
  while (park < frames.size() && frames[park][4].substr(36, 8) != "MATERIEL") ++park;
  ASSERT_LT(park, frames.size()) << "the park screen was shown";
  EXPECT_TRUE(f.device->cursor[park]);
  EXPECT_EQ(frames.back()[13].substr(52, 6), "RETOUR");
  EXPECT_FALSE(f.s.con.CursorOn());
  client.Unlock();
  EXPECT_EQ(f.Stored(1, "QC_1"), "7");
  EXPECT_EQ(f.Stored(1, "CLISTATUS"), "1");
}

TEST(CustomerMenu, ContactEntryHandsTheCustomerToTheDisputeTables) {
  MenuFixture f({kA});
  f.Customer(1);
  KeyBar bar{&f.s};
  f.Keys(std::string(kTo[7]) + "{Enter}{Esc}{Enter}");  // Esc in the type menu

  CLMENU(f.s, bar.Fn());

  for (const char* ntx : {"LITIGE.NTX", "LITDATE.NTX", "LITCLI.NTX"})
    EXPECT_TRUE(std::filesystem::exists(f.Data(ntx))) << ntx;
  for (int area : {12, 20, 21, 22}) EXPECT_EQ(f.s.ws.Area(area), nullptr) << "area " << area;
}

// Keys that run out inside the menu or a screen it opened end the menu with
// an exception; the session is as the card left it all the same.
TEST(CustomerMenu, EndingInsideAnyScreenLeavesTheSessionAsItWas) {
  struct Case {
    const char* where;
    std::string keys;
  } cases[] = {
      {"the menu", "{Down}"},
      {"the card's change", std::string(kTo[1]) + "{Enter}"},
      {"the park", std::string(kTo[3]) + "{Enter}"},
      {"the deletion's confirmation", std::string(kTo[8]) + "{Enter}"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.where);
    MenuFixture f({kA});
    f.Customer(1);
    // The card's bar as the main loop leaves it: bound keys, cursor hidden,
    // the program's colours and settings.
    auto bar = [&f] {
      f.s.con.SetKey(console::key::kF5, [] {});
      f.s.con.SetKey(console::key::kF9, [] {});
    };
    bar();
    f.s.con.SetColor("W/B,N/W");
    f.s.con.SetCursor(false);
    f.s.con.settings().wrap = false;
    f.s.con.settings().intensity = true;
    const std::string before = test::SessionState(f.s);
    f.Keys(k.keys);

    EXPECT_THROW(CLMENU(f.s, bar), console::KeysExhausted);

    EXPECT_EQ(test::SessionState(f.s), before);
  }
}

}  // namespace
}  // namespace veldor::customers
