// The zoom of the history on each kind of document, with the invoice view
// and the record form and menu behind it, driven from the history by keys.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "events/event_fixture.h"
#include "events/events.h"

namespace veldor::events {
namespace {

using testing::Contact;
using testing::D;
using testing::Event;
using testing::EventFixture;
using testing::Row;

constexpr const char* kA = "C340010001";
constexpr const char* kB = "C340010002";
const std::string kNoRef(10, ' ');
constexpr std::string_view kRecordKeys = "F1-HELP     F2-MENU";
// The record menu's entries from "RETOUR", the bar starting on it; the
// list wraps.
constexpr std::string_view kChange = "{F2}{Down}{Enter}", kDelete = "{F2}{Up}{Enter}";

Value Str(std::string_view text) { return Value::Str(std::string(text)); }

// An invoice (or, without instalment, a credit note) of head office.
Row Invoice(std::string_view number, std::string_view instalment, std::string_view ref, double total) {
  return {{"FACTURE", Str(number)},
          {"ECH", Str(instalment)},
          {"REFCLI", Str(ref)},
          {"COMMANDE", Str("C00007")},
          {"REGION", Str("0042")},
          {"C_STATUS", Str(instalment.empty() ? "00" : "60")},
          {"DFACT", Value::Dat(D(2024, 1, 15))},
          {"D_COMM", Value::Dat(D(2024, 1, 10))},
          {"MONTANT", Value::Num(total, 2)},
          {"CP1", Str("C")},
          {"MECH1", Value::Num(total, 2)},
          {"DECH1", Value::Dat(D(2024, 2, 14))},
          {"RECH1", Value::Bool(!instalment.empty())}};
}

// Invoices in record order, not key order: A's number with two
// instalments, and the next number another customer's.
std::vector<Row> Invoices() {
  return {Invoice("100124", "01", kB, 300), Invoice("100123", "02", kA, 200), Invoice("100123", "01", kA, 100)};
}

// The first customer's fields besides its name: its last visit and
// follow-up.
const Row kFirst = {
    {"CLIABV", Str("SARL")}, {"DERNVISIT", Value::Dat(D(2024, 3, 1))}, {"RELANCE", Value::Dat(D(2024, 4, 10))}};

// A contact or dispute of the first customer written on 1 March.
Row Record(std::string_view code, std::string_view type) {
  Row r = Contact(code, kA, type);
  r["REGION"] = Str("0042");
  r["D_ECR"] = Value::Dat(D(2024, 3, 1));
  r["A_DATE"] = Value::Dat(D(2024, 4, 20));
  r["COMMENTAIR"] = Str("Premier passage");
  return r;
}

// The text at (row, col) of a screen shown at a wait.
std::string Cut(const std::vector<std::string>& frame, int row, int col, size_t len) {
  return frame.at(size_t(row)).substr(size_t(col), len);
}

// The index of the first screen shown at a wait with `text` at (row, col),
// from `from` on; -1 when none.
int FrameIndex(const EventFixture& f, int row, int col, std::string_view text, int from = 0) {
  const auto& frames = f.device->frames;
  for (size_t i = size_t(from); i < frames.size(); ++i)
    if (frames[i][size_t(row)].compare(size_t(col), text.size(), text) == 0) return int(i);
  return -1;
}

// The history of the first customer over `keys`, which it must use up,
// leaving the session as it found it and no table open or locked.
void RunHistory(EventFixture& f, std::string_view keys) {
  f.Customer(1);
  f.BindCardKeys();
  const std::string before = test::SessionState(f.s);
  f.Keys(keys);
  EV(f.s, f.s.pub.fref);
  EXPECT_EQ(f.device->pending(), 0u);
  EXPECT_EQ(test::SessionState(f.s), before);
  EXPECT_EQ(f.LeftBehind(), "");
}

TEST(DocumentZoom, AnInvoiceAndACreditNoteShownFromTheirEventsOnEitherKeyOfTheInvoices) {
  for (const char* fact_key : {"FACTURE", "FACTURE+ECH"}) {
    SCOPED_TRACE(fact_key);
    EventFixture f({kA, kB}, kFirst);
    f.Table("EVENT", {Event(kA, D(2024, 1, 15), "FACTURE", "100123/02"), Event(kA, D(2024, 2, 1), "AVOIR", "700001")});
    f.Table("FACT", Invoices(), fact_key);
    f.Table("AVO", {Invoice("700002", "", kB, 50), Invoice("700001", "", kA, 99.5)});
    // The credit note (newest) zoomed, Esc; the invoice zoomed, Esc; Esc.
    RunHistory(f, "{Enter}{Esc}{Down}{Enter}{Esc}{Esc}");

    const int invoice_at = FrameIndex(f, 3, 4, " FACTURE  : ");
    ASSERT_GE(invoice_at, 0);
    const std::vector<std::string>& invoice = f.device->frames[size_t(invoice_at)];
    EXPECT_NE(invoice[0].find("FACTURE"), std::string::npos) << "the window's title";
    const std::vector<std::pair<int, std::string>> invoice_rows = {
        {3, " FACTURE  : 100123/02  du  15/01/24"},
        {6, " COMMANDE : C00007    CLIENT :C340010001  CLIENT C340010001"},
        {7, " STATUS   : 60    DATE COMMANDE  : 10/01/24    REF : "},
        {16, "TOTAL TTC :        200.00    CODE PAIEMENT  : C"},
        {18, "ECHEANCE  :        200.00     DATE ECHEANCE :  14/02/24      REGLE :  Y"}};
    for (const auto& [row, text] : invoice_rows) EXPECT_EQ(Cut(invoice, row, 4, text.size()), text) << "row " << row;

    const int credit_at = FrameIndex(f, 3, 4, " AVOIR    : ");
    ASSERT_GE(credit_at, 0);
    const std::vector<std::string>& credit = f.device->frames[size_t(credit_at)];
    EXPECT_NE(credit[0].find("AVOIR"), std::string::npos) << "the window's title";
    const std::vector<std::pair<int, std::string>> credit_rows = {
        {3, " AVOIR    : 700001  du  15/01/24 "},
        {6, " COMMANDE : C00007    CLIENT :C340010001  CLIENT C340010001"},
        {7, " STATUS   : 00    REF :                 "},  // no order date
        {16, "TOTAL TTC :         99.50      REGLE :  F "},
        {18, std::string(70, ' ')}};  // no instalment
    for (const auto& [row, text] : credit_rows) EXPECT_EQ(Cut(credit, row, 4, text.size()), text) << "row " << row;
    // The form stays inside the window's frame where it leaves room.
    for (const int row : {3, 8, 16, 18}) EXPECT_EQ(Cut(invoice, row, 79, 1), "\xBA") << "row " << row;

    // Esc leaves each zoom for the list as it was.
    for (const int zoom : {credit_at, invoice_at}) {
      ASSERT_LT(size_t(zoom + 1), f.device->frames.size());
      const std::vector<std::string>& list = f.device->frames[size_t(zoom + 1)];
      EXPECT_TRUE(list[8].find("F9 - ZOOM") != std::string::npos && Cut(list, 3, 0, 80) == std::string(80, ' '))
          << "after the zoom of frame " << zoom;
      EXPECT_NE(list[11].find("AVOIR"), std::string::npos) << list[11];
      EXPECT_NE(list[12].find("100123/02"), std::string::npos) << list[12];
    }
    EXPECT_FALSE(f.device->ShowedAnywhere("ERREUR"));
  }
}

TEST(DocumentZoom, AForeignInvoiceOrAMissingInstalmentShowsItsSystemErrorAndNothingOfTheInvoice) {
  struct Case {
    const char* bonref;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"100124/01", std::string("ERREUR SYSTEME 02 ") + kB + " " + kA},  // B's invoice under A's event
      {"100123/03", "ERREUR SYSTEME 02 " + kNoRef + " " + kA},           // no such instalment
      {"100123/  ", "ERREUR SYSTEME 02 " + kNoRef + " " + kA},           // none at all
  };
  for (const char* fact_key : {"FACTURE", "FACTURE+ECH"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(fact_key) + " " + c.bonref);
      EventFixture f({kA, kB}, kFirst);
      f.Table("EVENT", {Event(kA, D(2024, 1, 15), "FACTURE", c.bonref)});
      f.Table("FACT", Invoices(), fact_key);
      // Enter zooms; Esc closes the alarm, the zoom and the list.
      RunHistory(f, "{Enter}{Esc}{Esc}{Esc}");

      EXPECT_TRUE(f.device->ShowedAnywhere(c.message)) << c.message;
      EXPECT_FALSE(f.device->ShowedAnywhere("TOTAL TTC")) << "nothing of the invoice";
      EXPECT_FALSE(f.device->ShowedAnywhere("CLIENT C340010002")) << "nothing of the other customer";
    }
  }
}

