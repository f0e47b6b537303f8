#include "platform/printer/find_browse.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <map>
#include <random>

#include "platform/common/cp850.h"
#include "platform/console/widget_test_rig.h"
#include "platform/store/ntx_build.h"
#include "platform/testing/testutil.h"

namespace veldor::printer {
namespace {

namespace fs = std::filesystem;
using console::Rig;
using console::Screen;

struct Article {
  const char* ref;
  const char* lib;
  double price;
  bool deleted = false;
};

// An article table with a reference index (file "stcref.ntx", lower case on
// purpose) and a label index ("STRLIB.NTX") attached as orders 1 and 2, the
// reference order controlling, open exclusively (indexes too) in area 2 with
// deleted records hidden.
class Articles {
 public:
  explicit Articles(const std::vector<Article>& rows) {
    ws.CreateTable(dir / "STOCK.DBF", {{"STCOMMREF", 'C', 5, 0}, {"STLIB", 'C', 25, 0}, {"STPRIXVTR", 'N', 7, 2}});
    ws.Select(2);
    EXPECT_TRUE(ws.Use(dir / "STOCK.DBF", "STOCK", true));
    store::NtxOptions by_ref{"STCOMMREF", "", 5, 0, false, false, "STCREF"};
    store::NtxOptions by_lib{"STLIB", "", 25, 0, false, false, "STRLIB"};
    store::NtxBuilder refs(dir / "stcref.ntx", by_ref), libs(dir / "STRLIB.NTX", by_lib);
    store::WorkArea& a = ws.Current();
    for (const Article& r : rows) {
      a.AppendBlank();
      a.FieldPut("STCOMMREF", Value::Str(r.ref));
      a.FieldPut("STLIB", Value::Str(r.lib));
      a.FieldPut("STPRIXVTR", Value::Num(r.price, 2));
      if (r.deleted) a.Delete();
      refs.Add(r.ref, uint32_t(a.RecNo()));
      libs.Add(r.lib, uint32_t(a.RecNo()));
    }
    a.Commit();
    refs.Finish();
    libs.Finish();
    a.SetIndex(dir / "stcref.ntx");
    a.SetIndex(dir / "STRLIB.NTX");
    ws.set_deleted(true);
    a.GoTop();
  }

  std::string Ref() { return ws.Current().FieldGet("STCOMMREF").str(); }

  test::ScratchDir dir;
  store::Workspace ws;
};

const std::vector<Article> kArticles = {
    {"00300", "ECROU 8MM", 0.5}, {"00100", "VIS INOX 6MM", 1.2},      {"00200", "TABLE DE TRAVAIL", 250},
    {"00150", "TABOURET", 45},   {"00050", "BOULON 10MM", 0.8, true},  // hidden: deleted
};

std::vector<FindColumn> Columns() {
  return {
      {"STOCK->STCOMMREF", std::string("Réf"_cp850), 5, "STCREF", std::string("Référence"_cp850)},
      {"STOCK->STLIB", std::string("Libellé"_cp850), 25, "STRLIB", std::string("Libellé"_cp850)},
      {"STOCK->STPRIXVTR", "Prix Tarif", 7, "", ""},
  };
}

// The frame of an 80 x 20 list: rows 2 to 21; headings on row 3, records
// from row 5, the footer on row 20.
constexpr int kHeadRow = 3, kFirstRow = 5, kFooterRow = 20;

// Runs the list with a key script where each {F9} takes a picture of the screen.
struct ListRun {
  ListRun(Articles& t, std::string_view script, std::vector<std::pair<int, int>> right_clicks = {}) : rig("") {
    rig.device->AddKeys(console::Keys(script));
    for (auto [row, col] : right_clicks) rig.device->AddClick(console::key::kRightClick, row, col);
    rig.device->AddKeys(console::Keys("{F9}{Enter}"));
    rig.con.SetKey(console::key::kF9, [this] { shots.push_back(rig.con.screen()); });
    rig.con.Say(10, 0, "UNDER");
    chosen = DC_FINDBROWSE(rig.con, t.ws, Columns(), {80, 20}, "A R T I C L E S");
  }
  // The record shown on a row of a picture, and whether the bar is on it.
  std::string RowAt(size_t shot, int row) const { return shots.at(shot).Text(row, 1, 32); }
  bool Bar(size_t shot, int row) const { return shots.at(shot).at(row, 1).attr == rig.con.Enhanced(); }

