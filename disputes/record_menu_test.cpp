// The record of a contact or dispute from its zoom: the record menu on F2,
// the form in change mode with its date limits, the customer's dates and
// the event written again, the deletion with its event, and the sheet read
// back from the PDF it prints.

#include <gtest/gtest.h>

#include <string>

#include "disputes/disputes.h"
#include "disputes/record_fixture.h"
#include "platform/console/keys.h"
#include "platform/printer/print_options.h"

namespace veldor::disputes {
namespace {

using testing::RecordFixture;

// The record menu's entries from "RETOUR", the bar starting on it.
constexpr std::string_view kChange = "{Down}{Enter}", kPrint = "{Down}{Down}{Enter}";
constexpr std::string_view kDelete = "{Up}{Enter}";  // the list wraps

// A visit of the first customer and its event (whose type is stale on
// purpose, so that a rewriting shows), and a record of the second customer
// with the same code from before the counter wrapped.
class ZoomFixture : public RecordFixture {
 public:
  explicit ZoomFixture(Date written = Date::FromYmd(2024, 3, 1), std::string type = "VISITE",
                       std::string comment = "Premier passage") {
    AddRecord({"950007", "C000000002", "TELEPHONE", Date::FromYmd(2023, 1, 5), {}, "", "ANCIEN"});
    AddRecord({"950007", "C000000001", type, written, Date::FromYmd(2024, 4, 20), comment, "ANCIEN"});
    Customer(1);
    // The zoom shows the record with F2 bound to the menu, as the history does.
    Zoom(2, 2);
    s.con.SetKey(console::key::F(2), [this] { LITMENU(s); });
    s.con.SetCursor(false);
  }