// The contact's record and the history around it, through the record menu.
class ContactZoom : public EventFixture {
 public:
  explicit ContactZoom(std::string_view type = "VISITE") : EventFixture({kA, kB}, kFirst) {
    Table("EVENT", {Event(kA, D(2024, 3, 1), type, "950001"), Event(kA, D(2024, 2, 20), "COMMANDE", "C00012")});
    // The code came round again: B's older record comes first under it.
    Row old = Contact("950001", kB, "TELEPHONE");
    old["D_ECR"] = Value::Dat(D(2023, 1, 5));
    Row mine = Record("950001", type);
    mine["FACTURE"] = Str("100123/02");
    mine["MONTANT"] = Value::Num(1234.5, 2);
    Table("LITIGE", {old, mine});
  }

  std::string ClientDate(std::string_view field) { return s.ws.Area(kClientArea)->FieldGet(field).date().Dtos(); }
};

TEST(DocumentZoom, AContactIsShownByItsFormWithTheMenuKeyAndRetourShowsItAgain) {
  ContactZoom f;
  const std::vector<Row> records = f.Stored("LITIGE"), events = f.Stored("EVENT");
  // Enter zooms; F2 and Enter on "RETOUR"; Esc ends the record and the
  // zoom; Esc leaves the list.
  RunHistory(f, "{Enter}{F2}{Enter}{Esc}{Esc}");

  const int shown = FrameIndex(f, 24, 30, kRecordKeys);
  ASSERT_GE(shown, 0);
  const std::vector<std::string>& record = f.device->frames[size_t(shown)];
  EXPECT_NE(record[0].find("VISITE"), std::string::npos) << "the window's title";
  const std::vector<std::tuple<int, int, std::string>> cells = {
      {2, 2, "DATE   :  01/03/24"},
      {2, 40, "ACTION AVANT LE : 20/04/24"},
      {4, 2, "CLIENT : C340010001  SARL   CLIENT C340010001"},
      {6, 2, "VRP    : 0042  CODE : 950001  TYPE : VISITE"},
      {8, 1, std::string(78, ' ')},  // a contact has no invoice
      {11, 1, "COMMENTAIRE :"},
      {13, 1, "Premier passage"}};
  for (const auto& [row, col, text] : cells) EXPECT_EQ(Cut(record, row, col, text.size()), text) << "row " << row;

  const int menu = FrameIndex(f, 18, 52, "RETOUR", shown);
  ASSERT_GT(menu, shown) << "F2 opens the record menu";
  EXPECT_EQ(Cut(f.device->frames[size_t(menu)], 21, 52, 9), "Supprimer");
  EXPECT_EQ(FrameIndex(f, 24, 30, kRecordKeys, menu), menu + 1) << "RETOUR shows the record again at once";
  EXPECT_EQ(Cut(f.device->frames[size_t(menu + 1)], 2, 40, 26), "ACTION AVANT LE : 20/04/24");
  EXPECT_EQ(f.device->CountShowing(24, 30, kRecordKeys), 2);
  EXPECT_EQ(f.Stored("LITIGE"), records) << "nothing written";
  EXPECT_EQ(f.Stored("EVENT"), events);
  EXPECT_EQ(f.ClientDate("DERNVISIT"), "20240301");
  EXPECT_FALSE(f.device->ShowedAnywhere("ERREUR"));
}

