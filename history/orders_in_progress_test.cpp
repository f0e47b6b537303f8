// The orders in progress of a customer: the list, the zoom, the order menu
// from it, and the notice of a customer without orders.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "history/history.h"
#include "history/history_fixture.h"
#include "platform/console/keys.h"
#include "platform/store/error.h"

namespace veldor::history {
namespace {

// The work areas of the catalogue the document tables open in under BON.
constexpr int kOrderArea = 4;

using testing::Document;
using testing::HistoryFixture;

// Where the list draws: its rows from row 11, the columns REF, ST, DATE and
// MONTANT from column 2 with " │ " between them.
constexpr int kFirstRow = 11;
constexpr int kRefCol = 2;
const std::string kSep = " \xB3 ";

std::string Row(std::string_view ref, std::string_view status, std::string_view date, std::string_view amount) {
  return std::string(ref) + kSep + std::string(status) + kSep + std::string(date) + kSep + std::string(amount);
}

// Two orders of the customer, one of the other customer between them in
// the customer order's key; C00001 carries a 10 % exceptional discount.
HistoryFixture TwoOrders(std::string second_status = "00") {
  return HistoryFixture({{"", "C00001", "00", Date::FromYmd(2024, 3, 1), 241.25, 10},
                         {std::string(HistoryFixture::kOther), "C00003", "00", {}, 50, 0},
                         {"", "C00002", second_status, Date::FromYmd(2024, 3, 5), 100, 0}});
}

// The card's keys as the customer menu leaves them: bound, so that the
// screens must take them away and give them back.
struct CardKeys {
  explicit CardKeys(HistoryFixture& f) {
    for (int k : {console::key::F(2), console::key::F(9), console::key::kEnter}) f.s.con.SetKey(k, [this] { ++runs; });
  }
  int runs = 0;
};

// Whether the list's current cell (in the REF column) is on `row`: it then
// differs from the ST cell beside it.
bool Lit(const console::Screen& screen, int row) {
  return screen.at(row, kRefCol).attr != screen.at(row, kRefCol + 9).attr;
}

bool AreaOpen(HistoryFixture& f, int area) { return f.s.ws.Area(area) != nullptr; }

TEST(OrdersInProgress, ListsTheCustomersOrdersWithTheAmountToInvoice) {
  HistoryFixture f = TwoOrders();
  CardKeys card(f);
  const std::string before = test::SessionState(f.s);
  f.Keys("{Down 3}{Esc}");
  CC(f.s, f.s.pub.fref);

  const std::vector<std::string>& list = f.device->frames.front();
  EXPECT_EQ(list[9].substr(kRefCol, 20), "REF      ST   DATE  ");
  // 241.25 less 10 % is 217.125: an accountant's 217.13.
  EXPECT_EQ(list[kFirstRow].substr(kRefCol, 37), Row("C00001", "00", "01/03/24", "      217.13"));
  EXPECT_EQ(list[kFirstRow + 1].substr(kRefCol, 37), Row("C00002", "00", "05/03/24", "      100.00"));
  // The other customer's order, next in the key, is never reached.
  EXPECT_EQ(list[kFirstRow + 2].substr(kRefCol, 20), std::string(20, ' '));
  EXPECT_EQ(f.device->frames.back()[kFirstRow + 2].substr(kRefCol, 20), std::string(20, ' '));
  EXPECT_NE(list[22].find("F9 - ZOOM COMMANDE"), std::string::npos);

  EXPECT_EQ(test::SessionState(f.s), before);
  EXPECT_EQ(card.runs, 0);
  EXPECT_FALSE(AreaOpen(f, kOrderArea));
  EXPECT_FALSE(AreaOpen(f, 5));
  EXPECT_EQ(f.s.ws.Selected(), 1);
}

TEST(OrdersInProgress, EnterAndF9ZoomAndEscComesBackOnTheSameOrder) {
  for (const char* open : {"{Enter}", "{F9}"}) {
    SCOPED_TRACE(open);
    HistoryFixture f = TwoOrders();
    CardKeys card(f);
    const std::string before = test::SessionState(f.s);
    // At each wait: whether the zoom is up, whether the second order is
    // locked (another station tries), and whether the list highlights it.
    struct Wait {
      bool zoom, locked, second_lit;
    };
    std::vector<Wait> waits;
    f.device->at_wait = [&](const console::Screen& screen) {
      store::Workspace other;
      other.Select(1);
      other.Use(f.Data("COM.DBF"), "OTHER", false);
      other.Current().Goto(3);
      waits.push_back({screen.RowText(24).find("F2-MENU") != std::string::npos, !other.Current().RLock(),
                       Lit(screen, kFirstRow + 1) && !Lit(screen, kFirstRow)});
    };
    f.Keys(std::string("{Down}") + open + "{Esc}{Esc}");
    CC(f.s, f.s.pub.fref);

    const auto& frames = f.device->frames;
    ASSERT_EQ(frames.size(), 4u);  // the list, again on the second order, the zoom, the list
    const std::vector<std::string>& zoom = frames[2];
    EXPECT_EQ(zoom[0].substr(36, 8), "COMMANDE");
    EXPECT_EQ(zoom[2].substr(4, 15), "COMM.  : C00002");
    EXPECT_EQ(zoom[24].substr(30, 19), "F1-HELP     F2-MENU");
    EXPECT_EQ(frames[3][kFirstRow + 1].substr(kRefCol, 6), "C00002");
    // Locked from the zoom on, until the list closes; the list comes back
    // with the bar on it.
    bool zoomed = false;
    for (const Wait& w : waits) {
      zoomed = zoomed || w.zoom;
      EXPECT_EQ(w.locked, zoomed);
    }
    EXPECT_TRUE(zoomed);
    EXPECT_TRUE(waits.back().second_lit);
    EXPECT_EQ(test::SessionState(f.s), before);
    EXPECT_EQ(card.runs, 0);
    EXPECT_FALSE(f.device->cursor[2]);
  }
}

TEST(OrdersInProgress, DeletionFromTheOrderMenuClosesTheZoomAndTheList) {
  // With another order left, the list would come back; with none, its
  // notice would: the two Esc the deletion leaves close whichever.
  for (const bool alone : {false, true}) {
    SCOPED_TRACE(alone ? "the only order" : "one of two");
    HistoryFixture f =
        alone ? HistoryFixture({{"", "C00002", "09", Date::FromYmd(2024, 3, 5), 100, 0}}) : TwoOrders("09");
    CardKeys card(f);
    const std::string before = test::SessionState(f.s);
    f.Keys(std::string(alone ? "" : "{Down}") + "{Enter}{F2}{Down 3}{Enter}O");
    CC(f.s, f.s.pub.fref);  // no key is left to the script: anything still waiting would throw

    bool deleted = false;
    EXPECT_EQ(f.Stored("COM", alone ? 1 : 3, "COMMANDE", &deleted), "C00002");
    EXPECT_TRUE(deleted);
    EXPECT_TRUE(f.device->ShowedAnywhere("CONFIRMATION SUPPRESSION COMMANDE"));
    EXPECT_EQ(f.s.con.TypeaheadSize(), 0u);
    EXPECT_EQ(test::SessionState(f.s), before);
    EXPECT_EQ(card.runs, 0);
    EXPECT_FALSE(AreaOpen(f, kOrderArea));
  }
}

TEST(OrdersInProgress, ACustomerWithoutOrdersGetsTheEmptyNotice) {
  HistoryFixture f({{std::string(HistoryFixture::kOther), "C00003", "00", {}, 50, 0}});
  const std::string before = test::SessionState(f.s);
  f.Keys("{Enter}x{Esc}");
  CC(f.s, f.s.pub.fref);

  ASSERT_EQ(f.device->frames.size(), 3u);  // only Esc closes it
  const std::vector<std::string>& notice = f.device->frames.front();
  EXPECT_EQ(notice[18].substr(38, 4), "VIDE");
  EXPECT_EQ(notice[18][1], '\xC9');
  EXPECT_EQ(notice[20][78], '\xBC');
  EXPECT_EQ(notice[20].substr(31, 17), "Esc pour terminer");
  EXPECT_EQ(test::SessionState(f.s), before);
}

TEST(OrdersInProgress, EverythingGivenBackWhereverTheKeysRunOut) {
  for (const char* keys : {"", "{Enter}", "{Enter}{F2}", "{Enter}{F2}{Down}{Enter}"}) {
    SCOPED_TRACE(keys);
    HistoryFixture f = TwoOrders();
    CardKeys card(f);
    const std::string before = test::SessionState(f.s);
    f.Keys(keys);
    EXPECT_THROW(CC(f.s, f.s.pub.fref), console::KeysExhausted);

    EXPECT_EQ(test::SessionState(f.s), before);
    EXPECT_FALSE(AreaOpen(f, kOrderArea));
    EXPECT_FALSE(AreaOpen(f, 5));
    EXPECT_EQ(card.runs, 0);
    store::Workspace other;
    other.Select(1);
    other.Use(f.Data("COM.DBF"), "OTHER", false);
    other.Current().Goto(1);
    EXPECT_TRUE(other.Current().RLock()) << "the zoomed order is released";
  }
}

TEST(OrdersInProgress, AMissingOrderTableIsNamedAndTheOtherClosedAgain) {
  HistoryFixture f = TwoOrders();
  std::filesystem::remove(f.Data("COM.DBF"));
  const std::string before = test::SessionState(f.s);
  try {
    CC(f.s, f.s.pub.fref);
    ADD_FAILURE() << "no error";
  } catch (const store::StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("COM.DBF"), std::string::npos) << e.what();
  }
  EXPECT_EQ(test::SessionState(f.s), before);
  EXPECT_FALSE(AreaOpen(f, 5));
}

}  // namespace
}  // namespace veldor::history