  Rig rig;
  std::vector<Screen> shots;
  bool chosen = false;
};

TEST(FindBrowse, OpensOnTheFirstRecordOfTheFirstIndexedColumn) {
  Articles t(kArticles);
  ListRun run(t, "{F9}");
  ASSERT_EQ(run.shots.size(), 2u);
  const Screen& s = run.shots[0];
  EXPECT_NE(s.RowText(2).find(" A R T I C L E S "), std::string::npos) << s.RowText(2);
  EXPECT_EQ(s.Text(kHeadRow, 1, 42), "Réf  │Libellé                  │Prix Tarif"_cp850);
  EXPECT_EQ(s.Text(kFirstRow, 1, 42), "00100│VIS INOX 6MM             │      1.20"_cp850);
  EXPECT_EQ(run.RowAt(0, kFirstRow + 1), "00150│TABOURET                 │"_cp850);
  EXPECT_EQ(run.RowAt(0, kFirstRow + 3), "00300│ECROU 8MM                │"_cp850);
  EXPECT_EQ(s.Text(kFirstRow + 4, 1, 5), "     ");  // the deleted 00050 is not listed
  EXPECT_TRUE(run.Bar(0, kFirstRow));
  EXPECT_NE(s.RowText(kFooterRow).find("Order: Référence"_cp850), std::string::npos);
  EXPECT_NE(s.RowText(kFooterRow).find("Tab: other order"), std::string::npos);
  // Enter: chosen, on the record under the bar, the screen restored.
  EXPECT_TRUE(run.chosen);
  EXPECT_EQ(t.Ref(), "00100");
  EXPECT_EQ(run.rig.At(10, 0, 5), "UNDER");
  EXPECT_EQ(run.rig.con.LastKey(), console::key::kEnter);
}

TEST(FindBrowse, TypingSeeksTheFirstMatchingKeyIncrementally) {
  Articles t(kArticles);
  // "0015" narrows to 00150; "9" matches nothing: a tone, the search stays.
  ListRun run(t, "002{F9}{Backspace}15{F9}9{F9}");
  ASSERT_EQ(run.shots.size(), 4u);
  EXPECT_TRUE(run.Bar(0, kFirstRow + 2));  // "002" -> 00200
  EXPECT_NE(run.shots[0].RowText(kFooterRow).find("Search: 002"), std::string::npos);
  EXPECT_TRUE(run.Bar(1, kFirstRow + 1));  // "0015" -> 00150
  EXPECT_TRUE(run.Bar(2, kFirstRow + 1));
  EXPECT_NE(run.shots[2].RowText(kFooterRow).find("Search: 0015 "), std::string::npos);
  EXPECT_EQ(run.rig.Beeps(), 1u);
  EXPECT_TRUE(run.chosen);
  EXPECT_EQ(t.Ref(), "00150");
}

TEST(FindBrowse, TabAndHeadingClickSwitchTheOrderAndKeepTheRecord) {
  Articles t(kArticles);
  // Down to 00150 TABOURET, then a right click on the label heading, then on
  // the price heading (no index: a tone), then Tab back to references.
  ListRun run(t, "{Down}", {{kHeadRow, 10}, {kHeadRow, 40}});
  ASSERT_EQ(run.shots.size(), 1u);
  EXPECT_EQ(run.RowAt(0, kFirstRow + 0), "00300│ECROU 8MM                │"_cp850);
  EXPECT_EQ(run.RowAt(0, kFirstRow + 1), "00200│TABLE DE TRAVAIL         │"_cp850);
  EXPECT_EQ(run.RowAt(0, kFirstRow + 2), "00150│TABOURET                 │"_cp850);
  EXPECT_EQ(run.RowAt(0, kFirstRow + 3), "00100│VIS INOX 6MM             │"_cp850);
  EXPECT_TRUE(run.Bar(0, kFirstRow + 2));
  EXPECT_NE(run.shots[0].RowText(kFooterRow).find("Order: Libellé"_cp850), std::string::npos);
  EXPECT_EQ(run.rig.Beeps(), 1u);
  EXPECT_EQ(t.Ref(), "00150");

  Articles u(kArticles);
  ListRun tab(u, "{Tab}tab{F9}{Tab}{F9}");
  ASSERT_EQ(tab.shots.size(), 3u);
  // In label order, "tab" is sought as typed, then in capitals: TABLE comes first.
  EXPECT_TRUE(tab.Bar(0, kFirstRow + 1));
  EXPECT_EQ(tab.RowAt(0, kFirstRow + 1), "00200│TABLE DE TRAVAIL         │"_cp850);
  // Back in reference order the bar stays on TABLE DE TRAVAIL.
  EXPECT_EQ(tab.RowAt(1, kFirstRow), "00100│VIS INOX 6MM             │"_cp850);
  EXPECT_TRUE(tab.Bar(1, kFirstRow + 2));
  EXPECT_NE(tab.shots[1].RowText(kFooterRow).find("Search:  "), std::string::npos);  // cleared
}

TEST(FindBrowse, OpensInTheAreasOrderAndGivesItBack) {
  Articles t(kArticles);
  t.ws.Current().SetOrder(2);  // labels
  ListRun run(t, "{F9}{Tab}");
  ASSERT_EQ(run.shots.size(), 2u);
  EXPECT_EQ(run.RowAt(0, kFirstRow), "00300│ECROU 8MM                │"_cp850);
  EXPECT_NE(run.shots[0].RowText(kFooterRow).find("Order: Libellé"_cp850), std::string::npos);
  // Tab switched to references, yet the area leaves in label order.
  EXPECT_NE(run.shots[1].RowText(kFooterRow).find("Order: Référence"_cp850), std::string::npos);
  EXPECT_EQ(t.ws.Current().IndexOrd(), 2);
  EXPECT_EQ(t.Ref(), "00300");
  t.ws.Current().Skip();
  EXPECT_EQ(t.Ref(), "00200") << "TABLE DE TRAVAIL follows ECROU 8MM in label order";
}

TEST(FindBrowse, EscLeavesOnTheRecordUnderTheBar) {
  Articles t(kArticles);
  Rig rig("{Down 2}{Esc}");
  EXPECT_FALSE(DC_FINDBROWSE(rig.con, t.ws, Columns(), {80, 20}, "T"));
  EXPECT_EQ(rig.con.LastKey(), console::key::kEsc);
  EXPECT_EQ(t.Ref(), "00200");
}

TEST(FindBrowse, ScrollsLongListsAndClampsAtTheEnds) {
  std::vector<std::string> refs;
  std::vector<Article> rows;
  for (int i = 40; i >= 1; --i)
    refs.push_back([&] {
      char b[8];
      std::snprintf(b, sizeof b, "%05d", i);
      return std::string(b);
    }());
  for (const std::string& r : refs) rows.push_back({r.c_str(), "X", 1});
  Articles t(rows);
  // 15 rows show at once; a page move keeps the bar's row until an end.
  ListRun run(t, "{PgDn}{F9}{End}{F9}{PgUp}{F9}{Home}{Up}{F9}{Down 20}{F9}{PgDn 9}{F9}");
  ASSERT_EQ(run.shots.size(), 7u);
  EXPECT_EQ(run.RowAt(0, kFirstRow).substr(0, 5), "00016");
  EXPECT_TRUE(run.Bar(0, kFirstRow));
  EXPECT_EQ(run.RowAt(1, kFirstRow + 14).substr(0, 5), "00040");
  EXPECT_TRUE(run.Bar(1, kFirstRow + 14));
  EXPECT_EQ(run.RowAt(2, kFirstRow).substr(0, 5), "00011");
  EXPECT_TRUE(run.Bar(2, kFirstRow + 14));
  EXPECT_EQ(run.RowAt(3, kFirstRow).substr(0, 5), "00001");
  EXPECT_TRUE(run.Bar(3, kFirstRow));
  EXPECT_EQ(run.RowAt(4, kFirstRow).substr(0, 5), "00007");
  EXPECT_TRUE(run.Bar(4, kFirstRow + 14));
  EXPECT_EQ(run.RowAt(5, kFirstRow + 14).substr(0, 5), "00040");  // Page Down at the end: the last
  EXPECT_TRUE(run.Bar(5, kFirstRow + 14));
  EXPECT_EQ(t.Ref(), "00040");
}

TEST(FindBrowse, WithoutIndexesListsRecordOrderAndSearchesTheFirstColumn) {
  Articles t(kArticles);
  std::vector<FindColumn> plain = {{"STLIB", "Label", 20, "", ""}, {"STCOMMREF", "Ref", 5, "", ""}};
  std::vector<Screen> shots;
  Rig rig("{F9}TA{F9}{Tab}{Enter}");
  rig.con.SetKey(console::key::kF9, [&] { shots.push_back(rig.con.screen()); });
  EXPECT_TRUE(DC_FINDBROWSE(rig.con, t.ws, plain, {40, 10}, "Plain"));
  ASSERT_EQ(shots.size(), 2u);
  // A 40 x 10 frame: columns 20-59, rows 7-16; records from row 10.
  EXPECT_EQ(shots[0].Text(10, 21, 26), "ECROU 8MM           │00300"_cp850);
  EXPECT_EQ(shots[0].Text(11, 21, 12), "VIS INOX 6MM");
  EXPECT_EQ(shots[1].at(12, 21).attr, rig.con.Enhanced());  // TABLE DE TRAVAIL, record 3
  EXPECT_EQ(rig.Beeps(), 1u);                               // Tab: no index to switch to
  EXPECT_EQ(t.Ref(), "00200");
}

TEST(FindBrowse, MissingIndexFallsBackToRecordOrderAndEmptyTableLeavesAtEnd) {
  Articles t(kArticles);
  std::vector<FindColumn> cols = Columns();
  cols[0].index_tag = "NOSUCH";
  cols[1].index_tag = "";
  Rig rig("{Enter}");
  EXPECT_TRUE(DC_FINDBROWSE(rig.con, t.ws, cols, {80, 20}, "T"));
  EXPECT_EQ(t.Ref(), "00300");  // the first record of the table

  Articles empty({});
  Rig rig2("x{Enter}");
  EXPECT_FALSE(DC_FINDBROWSE(rig2.con, empty.ws, Columns(), {80, 20}, "T"));
  EXPECT_TRUE(empty.ws.Current().Eof());

  Rig rig3("{Enter}");
  std::vector<FindColumn> bad = {{"STLIB +", "x", 5, "", ""}};
  EXPECT_THROW(DC_FINDBROWSE(rig3.con, t.ws, bad, {80, 20}, "T"), store::ExprError);
}

// The list as if it held its whole order: what the screen must show after
// each key, whatever the list reads meanwhile.
struct WholeOrderModel {
  struct Row {
    std::string ref, lib;
    int64_t recno;
  };
  WholeOrderModel(const std::vector<Article>& articles, int rows) : rows_(rows) {
    for (size_t i = 0; i < articles.size(); ++i)
      if (!articles[i].deleted) all_.push_back({articles[i].ref, articles[i].lib, int64_t(i + 1)});
    Sort(0);
  }
  const std::string& Key(const Row& r) const { return col_ == 0 ? r.ref : r.lib; }
  void Sort(int col) {
    const int64_t keep = list_.empty() ? 0 : list_[size_t(cur_)].recno;
    const int offset = cur_ - first_;
    col_ = col;
    list_ = all_;
    std::stable_sort(list_.begin(), list_.end(), [&](const Row& a, const Row& b) { return Key(a) < Key(b); });
    cur_ = 0;
    for (size_t i = 0; i < list_.size(); ++i)
      if (list_[i].recno == keep) cur_ = int(i);
    first_ = std::max(cur_ - offset, 0);
    search_.clear();
  }
  void Move(int to) {
    search_.clear();
    cur_ = std::clamp(to, 0, std::max(int(list_.size()) - 1, 0));
  }
  void Page(int delta) {
    const int row = cur_ - first_;
    const int first = std::clamp(first_ + delta, 0, std::max(int(list_.size()) - rows_, 0));
    Move(first == first_ ? cur_ + delta : first + row);
    first_ = first;
  }
  bool Seek(const std::string& want) {
    for (size_t i = 0; i < list_.size(); ++i)
      if (Key(list_[i]).starts_with(want)) {
        cur_ = int(i);
        return true;
      }
    return false;
  }
  void Key(char k) {
    switch (k) {
      case 'u': Move(cur_ - 1); break;
      case 'd': Move(cur_ + 1); break;
      case 'U': Page(-rows_); break;
      case 'D': Page(rows_); break;
      case 'h': Move(0); break;
      case 'e': Move(int(list_.size()) - 1); break;
      case 't': Sort(1 - col_); break;
      case 'b':
        if (!search_.empty()) {
          search_.pop_back();
          if (!search_.empty()) Seek(search_);
        }
        break;
      default:
        if (Seek(search_ + k)) search_ += k;
    }
    if (cur_ < first_) first_ = cur_;
    if (cur_ >= first_ + rows_) first_ = cur_ - rows_ + 1;
    first_ = std::clamp(first_, 0, std::max(int(list_.size()) - rows_, 0));
  }