TEST(DocumentZoom, AChangeFromTheZoomMovesTheEventAndTheCustomersDates) {
  ContactZoom f;
  // A later writing date and an earlier follow-up date; the comment kept.
  RunHistory(f, "{Enter}" + std::string(kChange) + "140324{Enter}050424{Enter}{CtrlW}{Esc}{Esc}");

  const std::vector<Row> records = f.Stored("LITIGE");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].at("D_ECR").date(), D(2024, 3, 14));
  EXPECT_EQ(records[1].at("A_DATE").date(), D(2024, 4, 5));
  EXPECT_EQ(records[0].at("D_ECR").date(), D(2023, 1, 5)) << "the other customer's record of that code";
  const std::vector<Row> events = f.Stored("EVENT");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].at("D_CRE").date(), D(2024, 3, 14));
  EXPECT_EQ(events[1].at("D_CRE").date(), D(2024, 2, 20)) << "the order's event stays";
  EXPECT_EQ(f.ClientDate("DERNVISIT"), "20240314");
  EXPECT_EQ(f.ClientDate("RELANCE"), "20240405");
  EXPECT_EQ(f.s.ws.Area(EventFixture::kClientArea)->FieldGet("CLISTATUS").str(), "1");

  // The record shown again with its new dates, then the list with the
  // event's.
  const int again = FrameIndex(f, 24, 30, kRecordKeys, FrameIndex(f, 24, 30, kRecordKeys) + 1);
  ASSERT_GE(again, 0);
  EXPECT_EQ(Cut(f.device->frames[size_t(again)], 2, 2, 18), "DATE   :  14/03/24");
  EXPECT_EQ(Cut(f.device->frames[size_t(again)], 2, 58, 8), "05/04/24");
  const std::vector<std::string>& last = f.device->frames.back();
  EXPECT_NE(last[11].find("14/03/24"), std::string::npos) << last[11];
  EXPECT_NE(last[11].find("VISITE"), std::string::npos) << last[11];
}