  std::string ClientField(std::string_view field) {
    const Value v = s.ws.Area(testing::kClientArea)->FieldGet(field);
    return v.is_str() ? v.str() : v.date().Dtos();
  }
  // Runs the record menu over `keys` and gives the key it stuffed.
  int Menu(std::string_view keys) {
    Keys(keys);
    const std::string before = test::SessionState(s);
    LITMENU(s);
    EXPECT_EQ(test::SessionState(s), before);
    return s.con.PollKey();
  }
};

// The zoom only shows the record: it holds no lock, so another station
// changes or deletes that contact, or records one, without waiting.
TEST(RecordZoom, ShowsTheRecordWithoutLockingIt) {
  ZoomFixture f;
  EXPECT_FALSE(LitigeArea(f.s).IsLocked());
  store::Workspace other;
  other.Use(f.Data("LITIGE.DBF"), "LITIGE", false);
  other.Current().Goto(2);
  EXPECT_TRUE(other.Current().RLock());
  EXPECT_TRUE(other.Current().FLock());
}

TEST(RecordMenu, AChangeOfTheDatesMovesTheCustomerAndWritesTheEventAgain) {
  ZoomFixture f;
  // The comment alone: neither the customer nor the event moves.
  EXPECT_EQ(f.Menu(std::string(kChange) + "{Enter}{Enter}Revu le{CtrlW}"), ' ');
  EXPECT_EQ(f.Stored("LITIGE")[1].at("COMMENTAIR").substr(0, 7), "Revu le");
  EXPECT_EQ(f.Stored("EVENT")[1].at("TYPE"), "ANCIEN");
  EXPECT_EQ(f.ClientField("CLISTATUS"), " ");

  // Dates: a later writing date is the customer's last visit, an earlier
  // follow-up date the customer's follow-up.
  EXPECT_EQ(f.Menu(std::string(kChange) + "100324{Enter}050424{Enter}{CtrlW}"), ' ');
  const auto litige = f.Stored("LITIGE");
  EXPECT_EQ(litige[1].at("D_ECR"), "20240310");
  EXPECT_EQ(litige[1].at("A_DATE"), "20240405");
  const auto events = f.Stored("EVENT");
  EXPECT_EQ(events[1].at("TYPE"), "VISITE");
  EXPECT_EQ(events[1].at("D_CRE"), "20240310");
  EXPECT_EQ(events[0].at("TYPE"), "ANCIEN") << "the other customer's event of the same code";
  EXPECT_EQ(f.ClientField("DERNVISIT"), "20240310");
  EXPECT_EQ(f.ClientField("RELANCE"), "20240405");
  EXPECT_EQ(f.ClientField("CLISTATUS"), "1");
  // The history still stands on the record's event.
  EXPECT_EQ(f.s.ws.Area(testing::kEventArea)->RecNo(), 2);
  EXPECT_EQ(f.s.ws.Area(testing::kEventArea)->IndexOrd(), 1);
}

// A date stored, then the form left with Esc on the next field: the
// record, its event and the customer agree all the same.
TEST(RecordMenu, AChangeStoredThenLeftWithEscStillMovesTheCustomerAndTheEvent) {
  ZoomFixture f;
  EXPECT_EQ(f.Menu(std::string(kChange) + "100324{Enter}{Esc}"), ' ');
  EXPECT_EQ(f.Stored("LITIGE")[1].at("D_ECR"), "20240310");
  const auto events = f.Stored("EVENT");
  EXPECT_EQ(events[1].at("D_CRE"), "20240310");
  EXPECT_EQ(events[1].at("TYPE"), "VISITE");
  EXPECT_EQ(f.ClientField("DERNVISIT"), "20240310");
  EXPECT_EQ(f.ClientField("CLISTATUS"), "1");
  // Esc with nothing stored moves nothing.
  ZoomFixture g;
  EXPECT_EQ(g.Menu(std::string(kChange) + "{Esc}"), ' ');
  EXPECT_EQ(g.Stored("EVENT")[1].at("TYPE"), "ANCIEN");
  EXPECT_EQ(g.ClientField("CLISTATUS"), " ");
}

// The life of one contact: created from the customer menu, changed and
// deleted from its zoom, its event following it all the way.
TEST(RecordMenu, AContactCreatedThenChangedThenDeletedWithItsEvent) {
  RecordFixture f(12);
  f.Customer(1);
  testing::OpenForContact(f.s);
  f.Keys(testing::ChooseType(1) + "{Enter}{Enter}{CtrlW}{Esc}");
  CRELIT(f.s, testing::CurrentCustomer(f.s));
  EXPECT_EQ(f.Stored("EVENT").at(0).at("D_CRE"), "20240315");
  EXPECT_EQ(f.s.ws.Area(testing::kClientArea)->FieldGet("RELANCE").date(), Date());

  f.Zoom(1, 1);
  f.s.con.SetKey(console::key::F(2), [&f] { LITMENU(f.s); });
  const std::string before = test::SessionState(f.s);
  f.Keys(std::string(kChange) + "140324{Enter}300424{Enter}{CtrlW}");
  LITMENU(f.s);
  EXPECT_EQ(f.s.con.PollKey(), ' ');
  const auto changed = f.Stored("EVENT");
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].at("D_CRE"), "20240314");
  EXPECT_EQ(changed[0].at("BONREF"), "950012");
  EXPECT_EQ(f.Stored("LITIGE").at(0).at("A_DATE"), "20240430");
  EXPECT_EQ(f.s.ws.Area(testing::kClientArea)->FieldGet("DERNVISIT").date(), Date::FromYmd(2024, 3, 15))
      << "an earlier visit is not the last one";
  EXPECT_EQ(f.s.ws.Area(testing::kClientArea)->FieldGet("RELANCE").date(), Date())
      << "an empty follow-up date stays empty";

  f.Keys(std::string(kDelete) + "O");
  LITMENU(f.s);
  EXPECT_EQ(f.s.con.PollKey(), console::key::kEsc);
  EXPECT_TRUE(f.Stored("LITIGE").empty());
  EXPECT_TRUE(f.Stored("EVENT").empty());
  EXPECT_EQ(test::SessionState(f.s), before);
  EXPECT_EQ(f.VisitNumber(), 13) << "a deleted record's number is not given again";
}

TEST(RecordMenu, TheCustomersDatesMoveOnlyOneWay) {
  // (customer's follow-up before, record's new follow-up, customer's after)
  const struct {
    int64_t customer;
    std::string typed, relance;
  } cases[] = {
      {1, "200424", "20240410"},  // later than the customer's: kept
      {1, "010424", "20240401"},  // earlier: replaces it
      {2, "010424", "        "},  // an empty follow-up is never replaced
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    ZoomFixture f(Date::FromYmd(2024, 1, 2));
    f.Customer(c.customer);
    f.Menu(std::string(kChange) + "{Enter}" + c.typed + "{Enter}{CtrlW}");
    EXPECT_EQ(f.ClientField("RELANCE"), c.relance);
    EXPECT_NE(f.ClientField("DERNVISIT"), "20240102") << "an earlier writing date is not the last visit";
  }
}

