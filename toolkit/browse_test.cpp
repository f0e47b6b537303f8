#include <gtest/gtest.h>

#include "platform/console/attr.h"
#include "toolkit/test_rig.h"
#include "toolkit/toolkit.h"

namespace veldor::toolkit {
namespace {

using console::KeysExhausted;
using testing::Rig;

// Orders of three customers, typed in out of key order: C1 has 2, C2 has 5,
// C3 has 1. Open in the current area with an index on CLIREF + NUM,
// ascending or descending.
void OpenOrders(Rig& r, bool descending = false) {
  const std::string path = r.Data("COM.DBF");
  r.s.ws.CreateTable(path, {{"CLIREF", 'C', 6, 0}, {"NUM", 'C', 4, 0}});
  r.s.ws.Use(path, "", true);
  store::WorkArea& t = r.s.ws.Current();
  const char* rows[][2] = {{"C2", "0005"}, {"C3", "0001"}, {"C1", "0002"}, {"C2", "0001"},
                           {"C2", "0003"}, {"C1", "0001"}, {"C2", "0002"}, {"C2", "0004"}};
  for (const auto& row : rows) {
    t.AppendBlank();
    t.FieldPut("CLIREF", Value::Str(row[0]));
    t.FieldPut("NUM", Value::Str(row[1]));
  }
  t.CreateIndex(r.Data("COMREF.NTX"), "CLIREF+NUM", false, descending);
}

// The browse of one customer's orders as the history screens lay it out.
int64_t BrowseOrdersOf(Rig& r, const std::string& customer, int64_t start = 0) {
  store::WorkArea& t = r.s.ws.Current();
  std::vector<BrowseColumnDef> columns = {{"CLIENT", [&t] { return t.FieldGet("CLIREF"); }},
                                          {"NUMERO", [&t] { return t.FieldGet("NUM"); }}};
  BrowseWhileLayout layout;
  layout.top = 8, layout.left = 1, layout.bottom = 22, layout.right = 78;
  layout.title = "COMMANDES";
  layout.start = start;
  return RA_BRWSWHL(
      r.s, columns, [&t, customer] { return t.FieldGet("CLIREF").str().starts_with(customer); }, Value::Str(customer),
      layout);
}

std::string Screen(const Rig& r) {
  std::string all;
  for (int row = 0; row < console::Screen::kRows; ++row) all += r.s.con.screen().RowText(row) + "\n";
  return all;
}

// Window 8..22 x 1..78: rows 9 and 10 hold the headings and their
// separator, data from row 11; the bar on column 78, thumb track rows 10..20.
constexpr int kFirstDataRow = 11, kBarCol = 78;

TEST(RangeBrowse, AKeyWithoutRecordsReturnsMinusOneAndDrawsNothing) {
  Rig r("{Enter}");
  OpenOrders(r);
  const std::string before = Screen(r);
  EXPECT_EQ(BrowseOrdersOf(r, "C9"), -1);
  EXPECT_EQ(Screen(r), before);
  EXPECT_EQ(r.device->pending(), 1u);
}

TEST(RangeBrowse, NeverShowsTheNextCustomersRecords) {
  Rig r("{Down 9}");
  OpenOrders(r);
  EXPECT_THROW(BrowseOrdersOf(r, "C2"), KeysExhausted);
  const std::string screen = Screen(r);
  EXPECT_EQ(screen.find("C3"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("C1"), std::string::npos) << screen;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(r.At(kFirstDataRow + i, 2, 6), "C2    ") << i;
  EXPECT_EQ(r.At(kFirstDataRow + 4, 11, 4), "0005");
  EXPECT_EQ(r.At(kFirstDataRow + 5, 2, 6), std::string(6, ' '));
  EXPECT_EQ(r.At(10, 2, 3), "\xCD\xCD\xCD");  // heading separator
  EXPECT_EQ(r.At(kFirstDataRow, 8, 3), " \xB3 ");
  // The current row is the last of the range, in colour pair 4.
  EXPECT_EQ(r.AttrAt(kFirstDataRow + 4, 2), *console::ParsePair("W+/R"));
  EXPECT_EQ(r.AttrAt(kFirstDataRow + 3, 2), *console::ParsePair("BG/B"));
  // Scroll bar: arrows at rows 9 and 21, thumb at the foot of the track.
  EXPECT_EQ(r.CharAt(9, kBarCol), kArrowUp);
  EXPECT_EQ(r.CharAt(21, kBarCol), kArrowDown);
  EXPECT_EQ(r.CharAt(20, kBarCol), kThumb);
  EXPECT_EQ(r.CharAt(10, kBarCol), kTrack);
  EXPECT_EQ(r.At(8, 35, 9), "COMMANDES");
  EXPECT_EQ(r.device->tones().size(), 1u);  // the last Down hit the end
}

TEST(RangeBrowse, ADescendingIndexKeepsEveryMoveInsideTheRange) {
  // Newest first: C3 0001, C2 0005..0001, C1 0002, C1 0001. The end of a
  // range is its last record in that order, whatever customer follows.
  struct Case {
    const char* customer;
    const char* keys;
    int64_t expected;  // record number picked with Enter
  } cases[] = {
      {"C1", "{CtrlPgDn}{Enter}", 6},  // C1 0001
      {"C1", "{CtrlPgDn}{Down}{PgDn}{Enter}", 6},
      {"C1", "{CtrlPgDn}{CtrlPgUp}{Up}{PgUp}{Enter}", 3},  // C1 0002
      {"C2", "{CtrlPgDn}{Enter}", 4},                      // C2 0001
      {"C2", "{CtrlPgDn}{PgDn}{Down}{Enter}", 4},
      {"C2", "{PgDn}{PgDn}{Enter}", 4},
      {"C2", "{CtrlPgDn}{CtrlPgUp}{Up}{Enter}", 1},  // C2 0005
      {"C3", "{CtrlPgDn}{Down}{Enter}", 2},
      {"C3", "{CtrlPgUp}{Up}{Enter}", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.customer) + " " + c.keys);
    // The same keys without the pick, to look at the screen they leave.
    std::string keys = c.keys;
    keys.resize(keys.size() - std::string_view("{Enter}").size());
    Rig look(keys);
    OpenOrders(look, true);
    EXPECT_THROW(BrowseOrdersOf(look, c.customer), KeysExhausted);
    const std::string screen = Screen(look);
    for (const char* other : {"C1", "C2", "C3"})
      if (std::string_view(other) != c.customer) {
        EXPECT_EQ(screen.find(other), std::string::npos) << screen;
      }

    Rig r(c.keys);
    OpenOrders(r, true);
    EXPECT_EQ(BrowseOrdersOf(r, c.customer), c.expected);
  }
}

TEST(RangeBrowse, PicksWithEnterOrF9AndLeavesWithEsc) {
  struct Case {
    const char* keys;
    int64_t expected;  // record number
  } cases[] = {
      {"{Enter}", 4},            // C2 0001
      {"{Down}{Down}{F9}", 5},   // C2 0003
      {"{CtrlPgDn}{Enter}", 1},  // C2 0005
      {"{CtrlPgDn}{CtrlPgUp}{Up}{Enter}", 4},
      {"{PgDn}{Enter}", 1},
      {"x{Right}{Left}{Esc}", 0},
  };
  for (const Case& c : cases) {
    Rig r(c.keys);
    OpenOrders(r);
    r.s.con.SetColor("GR+/BG");
    r.s.con.SetPos(3, 4);
    const std::string before = Screen(r);
    EXPECT_EQ(BrowseOrdersOf(r, "C2"), c.expected) << c.keys;
    EXPECT_EQ(Screen(r), before) << c.keys;
    EXPECT_EQ(r.s.con.Color().substr(0, 7), "GR+/BG,");
    EXPECT_TRUE(r.s.con.CursorOn());
  }
}

TEST(RangeBrowse, StartsOnTheRecordAskedWhenItIsInTheRange) {
  struct Case {
    int64_t start;
    const char* keys;
    int64_t expected;
  } cases[] = {
      {5, "{Enter}", 5},      // C2 0003, the third of the range
      {5, "{Up}{Enter}", 7},  // the one before it is there above it
      {1, "{Enter}", 1},      // the last of the range
      {2, "{Enter}", 4},      // C3 0001 is not in the range: the first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys + std::string(" from ") + std::to_string(c.start));
    Rig r(c.keys);
    OpenOrders(r);
    EXPECT_EQ(BrowseOrdersOf(r, "C2", c.start), c.expected);
    EXPECT_TRUE(r.device->tones().empty()) << "reaching the start is no move of the user";
  }
}

TEST(RangeBrowse, ARangeOfOneRecordSoundsAtEveryMoveWithTheThumbAtTheFoot) {
  for (const char* keys : {"{Down}", "{Up}", "{PgDn}", "{PgUp}"}) {
    Rig r(keys);
    OpenOrders(r);
    EXPECT_THROW(BrowseOrdersOf(r, "C3"), KeysExhausted);
    ASSERT_EQ(r.device->tones().size(), 1u) << keys;
    EXPECT_EQ(r.device->tones()[0], (console::HeadlessBackend::ToneRecord{125, 0}));
    EXPECT_EQ(r.CharAt(20, kBarCol), kThumb) << keys;
    EXPECT_EQ(r.At(kFirstDataRow, 2, 6), "C3    ");
  }
}

TEST(RangeBrowse, TheThumbFollowsALongRangeCountedOnlyOnceMoved) {
  // C4 has 30 orders behind the others: the track's 11 rows place record
  // n of 30 at row 9 + round(n / 30 * 11).
  struct Case {
    const char* keys;
    int row;
  } cases[] = {{"", 10}, {"{Down 19}", 16}, {"{CtrlPgDn}{Up}", 20}, {"{CtrlPgDn}{CtrlPgUp}", 10}};
  for (const Case& c : cases) {
    Rig r(c.keys);
    OpenOrders(r);
    store::WorkArea& t = r.s.ws.Current();
    for (int i = 1; i <= 30; ++i) {
      t.AppendBlank();
      t.FieldPut("CLIREF", Value::Str("C4"));
      t.FieldPut("NUM", Value::Str(std::to_string(1000 + i)));
    }
    EXPECT_THROW(BrowseOrdersOf(r, "C4"), KeysExhausted);
    for (int row = 10; row <= 20; ++row)
      EXPECT_EQ(r.CharAt(row, kBarCol), row == c.row ? kThumb : kTrack) << c.keys << " row " << row;
  }
}

TEST(RangeBrowse, SkippingCountsOnlyTheMovesInsideTheRange) {
  Rig r;
  OpenOrders(r);
  store::WorkArea& t = r.s.ws.Current();
  auto in_c1 = [&t] { return t.FieldGet("CLIREF").str().starts_with("C1"); };
  WhileRange range{2, 1};
  TbWhileTop(r.s, Value::Str("C1"), range);
  EXPECT_EQ(TbSkipWhil(r.s, -3, in_c1, range), 0);  // the range starts the file
  EXPECT_EQ(range.pos, 1);
  EXPECT_EQ(TbSkipWhil(r.s, 5, in_c1, range), 1);
  EXPECT_EQ(range.pos, 2);
  EXPECT_EQ(t.FieldGet("NUM"), Value::Str("0002"));
  TbWhileTop(r.s, Value::Str("C1"), range);
  TbWhileBot(r.s, Value::Str("C1"), range);
  EXPECT_EQ(t.FieldGet("NUM"), Value::Str("0002"));
  EXPECT_EQ(range.pos, 2);
  EXPECT_EQ(TbSkipWhil(r.s, 0, in_c1, range), 0);

  auto in_c3 = [&t] { return t.FieldGet("CLIREF").str().starts_with("C3"); };
  WhileRange last{1, 1};
  TbWhileBot(r.s, Value::Str("C3"), last);  // nothing after it: steps back from the end
  EXPECT_EQ(t.FieldGet("CLIREF").str().substr(0, 2), "C3");
  EXPECT_EQ(TbSkipWhil(r.s, 1, in_c3, last), 0);
  EXPECT_EQ(TbSkipWhil(r.s, -1, in_c3, last), 0);
  EXPECT_EQ(t.FieldGet("CLIREF").str().substr(0, 2), "C3");
}

TEST(ScrollBar, ThumbFollowsThePositionRoundedHalfUp) {
  Rig r;
  ScrollBar bar = ScrollBarNew(0, 40, 14);  // a track of 13 rows
  EXPECT_EQ(bar.col2, 40);
  EXPECT_EQ(bar.colour, "W/N");
  ScrollBarDisplay(r.s, bar);
  EXPECT_EQ(r.CharAt(0, 40), kArrowUp);
  EXPECT_EQ(r.CharAt(14, 40), kArrowDown);
  EXPECT_EQ(r.AttrAt(7, 40), *console::ParsePair("W/N"));
  struct Case {
    long current, total;
    int row;
  } cases[] = {{1, 100, 1},    {100, 100, 13}, {50, 100, 7}, {2, 100, 1},
               {400, 100, 13}, {0, 100, 1},    {1, 0, 13},   {3, 4, 10}};
  for (const Case& c : cases) {
    ScrollBarUpdate(r.s, bar, c.current, c.total, true);
    EXPECT_EQ(bar.pos, c.row) << c.current << "/" << c.total;
    for (int row = 1; row <= 13; ++row)
      EXPECT_EQ(r.CharAt(row, 40), row == c.row ? kThumb : kTrack) << c.current << "/" << c.total << " row " << row;
  }
  // Unforced: nothing is drawn when the thumb stays.
  r.s.con.Say(10, 40, "X");
  ScrollBarUpdate(r.s, bar, 3, 4);
  EXPECT_EQ(r.At(10, 40, 1), "X");
}

// Keys that run out while the range is browsed end it with an exception;
// the colour, the cursor and the bursts are as they were all the same.
TEST(RangeBrowse, EndingInsideTheBrowseLeavesTheSessionAsItWas) {
  Rig r("{Down}");
  OpenOrders(r);
  r.s.con.SetColor("W/B,N/W");
  r.s.con.SetCursor(true);
  const std::string before = test::SessionState(r.s);
  EXPECT_THROW(BrowseOrdersOf(r, "C2"), KeysExhausted);
  EXPECT_EQ(test::SessionState(r.s), before);
}

}  // namespace
}  // namespace veldor::toolkit