TEST(DocumentZoom, ADeletionFromTheZoomClosesItAtOnceAndTheHistoryNoLongerListsTheEvent) {
  ContactZoom f;
  // Enter zooms; "Supprimer" confirmed; the list again; Esc leaves.
  RunHistory(f, "{Enter}" + std::string(kDelete) + "O{Esc}");

  // The confirmation answered, the next screen is the list with the
  // order's event alone.
  const auto& frames = f.device->frames;
  ASSERT_GE(frames.size(), 2u);
  EXPECT_NE(frames[frames.size() - 2][19].find("CONFIRMATION SUPPRESSION"), std::string::npos);
  const std::vector<std::string>& list = frames.back();
  EXPECT_NE(list[11].find("COMMANDE"), std::string::npos) << list[11];
  EXPECT_EQ(list[12].find("/24"), std::string::npos) << list[12];
  EXPECT_EQ(f.device->CountShowing(24, 30, kRecordKeys), 1) << "the deleted record is not shown again";

  const std::vector<Row> records = f.Stored("LITIGE");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].at("CLIENT").str(), kB) << "the other customer's record of that code stays";
  const std::vector<Row> events = f.Stored("EVENT");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].at("TYPE").str().substr(0, 8), "COMMANDE");
  EXPECT_FALSE(f.device->ShowedAnywhere("ERREUR"));
}

TEST(DocumentZoom, KeysRunningOutAnywhereInTheRecordLeaveTheSessionAndTheTablesAsTheyWere) {
  const std::vector<std::string> scripts = {
      "{Enter}",                                                // the record shown
      "{Enter}{F2}",                                            // its menu
      "{Enter}" + std::string(kChange) + "14",                  // a date half typed
      "{Enter}" + std::string(kChange) + "{Enter}{Enter}Revu",  // the comment
      "{Enter}" + std::string(kDelete),                         // the confirmation
  };
  for (const std::string& keys : scripts) {
    SCOPED_TRACE(keys);
    ContactZoom f;
    const std::vector<Row> records = f.Stored("LITIGE"), events = f.Stored("EVENT");
    f.Customer(1);
    f.BindCardKeys();
    const std::string before = test::SessionState(f.s);
    f.Keys(keys);

    EXPECT_THROW(EV(f.s, f.s.pub.fref), console::KeysExhausted);

    EXPECT_EQ(test::SessionState(f.s), before);
    EXPECT_EQ(f.LeftBehind(), "");
    EXPECT_EQ(f.Stored("LITIGE"), records);
    EXPECT_EQ(f.Stored("EVENT"), events);
  }
}

TEST(DocumentZoom, ADisputeShowsItsInvoiceAndAmount) {
  ContactZoom f("IMPAYEE");
  RunHistory(f, "{Enter}{Esc}{Esc}");

  const int shown = FrameIndex(f, 24, 30, kRecordKeys);
  ASSERT_GE(shown, 0);
  const std::vector<std::string>& record = f.device->frames[size_t(shown)];
  EXPECT_NE(record[0].find("IMPAYEE"), std::string::npos) << "the window's title";
  EXPECT_EQ(Cut(record, 6, 32, 14), "TYPE : IMPAYEE");
  EXPECT_EQ(Cut(record, 8, 2, 41), "FACTURE: 100123/02  MONTANT:      1234.50");
}

}  // namespace
}  // namespace veldor::events
