// The list of found customers as the representative meets it: what stands
// where, what each key does, and what the list answers.

#include <gtest/gtest.h>

#include "customers/card_fixture.h"
#include "customers/customers.h"
#include "platform/common/cp850.h"

namespace veldor::customers {
namespace {

using testing::Customer;
using testing::Fixture;
using testing::MakeResultList;
using testing::Row;

// Two C references and one P reference; the counters count the P one as a prospect.
const std::vector<std::string> kAll = {"C000000001", "P000000002", "C000000003"};

// A customer at risk, a prospect, and a customer whose town is longer than
// the list's town column.
std::vector<Row> Book() {
  Row dupont = Customer("C000000001", "DUPONT SA", "34000", "MONTPELLIER");
  dupont["CLIRISQUE"] = Value::Str("A");
  dupont["CLIPHONE"] = Value::Str("0467112233");
  dupont["CLIPROFESS"] = Value::Str("MACO");
  dupont["CLIABV"] = Value::Str("SARL");
  Row durand = Customer("P000000002", "DURAND", "30000", "NIMES");
  // A 32-character town, longer than the 20 characters the town column shows.
  Row martin = Customer("C000000003", "MARTIN", "34090", "SAINT-GEORGES-D'ORQUES-LES-BAINS");
  return {dupont, durand, martin};
}

// Searches the whole screen row, from column 0 across every column.
bool RowHas(const Fixture& f, int row, std::string_view text) {
  return f.At(row, 0, console::Screen::kCols).find(text) != std::string::npos;
}

TEST(ResultList, ColumnsSeparatorsCountersAndRiskMark) {
  Fixture f(Book());
  MakeResultList(f, kAll);
  // With no keys queued, R_CLI2 throws KeysExhausted while waiting, which leaves the drawn list on
  // screen for the checks.
  EXPECT_THROW(R_CLI2(f.s), console::KeysExhausted);

  EXPECT_TRUE(RowHas(f, 8, "Entrée pour selectionner le client - F6 pour imprimer"_cp850));
  // Headings, the heading separator at the first joint, the rows in clear.
  EXPECT_EQ(f.At(9, 2, 4), " REF");
  EXPECT_EQ(f.At(9, 16, 3), "NOM");
  EXPECT_EQ(f.At(9, 54, 4), "C.P.");
  EXPECT_EQ(f.At(10, 13, 3), "\x2D\xD1\x2D");
  // A non-blank CLIRISQUE puts '*' before the reference; a blank one puts a space there.
  EXPECT_EQ(f.At(11, 2, 11), "*C000000001") << "risk code A";
  EXPECT_EQ(f.At(11, 13, 3), "\x20\xDD\x20");
  EXPECT_EQ(f.At(11, 16, 10), "DUPONT SA ");
  EXPECT_EQ(f.At(11, 54, 5), "34000");
  EXPECT_EQ(f.At(12, 2, 11), " P000000002") << "no risk code: a blank";
  EXPECT_EQ(f.At(12, 16, 6), "DURAND");
  EXPECT_EQ(f.At(13, 2, 11), " C000000003");

  // The counters are on row 22, one above the frame bottom, starting at left + 2 = 3 with
  // five-digit counters. The 23-character text ends at 25, and a gap of 4 puts Clients at 30; its
  // 15 characters plus 4 put Prospets at 49. The prospect count is 3 − 2 = 1.
  EXPECT_EQ(f.At(22, 3, 23), "Enregistrements :     3");
  EXPECT_EQ(f.At(22, 30, 15), "Clients :     2");
  EXPECT_EQ(f.At(22, 49, 16), "Prospets :     1");
  // The scroll bar stands on the frame's right side.
  EXPECT_EQ(f.At(9, 78, 1), "\x18");
  EXPECT_EQ(f.At(22, 78, 1), "\x19");
  EXPECT_EQ(f.At(10, 78, 1), "\xB2") << "thumb on the first row";
}

TEST(ResultList, CountersOfProspectsOnly) {
  struct Case {
    std::vector<std::string> refs;
    std::string customers, prospects;
  };
  // A lone prospect gives 0 customers; two customers give 0 prospects, derived as records minus
  // customers.
  for (const Case& c : {Case{{"P000000002"}, "Clients :     0", "Prospets :     1"},
                        Case{{"C000000001", "C000000003"}, "Clients :     2", "Prospets :     0"}}) {
    Fixture f(Book());
    MakeResultList(f, c.refs);
    EXPECT_THROW(R_CLI2(f.s), console::KeysExhausted);
    EXPECT_EQ(f.At(22, 30, 15), c.customers);
    EXPECT_EQ(f.At(22, 49, 16), c.prospects);
  }
}

TEST(ResultList, PanningKeepsReferenceAndNameAndShowsTownThenTelephone) {
  Fixture f(Book());
  MakeResultList(f, kAll);
  // One pan right brings VILLE into column 54, while the two frozen columns, reference and name,
  // stay put.
  f.Keys("{Right}");
  EXPECT_THROW(R_CLI2(f.s), console::KeysExhausted);
  EXPECT_EQ(f.At(9, 54, 5), "VILLE");
  EXPECT_EQ(f.At(11, 2, 11), "*C000000001");
  EXPECT_EQ(f.At(11, 16, 9), "DUPONT SA");
  EXPECT_EQ(f.At(11, 54, 11), "MONTPELLIER");
  // The first 20 stored characters show, followed by the column's blank padding.
  EXPECT_EQ(f.At(13, 54, 21), "SAINT-GEORGES-D'ORQU ") << "the first 20 stored characters";

  Fixture g(Book());
  MakeResultList(g, kAll);
  // Right, Right, Left, Right ends two pans right, where the office telephone stands.
  g.Keys("{Right}{Right}{Left}{Right}");
  EXPECT_THROW(R_CLI2(g.s), console::KeysExhausted);
  EXPECT_EQ(g.At(9, 54, 3), "TEL");
  EXPECT_EQ(g.At(11, 54, 10), "0467112233");
  EXPECT_EQ(g.At(11, 16, 9), "DUPONT SA");
}

TEST(ResultList, ChoosingARowReturnsItsReference) {
  struct Case {
    std::string keys, ref;
  };
  for (const Case& c : {Case{"{Enter}", "C000000001"}, Case{"{F9}", "C000000001"}, Case{"{Down}{Enter}", "P000000002"},
                        Case{"{Down}{F9}", "P000000002"}, Case{"{CtrlPgDn}{Enter}", "C000000003"},
                        Case{"{CtrlPgDn}{CtrlPgUp}{F9}", "C000000001"}, Case{"{PgDn}{Enter}", "C000000003"},
                        Case{"xy{Down}{F6}{Esc}{Enter}", "P000000002"},  // the print choice left: same row
                        Case{"{Down}{Esc}", ""}}) {
    Fixture f(Book());
    MakeResultList(f, kAll);
    // Area 6, the colour and exact off are all set before the call, so the checks below prove
    // R_CLI2 restores the area and colour and turns exact back on.
    f.s.ws.Select(6);
    f.s.con.SetColor("GR/N");
    const std::string colour = f.s.con.Color();
    f.s.ws.set_exact(false);
    f.Keys(c.keys);
    EXPECT_EQ(R_CLI2(f.s), c.ref) << c.keys;
    EXPECT_EQ(f.s.ws.Selected(), 6) << c.keys;
    EXPECT_EQ(f.s.con.Color(), colour) << c.keys;
    EXPECT_TRUE(f.s.ws.exact()) << c.keys;
    EXPECT_FALSE(RowHas(f, 22, "Enregistrements")) << "the screen under the list is back";
  }
}

TEST(ResultList, MovingPastEitherEndSoundsAndStays) {
  struct Case {
    std::string keys, ref;
    size_t tones;
  };
  for (const Case& c : {Case{"{Down}{Down}{Down}{Enter}", "C000000003", 1}, Case{"{Up}{Enter}", "C000000001", 1},
                        Case{"{Down}{Enter}", "P000000002", 0}, Case{"{Right}{Enter}", "C000000001", 0}}) {
    Fixture f(Book());
    MakeResultList(f, kAll);
    f.Keys(c.keys);
    EXPECT_EQ(R_CLI2(f.s), c.ref) << c.keys;
    size_t tones = 0;
    // Only tones of 125 with 0 are counted. A third Down on three rows, or an Up at the top,
    // sounds once; Right is not a vertical move and sounds nothing.
    for (const auto& t : f.device->tones()) tones += t == console::HeadlessBackend::ToneRecord{125, 0};
    EXPECT_EQ(tones, c.tones) << c.keys;
  }
}

TEST(ResultList, OpensAgainOnTheChosenRow) {
  Fixture f(Book());
  MakeResultList(f, kAll);
  f.Keys("{Down}{Enter}");
  ASSERT_EQ(R_CLI2(f.s), "P000000002");
  f.s.con.ClearScreen();
  EXPECT_THROW(R_CLI2(f.s), console::KeysExhausted);
  // The list opens again with the chosen prospect on its first data row, row 11.
  EXPECT_EQ(f.At(11, 2, 11), " P000000002");
  EXPECT_EQ(f.At(12, 2, 11), " C000000003");
}

TEST(ResultList, EmptyListDrawsNothing) {
  Fixture f(Book());
  MakeResultList(f, {});
  f.s.ws.Select(6);
  const console::Screen before = f.s.con.screen();
  // An empty TEMPCLIN returns at once without drawing and leaves area 6 selected.
  EXPECT_EQ(R_CLI2(f.s), "");
  EXPECT_EQ(f.s.con.screen(), before);
  EXPECT_EQ(f.s.ws.Selected(), 6);
}

TEST(ResultList, EmptyResultMessageGoesOnlyWithEsc) {
  Fixture f(Book());
  // Enter, x, F9 and Down all leave the empty-result message open, so the call runs out of keys.
  f.Keys("{Enter}x{F9}{Down}");
  EXPECT_THROW(DECODE_REPLY(f.s, -1), console::KeysExhausted);
  EXPECT_TRUE(RowHas(f, 18, "VIDE"));
  EXPECT_TRUE(RowHas(f, 20, "Esc pour terminer"));

  Fixture g(Book());
  g.s.con.Say(19, 10, "under the message");
  const std::string under = g.At(19, 0, console::Screen::kCols);
  // Esc closes the message and puts back what stood under it.
  g.Keys("{Enter}{Esc}");
  EXPECT_EQ(DECODE_REPLY(g.s, -1), "");
  EXPECT_EQ(g.At(19, 0, console::Screen::kCols), under);
  EXPECT_FALSE(RowHas(g, 18, "VIDE"));
  // A zero reply gives an empty reference without drawing the message.
  EXPECT_EQ(DECODE_REPLY(g.s, 0), "");
}

}  // namespace
}  // namespace veldor::customers