// The dates a user may type: the writing date from 300 days back to today,
// the follow-up date from today to 500 days ahead, each checked only when
// changed (the record was written on 02/01/2022, long out of range).
TEST(RecordMenu, TheDatesStayWithinTheirLimits) {
  const Date today = test::RigDate();
  const struct {
    bool written;  // the writing date, else the follow-up date
    Date typed;    // empty: left as it is
    bool accepted;
  } cases[] = {
      {true, {}, true},          {true, today - 300, true},  {true, today - 301, false},  {true, today, true},
      {true, today + 1, false},  {false, today + 500, true}, {false, today + 501, false}, {false, today, true},
      {false, today - 1, false},
  };
  for (const auto& c : cases) {
    const std::string typed =
        c.typed.empty() ? "" : c.typed.Dmy().substr(0, 2) + c.typed.Dmy().substr(3, 2) + c.typed.Dmy().substr(6, 2);
    SCOPED_TRACE((c.written ? "D_ECR " : "A_DATE ") + (typed.empty() ? "unchanged" : typed));
    ZoomFixture f(Date::FromYmd(2022, 1, 2));
    const std::string before = f.Stored("LITIGE")[1].at(c.written ? "D_ECR" : "A_DATE");
    // A refused date keeps the cursor in its field until Esc abandons the form.
    f.Menu(std::string(kChange) + (c.written ? typed + "{Enter}{Enter}" : "{Enter}" + typed + "{Enter}") + "{Esc}");
    EXPECT_EQ(f.device->Showed(23, 31, "   F1 pour Aide   "), c.accepted) << "the form went on to the comment";
    EXPECT_EQ(f.Stored("LITIGE")[1].at(c.written ? "D_ECR" : "A_DATE"),
              c.accepted && !c.typed.empty() ? c.typed.Dtos() : before);
  }
}

TEST(RecordMenu, DeletionTakesTheEventWithTheRecordAndClosesTheZoom) {
  ZoomFixture f;
  EXPECT_EQ(f.Menu(std::string(kDelete) + "N"), ' ') << "refused: the zoom shows the record again";
  EXPECT_EQ(f.Stored("LITIGE").size(), 2u);
  EXPECT_EQ(f.Stored("EVENT").size(), 2u);

  EXPECT_EQ(f.Menu(std::string(kDelete) + "O"), console::key::kEsc);
  EXPECT_TRUE(f.device->Showed(19, "CONFIRMATION SUPPRESSION"));
  const auto litige = f.Stored("LITIGE"), events = f.Stored("EVENT");
  ASSERT_EQ(litige.size(), 1u);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(litige[0].at("CLIENT"), "C000000002");
  EXPECT_EQ(events[0].at("REFCLI"), "C000000002");
  // Another station may take both tables' records again.
  store::Workspace other;
  for (const char* table : {"LITIGE", "EVENT"}) {
    other.Select(0);
    other.Use(f.Data(std::string(table) + ".DBF"), table, false);
    other.Current().Goto(2);
    EXPECT_TRUE(other.Current().RLock()) << table;
  }
}

TEST(RecordMenu, EscOrReturnShowsTheRecordAgain) {
  for (const char* keys : {"{Esc}", "{Enter}"}) {
    ZoomFixture f;
    EXPECT_EQ(f.Menu(keys), ' ') << keys;
    EXPECT_TRUE(f.device->Showed(18, 52, "RETOUR"));
    EXPECT_TRUE(f.device->Showed(21, 52, "Supprimer"));
    EXPECT_TRUE(f.device->Showed(17, 50, "\xC9")) << "the window's top left corner";
    EXPECT_TRUE(f.device->Showed(22, 72, "\xBC")) << "its bottom right corner";
  }
}

// The comment's lines: the first paragraph wraps at 62 columns onto a
// second printed line, then one line each.
std::string LongComment(int lines) {
  std::string text = "L01";
  for (int i = 0; i < 5; ++i) text += " aaaaaaaaa";
  text += " aaaaa L02";  // 59 columns, then a word that does not fit
  for (int n = 3; n <= lines; ++n) text += "\r\nL" + std::string(n < 10 ? "0" : "") + std::to_string(n);
  return text;
}