  int rows_;
  std::vector<Row> all_, list_;
  int col_ = 0, cur_ = 0, first_ = 0;
  std::string search_;
};

TEST(FindBrowse, ShowsWhatAListReadWholeWouldShowOverLongOrders) {
  // Pages of keys over a long table, repeated labels and deleted records
  // among them, checked row by row against the model after every key.
  std::mt19937 rng(2026);
  const char* words[] = {"ECROU", "VIS", "TABLE", "BOULON", "RONDELLE", "CLOU"};
  std::vector<std::string> refs, libs;
  const int n = 700;
  for (int i = 0; i < n; ++i) {
    char b[8];
    std::snprintf(b, sizeof b, "%05d", int(rng() % 90000));
    refs.push_back(b);
    libs.push_back(std::string(words[rng() % 6]) + " " + std::to_string(rng() % 40));
  }
  std::vector<Article> rows;
  for (int i = 0; i < n; ++i) rows.push_back({refs[size_t(i)].c_str(), libs[size_t(i)].c_str(), 1, rng() % 9 == 0});
  const std::string keys = "uudUDhetb0123456789ECROUVISTABLEBOULN";
  const std::map<char, std::string> named = {{'u', "{Up}"},   {'d', "{Down}"}, {'U', "{PgUp}"}, {'D', "{PgDn}"},
                                             {'h', "{Home}"}, {'e', "{End}"},  {'t', "{Tab}"},  {'b', "{Backspace}"}};
  for (int round = 0; round < 6; ++round) {
    Articles t(rows);
    std::string script, played;
    for (int i = 0; i < 120; ++i) {
      // Paging weighs more, so that the bar travels far from where it was read.
      const char k = rng() % 3 == 0 ? "DDDUe"[rng() % 5] : keys[rng() % keys.size()];
      played += k;
      script += (named.count(k) ? named.at(k) : std::string(1, k)) + "{F9}";
    }
    ListRun run(t, script);
    ASSERT_EQ(run.shots.size(), played.size() + 1);
    WholeOrderModel model(rows, 15);
    for (size_t i = 0; i < played.size(); ++i) {
      model.Key(played[i]);
      for (int r = 0; r < 15; ++r) {
        const int at = model.first_ + r;
        const std::string want =
            at < int(model.list_.size()) ? model.list_[size_t(at)].ref + "\xB3" + model.list_[size_t(at)].lib : "";
        ASSERT_EQ(run.RowAt(i, kFirstRow + r).substr(0, want.size()), want)
            << "round " << round << ", key " << i << " (" << played.substr(0, i + 1) << "), row " << r;
        ASSERT_EQ(run.Bar(i, kFirstRow + r), at == model.cur_) << "round " << round << ", key " << i << ", row " << r;
      }
    }
  }
}

TEST(FindBrowseSort, InstallsAndReturnsThePreviousSetting) {
  Printer printer(Printer::Config{"unused", std::make_unique<NoSpooler>(), {}, {}, 0});
  EXPECT_TRUE(DC_FINDBROWSESORT(printer, {0, 3, 0, 8, 7507, 7508}).empty());
  EXPECT_EQ(DC_FINDBROWSESORT(printer, {}), (std::vector<int>{0, 3, 0, 8, 7507, 7508}));
  EXPECT_TRUE(printer.header_sort().empty());
}

}  // namespace
}  // namespace veldor::printer
