// The article list and the reference entry as the representative meets
// them: what stands where, the sorts, the choice and its way back.

#include "articles/articles.h"

#include <gtest/gtest.h>

#include "platform/console/keys.h"
#include "platform/store/error.h"
#include "session/testing/session_rig.h"
#include "toolkit/test_tables.h"

namespace veldor::articles {
namespace {

namespace key = console::key;

// Where the list's parts stand: a frame of 20 rows across the screen.
constexpr int kTitleRow = 2, kHeadingRow = 3, kFirstRow = 5, kFooterRow = 20;

struct Article {
  const char* ref;
  const char* label;
  double price, cession, weight;
};

// STOCK with the catalogue's layout and its two orders (reference
// controlling) in area 2, as the start-up opens it; records not in
// reference order.
class ArticleRig : public test::SessionRig<test::PatientTypist> {
 public:
  explicit ArticleRig(const std::vector<Article>& rows = Default()) {
    std::vector<toolkit::testing::Row> stock;
    for (const Article& r : rows)
      stock.push_back({{"STCOMMREF", Value::Str(r.ref)},
                       {"STLIB", Value::Str(r.label)},
                       {"STPRIXVTR", Value::Num(r.price, 2)},
                       {"STCESSTR", Value::Num(r.cession, 2)},
                       {"POIDS", Value::Num(r.weight, 2)}});
    toolkit::testing::MakeTable(s, "STOCK", stock);
    s.ws.Select(2);
    s.ws.Use(Data("STOCK.DBF"), "STOCK", true);
    store::WorkArea& a = s.ws.Current();
    a.SetIndex(Data("STCREF.NTX"));
    a.SetIndex(Data("STRLIB.NTX"));  // order 2; the reference order controls
    a.GoTop();
    s.ws.Select(1);
  }
  static std::vector<Article> Default() {
    return {{"020101", "VIS A BOIS 4X40", 12.5, 8.1, 0.5},
            {"010101", "PERCEUSE 18V", 149, 97.25, 2.3},
            {"030101", "ECHAFAUDAGE ROULANT", 899, 610, 85}};
  }
  std::string Row(int r) const { return At(r, 0, 80); }
  std::string Ref() { return s.ws.Area("STOCK")->FieldGet("STCOMMREF").str(); }
};

bool Has(const std::string& row, std::string_view text) { return row.find(text) != std::string::npos; }

TEST(ArticleList, ColumnsTitleAndFirstArticleOfTheOrder) {
  ArticleRig rig;
  EXPECT_THROW(ST(rig.s), console::KeysExhausted);
  EXPECT_TRUE(Has(rig.Row(kTitleRow), kListTitle));
  const std::string heading = rig.Row(kHeadingRow);
  size_t at = 0;
  for (std::string_view h : {"Réf"_cp850, "Libellé"_cp850, "Prix Tarif"_cp850, "Cession"_cp850, "Poids"_cp850}) {
    const size_t found = heading.find(h, at);
    ASSERT_NE(found, std::string::npos) << h;
    at = found;  // in this order
  }
  EXPECT_TRUE(Has(rig.Row(kFirstRow), "010101")) << "reference order: the lowest first";
  EXPECT_TRUE(Has(rig.Row(kFirstRow), "PERCEUSE 18V"));
  EXPECT_TRUE(Has(rig.Row(kFirstRow), "149.00"));
  EXPECT_TRUE(Has(rig.Row(kFirstRow), "97.25"));
  EXPECT_TRUE(Has(rig.Row(kFirstRow), "2.30"));
  EXPECT_TRUE(Has(rig.Row(kFirstRow + 2), "030101"));
  EXPECT_TRUE(Has(rig.Row(kFooterRow), "Référence"_cp850));
  EXPECT_TRUE(Has(rig.Row(kFooterRow), "Tab : autre tri"));
}

// The title word for word; a search typed in small letters that only
// capitals match shows in the footer as it was searched.
TEST(ArticleList, TheTitleAsTheSystemWritesItAndTheSearchAsSearched) {
  ArticleRig rig;
  rig.Keys("{Tab}vi");
  EXPECT_THROW(ST(rig.s), console::KeysExhausted);
  EXPECT_TRUE(Has(rig.Row(kTitleRow), " A R T I C L E S (Cliquer Droit sur en-t\x88te pour changer l'index) "))
      << rig.Row(kTitleRow);
  EXPECT_TRUE(Has(rig.Row(kFooterRow), "Recherche : VI ")) << rig.Row(kFooterRow);
  EXPECT_TRUE(Has(rig.Row(kFooterRow), "Tab : autre tri"));
  EXPECT_TRUE(Has(rig.Row(kFirstRow + 2), "VIS A BOIS")) << "the bar on the article found";
}

TEST(ArticleList, SortChoiceAndWayBack) {
  struct Case {
    const char* keys;
    bool chosen;
    const char* ref;  // where STOCK stands afterwards
  } cases[] = {
      {"{Down}{Enter}", true, "020101"},      {"{Tab}{Enter}", true, "010101"},  // the bar stays on its article
      {"{Tab}{Home}{Enter}", true, "030101"},                                    // by label: ECHAFAUDAGE first
      {"{Tab}VI{Enter}", true, "020101"},                                        // a label prefix sought
      {"03{Enter}", true, "030101"},                                             // a reference prefix sought
      {"{Down}{Esc}", false, "020101"},  // Esc: the article under the bar, not chosen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ArticleRig rig;
    const std::string before = test::SessionState(rig.s);
    int bar_drawn = 0;
    rig.Keys(c.keys);
    EXPECT_EQ(ST(rig.s, [&] { ++bar_drawn; }), c.chosen);
    EXPECT_EQ(rig.Ref(), c.ref);
    EXPECT_EQ(bar_drawn, 1) << "the card's bar is redrawn once the list is closed";
    EXPECT_EQ(rig.s.ws.Area("STOCK")->IndexOrd(), 1) << "STOCK keeps its controlling order";
    EXPECT_EQ(test::SessionState(rig.s), before);
  }
}

TEST(ArticleList, RightClickOnTheLabelHeadingSortsByLabel) {
  ArticleRig rig;
  rig.device->AddClick(key::kRightClick, kHeadingRow, 20);
  rig.Keys("{Home}{Enter}");
  EXPECT_TRUE(ST(rig.s));
  EXPECT_EQ(rig.Ref(), "030101");
}

TEST(ArticleList, ReleasesTheCallersKeysAndGivesThemBack) {
  ArticleRig rig;
  rig.Keys("{F2}{Esc}");
  int f2 = 0;
  rig.s.con.SetKey(key::kF2, [&] { ++f2; });
  EXPECT_FALSE(ST(rig.s));
  EXPECT_EQ(f2, 0) << "F2 is not the caller's while the list is up";
  EXPECT_NE(rig.s.con.KeyBinding(key::kF2), nullptr);
  EXPECT_EQ(rig.s.con.LastKey(), key::kEsc);
}

TEST(ArticleEntry, TypedChosenOrLeft) {
  struct Case {
    const char* keys;
    std::optional<std::string> initial;
    const char* want;
    int last_key;
  } cases[] = {
      {"10101{Enter}", {}, "010101", key::kEnter},         // numeric: leading zeros
      {"0{Enter}", {}, "0     ", key::kEnter},             // zero: as typed
      {"AB{Enter}", {}, "AB    ", key::kEnter},            // not numeric: as typed
      {"AB{F5}{Down}{Enter}", {}, "020101", key::kEnter},  // F5: the chosen reference
      {"AB{F5}{Esc}", "XYZ   ", "XYZ   ", key::kEsc},      // Esc in the list: as before the entry
      {"{Esc}", "XYZ   ", "XYZ   ", key::kEsc},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ArticleRig rig;
    bool outer_f5 = false;
    rig.s.con.SetKey(key::kF5, [&] { outer_f5 = true; });
    const std::string before = test::SessionState(rig.s);
    rig.Keys(c.keys);
    EXPECT_EQ(R_ART(rig.s, 12, 30, c.initial), c.want);
    EXPECT_EQ(rig.s.con.LastKey(), c.last_key);
    EXPECT_EQ(rig.device->pending(), 0u);
    EXPECT_EQ(test::SessionState(rig.s), before);
    (*rig.s.con.KeyBinding(key::kF5))();
    EXPECT_TRUE(outer_f5) << "the caller's F5 is given back";
  }
}

TEST(ArticleEntry, WithoutTheArticleTableNamesIt) {
  test::SessionRig<test::PatientTypist> rig;
  try {
    R_ART(rig.s, 1, 1);
    FAIL() << "no error";
  } catch (const store::StoreError& e) {
    EXPECT_EQ(e.file(), "STOCK");
  }
}

}  // namespace
}  // namespace veldor::articles