void ExpectAt(const test::PdfSheet& sheet, std::string_view text, int row, int col) {
  const test::PdfWord* w = test::FindWord(sheet, text);
  ASSERT_NE(w, nullptr) << text << " not printed";
  EXPECT_EQ(w->row, row) << text;
  EXPECT_EQ(w->col, col) << text;
}

TEST(RecordSheet, TheRecordAtItsScreenPositionsAndTheCommentAcrossPages) {
  ZoomFixture f(Date::FromYmd(2024, 3, 1), "IMPAYEE", LongComment(45));
  {
    const AreaGuard area(f.s);
    store::WorkArea& litige = LitigeArea(f.s);
    f.s.ws.Select(litige.number());
    // The zoom shows the record without locking it.
    ASSERT_TRUE(litige.RLock());
    litige.FieldPut("FACTURE", Value::Str("F12345"));
    litige.FieldPut("MONTANT", Value::Num(1234.5));
    litige.Unlock();
  }
  EXPECT_EQ(f.Menu(std::string(kPrint) + "{Enter}"), ' ');  // PDF
  ASSERT_EQ(f.Files().size(), 1u);
  const auto sheets = test::PdfWords(f.Files()[0], printer::kDefaultFontSize);
  if (sheets.empty()) GTEST_SKIP() << "pdftotext is not installed";
  ASSERT_EQ(sheets.size(), 2u);
  const struct {
    std::string word;
    int row, col;
  } cells[] = {
      {"DATE", 2, 2},        {"01/03/24", 2, 12}, {"ACTION", 2, 40},      {"20/04/24", 2, 58}, {"CLIENT", 4, 2},
      {"C000000001", 4, 11}, {"SARL", 4, 23},     {"VRP", 6, 2},          {"0042", 6, 11},     {"CODE", 6, 17},
      {"950007", 6, 24},     {"TYPE", 6, 32},     {"IMPAYEE", 6, 39},     {"FACTURE:", 8, 2},  {"F12345", 8, 11},
      {"MONTANT:", 8, 22},   {"1234.50", 8, 31},  {"COMMENTAIRE", 11, 1}, {"L01", 13, 4},      {"L02", 14, 4},
      {"L42", 54, 4},
  };
  for (const auto& c : cells) ExpectAt(sheets[0], c.word, c.row, c.col);
  EXPECT_EQ(test::FindWord(sheets[0], "L43"), nullptr) << "the page ends after row 54";
  ExpectAt(sheets[1], "L43", 1, 4);
  ExpectAt(sheets[1], "L45", 3, 4);
}

TEST(RecordSheet, PageCountsAndAContactWithoutInvoice) {
  // (comment lines, sheets, words on the last sheet): an empty comment
  // prints the record and a blank line; 42 lines fill the first sheet to
  // row 54 and the last eject sends out an empty one.
  const struct {
    int lines;
    size_t sheets;
    bool last_empty;
  } cases[] = {{0, 1, false}, {42, 2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    ZoomFixture f(Date::FromYmd(2024, 3, 1), "VISITE", c.lines == 0 ? "" : LongComment(c.lines));
    f.Menu(std::string(kPrint) + "{Enter}");
    ASSERT_EQ(f.Files().size(), 1u);
    const auto sheets = test::PdfWords(f.Files()[0], printer::kDefaultFontSize);
    if (sheets.empty()) GTEST_SKIP() << "pdftotext is not installed";
    ASSERT_EQ(sheets.size(), c.sheets);
    EXPECT_EQ(sheets.back().empty(), c.last_empty);
    EXPECT_EQ(test::FindWord(sheets[0], "FACTURE:"), nullptr);
    EXPECT_EQ(test::FindWord(sheets[0], "MONTANT:"), nullptr);
    ExpectAt(sheets[0], "COMMENTAIRE", 11, 1);
  }
}

TEST(RecordSheet, CancellingThePrinterChoicePrintsNothing) {
  ZoomFixture f;
  EXPECT_EQ(f.Menu(std::string(kPrint) + "{Esc}"), ' ');
  EXPECT_TRUE(f.Files().empty());
  EXPECT_FALSE(f.s.printer.object().lActive());
}

}  // namespace
}  // namespace veldor::disputes
