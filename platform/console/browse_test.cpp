/*
 * Tests the browse and the grid against an in-memory row source whose current row is a plain
 * index. Fixture builds a browse with a '-' heading separator and '|' between columns. Its Play
 * method applies keys through ApplyKey and stabilizes after each one. The checks cover screen text
 * and attributes through the rig, the source's row, the row and column the browse reports, the end
 * flags, and the calls a grid makes to its user function.
 */
#include "platform/console/browse.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/console/grid.h"
#include "platform/console/picture.h"
#include "platform/console/widget_test_rig.h"

namespace veldor::console {
namespace {

// Rows held in memory: the current row is an index.
struct MemoryRows {
  long n = 0;
  long cur = 0;
  std::vector<std::string> names;  // optional second column

  RowSource Source() {
    return RowSource{[this](long k) {
                       // An empty list never moves. Otherwise the target clamps to 0..n-1 and the
                       // rows actually moved are returned, so a skip past an end reports fewer.
                       if (n == 0) return 0L;
                       const long to = std::clamp(cur + k, 0L, n - 1);
                       const long moved = to - cur;
                       cur = to;
                       return moved;
                     },
                     [this] { cur = 0; }, [this] { cur = std::max(n - 1, 0L); }, [this] { return n == 0; }};
  }
  BrowseColumn Number() {
    // Cells show the 1-based row number through "9999", four characters wide, as in "   1".
    return BrowseColumn{"No", [this] { return Value::Num(double(cur + 1)); }, "9999", 0, {}};
  }
  BrowseColumn Name() {
    // The Name column has a fixed width of 6; without names every row reads "row".
    return BrowseColumn{"Name", [this] { return Value::Str(names.empty() ? "row" : names[size_t(cur)]); }, "", 6, {}};
  }
};

// A browse at rows 2..8 (heading, separator, five data rows), columns 0..29.
struct Fixture {
  explicit Fixture(long rows, const char* keys = "") : rig(keys) {
    data.n = rows;
    browse = std::make_unique<Browse>(rig.con, 2, 0, 8, 29, data.Source());
    browse->set_head_sep("-");
    browse->set_col_sep("|");
    browse->AddColumn(data.Number());
    browse->AddColumn(data.Name());
  }
  void Play(const char* script) {
    for (int k : Keys(script)) {
      // The browse must accept every key in the script.
      EXPECT_TRUE(ApplyKey(*browse, k));
      browse->ForceStable();
    }
  }
  Rig rig;
  MemoryRows data;
  std::unique_ptr<Browse> browse;
};

TEST(Browse, DrawsHeadingsSeparatorsAndTheCurrentCell) {
  Fixture f(20);
  f.rig.con.SetColor("W/B,N/W");
  f.browse->SetColors("W/B,N/W");
  f.browse->ForceStable();
  // The widths are 4 for "No" (from "   1") and 6 for Name. The '|' has no mark on the heading
  // row, so the row reads "No   Name   ".
  EXPECT_EQ(f.rig.At(2, 0, 12), "No   Name   ");
  EXPECT_EQ(f.rig.At(3, 0, 12), "------------");
  EXPECT_EQ(f.rig.At(4, 0, 12), "   1|row    ");
  EXPECT_EQ(f.rig.At(8, 0, 4), "   5");
  // The current cell takes pair 2, while the rest of its row and the other rows take pair 1.
  EXPECT_EQ(f.rig.AttrAt(4, 0), f.rig.con.Enhanced());
  EXPECT_EQ(f.rig.AttrAt(4, 5), f.rig.con.Standard());
  EXPECT_EQ(f.rig.AttrAt(5, 0), f.rig.con.Standard());
  // The cursor is left on the current row's screen row.
  EXPECT_EQ(f.rig.con.Row(), 4);
  // Esc is not a browse key.
  EXPECT_FALSE(ApplyKey(*f.browse, key::kEsc));
}

TEST(Browse, MovesAndFlagsTheEndsOfTheRows) {
  // With 20 rows, {Down 5} scrolls once, so row 2 shows first. {CtrlPgDn} shows 16..20 with the
  // bar on the fifth screen row. With 3 rows, the bar ends on screen row 3.
  struct Case {
    long rows;
    const char* keys;
    long cur;     // the source's current row afterwards
    int row_pos;  // its row on screen, 1-based
    const char* first_shown;
    bool hit_top, hit_bottom;
  } cases[] = {
      {20, "{Up}", 0, 1, "   1", true, false},
      {20, "{Down 4}", 4, 5, "   1", false, false},
      {20, "{Down 5}", 5, 5, "   2", false, false},  // scrolled one row
      {20, "{Down 5}{Up 4}", 1, 1, "   2", false, false},
      {20, "{Down 5}{Up 5}", 0, 1, "   1", false, false},
      {20, "{CtrlPgDn}", 19, 5, "  16", false, false},
      {20, "{CtrlPgDn}{Down}", 19, 5, "  16", false, true},
      {20, "{PgDn}", 5, 1, "   6", false, false},
      {20, "{PgDn}{PgUp}", 0, 1, "   1", false, false},
      {20, "{Down 2}{PgUp}", 0, 1, "   1", false, false},
      {20, "{PgUp}", 0, 1, "   1", true, false},
      {20, "{CtrlPgDn}{CtrlPgUp}", 0, 1, "   1", false, false},
      {3, "{CtrlPgDn}", 2, 3, "   1", false, false},
      {3, "{PgDn}{Down}", 2, 3, "   1", false, true},
      {1, "{Down}", 0, 1, "   1", false, true},
  };
  for (const Case& c : cases) {
    // Each case starts from a new, stable browse on the first row.
    Fixture f(c.rows);
    f.browse->ForceStable();
    f.Play(c.keys);
    EXPECT_EQ(f.data.cur, c.cur) << c.rows << c.keys;
    EXPECT_EQ(f.browse->row_pos(), c.row_pos) << c.rows << c.keys;
    EXPECT_EQ(f.rig.At(4, 0, 4), c.first_shown) << c.rows << c.keys;
    EXPECT_EQ(f.browse->hit_top(), c.hit_top) << c.rows << c.keys;
    EXPECT_EQ(f.browse->hit_bottom(), c.hit_bottom) << c.rows << c.keys;
    // The highlighted screen row shows the source's current row number.
    EXPECT_EQ(f.rig.At(3 + c.row_pos, 0, 4), Transform(Value::Num(double(c.cur + 1)), "9999"));
    if (c.rows < 5) {
      EXPECT_EQ(f.rig.At(8, 0, 10), std::string(10, ' '));  // rows past the end stay blank
    }
  }
}

TEST(Browse, PansUnfrozenColumnsAndColoursCells) {
  Rig rig("");
  MemoryRows data;
  data.n = 3;
  // The rectangle is 21 columns wide. Columns of 6 with one-blank separators fit three (6+1+6+1+6
  // = 20), and a fourth would need 27.
  Browse b(rig.con, 0, 0, 5, 20, data.Source());
  b.SetColors("W/B,N/W,R/B,W+/R");
  for (const char* h : {"AAAAAA", "BBBBBB", "CCCCCC", "DDDDDD"}) {
    // Each cell is six lower-case copies of its heading letter: h[0] + 32 turns 'A' into 'a'.
    b.AddColumn(BrowseColumn{h, [h] { return Value::Str(std::string(6, h[0] + 32)); }, "", 0,
                             [](const Value&) {
                               return std::pair<int, int>{3, 4};
                             }});
  }
  // Column A stays in place while B..D pan.
  b.set_freeze(1);
  b.ForceStable();
  EXPECT_EQ(rig.At(0, 0, 21), "AAAAAA BBBBBB CCCCCC ");
  EXPECT_EQ(rig.AttrAt(1, 0), *ParsePair("W+/R"));  // the current cell: pair 4
  EXPECT_EQ(rig.AttrAt(1, 7), *ParsePair("R/B"));   // any other cell: pair 3
  // Every case starts from PanHome. {Right 3} reaches D, so B pans out. {CtrlRight} pans while the
  // current column stays on frozen A. {End} picks C, the rightmost column shown.
  struct Case {
    const char* keys;
    const char* headings;
    int col;
  } cases[] = {
      {"{Right 3}", "AAAAAA CCCCCC DDDDDD ", 4},   {"{Right 3}{Left 2}", "AAAAAA BBBBBB CCCCCC ", 2},
      {"{CtrlEnd}", "AAAAAA CCCCCC DDDDDD ", 4},   {"{CtrlEnd}{CtrlHome}", "AAAAAA BBBBBB CCCCCC ", 1},
      {"{CtrlRight}", "AAAAAA CCCCCC DDDDDD ", 1}, {"{CtrlRight}{CtrlLeft}", "AAAAAA BBBBBB CCCCCC ", 1},
      {"{End}", "AAAAAA BBBBBB CCCCCC ", 3},       {"{End}{Home}", "AAAAAA BBBBBB CCCCCC ", 1},
  };
  for (const Case& c : cases) {
    b.PanHome();
    for (int k : Keys(c.keys)) ApplyKey(b, k);
    b.ForceStable();
    EXPECT_EQ(rig.At(0, 0, 21), c.headings) << c.keys;
    EXPECT_EQ(b.col_pos(), c.col) << c.keys;
    // Wherever the current cell lands, CellCol finds it highlighted with pair 4.
    EXPECT_EQ(rig.AttrAt(1, b.CellCol()), *ParsePair("W+/R")) << c.keys;
  }
}

TEST(Browse, StabilizesRowByRowAndStopsForAWaitingKey) {
  Fixture f(20, "x");
  // The first call is counted before the loop, so steps counts every call made.
  int steps = 1;
  while (!f.browse->Stabilize()) ++steps;
  EXPECT_GE(steps, 6);  // headings, five rows, the highlight
  f.browse->RefreshAll();
  // The typed "x" stops stabilizing before the redraw completes.
  EXPECT_FALSE(f.browse->StabilizeUntilKey());
  EXPECT_EQ(f.rig.con.InKey(0), 'x');  // the key is still there to be read
  // Once the key has been read, nothing waits and the browse finishes.
  EXPECT_TRUE(f.browse->StabilizeUntilKey());

  Fixture empty(0);
  empty.browse->ForceStable();
  EXPECT_TRUE(empty.browse->is_empty());
  // An empty source leaves the data rows blank.
  EXPECT_EQ(empty.rig.At(4, 0, 10), std::string(10, ' '));
  // Movements on an empty browse must still be accepted and must end stable.
  empty.Play("{Down}{CtrlPgDn}");
}

TEST(Browse, RefreshShowsRowsChangedUnderIt) {
  Fixture f(5);
  f.data.names = {"a", "b", "c", "d", "e"};
  f.browse->ForceStable();
  // Screen row 6 is the third data row, and the Name column starts at screen column 5.
  EXPECT_EQ(f.rig.At(6, 5, 1), "c");
  f.data.names[2] = "Z";
  f.data.names[3] = "Y";
  // Each Down redraws only the rows the bar leaves and enters, so the changed fourth row is not
  // redrawn yet.
  f.Play("{Down 2}");
  f.browse->RefreshCurrent();
  f.browse->ForceStable();
  EXPECT_EQ(f.rig.At(6, 5, 1), "Z");
  EXPECT_EQ(f.rig.At(7, 5, 1), "d");
  // Redrawing every row shows the fourth row's new name, and the source ends back on the current
  // row.
  f.browse->RefreshAll();
  f.browse->ForceStable();
  EXPECT_EQ(f.rig.At(7, 5, 1), "Y");
  EXPECT_EQ(f.data.cur, 2);
}

// ---- the grid and its user function

TEST(Grid, TellsTheUserFunctionWhatHappened) {
  // One key is typed after each call, so that no key is pending when the
  // grid becomes stable.
  const std::vector<int> typed = Keys("{Up}{F2}{Down}{CtrlPgDn}{Down}x{Esc}");
  Rig rig("");
  MemoryRows data;
  data.n = 3;
  std::vector<std::pair<int, int>> calls;
  std::vector<int> rows;
  Grid(
      rig.con, 3, 0, 21, 79, data.Source(), {data.Number(), data.Name()},
      [&](int status, int column) {
        calls.push_back({status, column});
        rows.push_back(rig.con.Row());
        // Each call queues the next typed key, so the keys arrive one per user-function call.
        if (calls.size() <= typed.size()) rig.device->AddKeys({typed[calls.size() - 1]});
        // Only an exception call after Esc ends the grid; every other call goes on.
        return status == kGridException && rig.con.LastKey() == key::kEsc ? kGridEnd : kGridGoOn;
      },
      GridOptions{"-", " ", 0});
  // Each pair is the status and the column passed on that call. The column stays 1 because no key
  // leaves the first column.
  const std::vector<std::pair<int, int>> want = {{0, 1}, {1, 1}, {4, 1}, {0, 1}, {0, 1}, {2, 1}, {4, 1}, {4, 1}};
  EXPECT_EQ(calls, want);
  EXPECT_EQ(rows, (std::vector<int>{5, 5, 5, 6, 7, 7, 7, 7}));  // headings on 3, separator on 4
  EXPECT_EQ(rig.At(3, 0, 10), "No   Name ");
  EXPECT_EQ(rig.At(4, 0, 10), "----------");
}

TEST(Grid, EmptyRowsRepaintAndEnd) {
  Rig rig("r{Right}{Esc}");
  MemoryRows data;
  data.n = 0;
  std::vector<int> statuses;
  Grid(rig.con, 0, 0, 10, 40, data.Source(), {data.Number()}, [&](int status, int) {
    statuses.push_back(status);
    return rig.con.LastKey() == key::kEsc ? kGridEnd : kGridGoOn;
  });
  EXPECT_EQ(statuses, (std::vector<int>{3, 4, 3, 4}));

  Rig again("r{Esc}");
  data.n = 2;
  data.names = {"old", "old"};
  Grid(again.con, 0, 0, 10, 40, data.Source(), {data.Name()}, [&](int status, int) {
    if (status != kGridException) return kGridGoOn;
    if (again.con.LastKey() == key::kEsc) return kGridEnd;
    // Any other key changes the rows under the grid and asks for a repaint, which must redraw both
    // data rows checked below.
    data.names = {"new", "new"};
    return kGridRepaint;
  });
  EXPECT_EQ(again.At(3, 0, 3), "new");
  EXPECT_EQ(again.At(2, 0, 3), "new");
}

}  // namespace
}  // namespace veldor::console
