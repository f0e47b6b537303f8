// The event history and the zoom on one event, driven by keys.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "events/event_fixture.h"
#include "events/events.h"
#include "platform/console/keys.h"

namespace veldor::events {
namespace {

using testing::Contact;
using testing::D;
using testing::Event;
using testing::EventFixture;
using testing::Header;
using testing::Row;

// Two customer codes of the same width; fixtures are made with both so that one customer's records
// sit beside the other's.
constexpr const char* kA = "C340010001";
constexpr const char* kB = "C340010002";
// Ten blanks, as wide as a customer code; the alarms below carry it in the place of the document's
// own customer when no document was found.
const std::string kNoRef(10, ' ');

// The browse's rows of events (date, type, reference) on the first screen
// that listed any, top to bottom.
std::vector<std::string> ListedRows(const EventFixture& f) {
  std::vector<std::string> out;
  // Frames are taken in the order they were drawn, and only rows 8 to 22 are searched; a row
  // counts when it holds "/24", which every test event's date has, e.g. "10/03/24".
  for (const auto& frame : f.device->frames) {
    for (int r = 8; r <= 22; ++r)
      if (frame[size_t(r)].find("/24") != std::string::npos) out.push_back(frame[size_t(r)]);
    // Stops at the first frame with any listed row, so redraws after a zoom or a key are not
    // counted twice.
    if (!out.empty()) break;
  }
  return out;
}

// Four events of A and one of B: the list must hold A's four, newest first, with B's left out; Esc
// then leaves with the session and the screen as they were.
TEST(EventHistory, ListsTheCustomersEventsNewestFirstInIndexOrder) {
  EventFixture f({kA, kB});
  f.Table("EVENT", {Event(kA, D(2024, 1, 5), "FACTURE", "000101-01"), Event(kA, D(2024, 3, 10), "COMMANDE", "C00012"),
                    Event(kB, D(2024, 3, 14), "VISITE", "950003"), Event(kA, D(2024, 3, 10), "VISITE", "950001"),
                    Event(kA, D(2024, 2, 1), "AVOIR", "A00007")});
  f.Customer(1);
  f.BindCardKeys();
  // Snapshot of the session before the history runs, compared at the end: browsing must change
  // nothing in it.
  const std::string before = test::SessionState(f.s);
  f.Keys("{Esc}");

  EV(f.s, f.s.pub.fref);

  // The two events of 10 March come in the order the index keeps them.
  store::Workspace other;
  other.Select(1);
  other.Use(f.Data("EVENT.DBF"), "EVENT", false);
  other.Current().SetIndex(f.Data("EVENT.NTX"));
  std::vector<std::string> same_day;
  // The seek key is the customer code followed by the date as yyyymmdd, so it lands on A's first
  // event of that day; the loop stops at the first record of another date.
  for (other.Current().Seek(Value::Str(std::string(kA) + "20240310"));
       !other.Current().Eof() && other.Current().FieldGet("D_CRE").date() == D(2024, 3, 10); other.Current().Skip())
    same_day.push_back(other.Current().FieldGet("BONREF").str().substr(0, 6));
  ASSERT_EQ(same_day.size(), 2u);

  const std::vector<std::string> rows = ListedRows(f);
  // A has four events (5 Jan, 1 Feb and two on 10 March); a fifth row would be B's visit.
  ASSERT_EQ(rows.size(), 4u) << "B's visit is not listed";
  EXPECT_NE(rows[0].find(same_day[0]), std::string::npos) << rows[0];
  EXPECT_NE(rows[1].find(same_day[1]), std::string::npos) << rows[1];
  // Rows 2 and 3 are 1 February and then 5 January: newest first after the two of 10 March.
  EXPECT_NE(rows[2].find("01/02/24"), std::string::npos) << rows[2];
  EXPECT_NE(rows[2].find("AVOIR"), std::string::npos) << rows[2];
  EXPECT_NE(rows[3].find("05/01/24"), std::string::npos) << rows[3];
  EXPECT_NE(rows[3].find("000101-01"), std::string::npos) << rows[3];
  EXPECT_TRUE(f.device->Showed(8, "F9 - ZOOM")) << "the box's title";
  EXPECT_FALSE(f.device->ShowedAnywhere("ERREUR")) << "Esc leaves without a zoom";
  // Every key given was read.
  EXPECT_EQ(f.device->pending(), 0u);
  EXPECT_EQ(test::SessionState(f.s), before);
  EXPECT_EQ(f.LeftBehind(), "");
  EXPECT_EQ(f.At(10, 0, 80), std::string(80, ' ')) << "the screen is cleared";
}

// Only B has an event, so the current customer's history is empty and a notice is shown instead of
// the list.
TEST(EventHistory, CustomerWithoutEventsGetsTheEmptyNoticeClosedOnlyByEsc) {
  EventFixture f({kA, kB});
  f.Table("EVENT", {Event(kB, D(2024, 3, 14), "VISITE", "950003")});
  f.Customer(1);
  const std::string before = test::SessionState(f.s);
  f.Keys("{Enter}x{Esc}");

  EV(f.s, f.s.pub.fref);

  // The byte at row 18, column 1 shows in three frames: the notice, then again after Enter and
  // after x, neither of which closes it.
  EXPECT_EQ(f.device->CountShowing(18, 1, "\xC9"), 3) << "the notice stays through Enter and x";
  EXPECT_TRUE(f.device->Showed(18, "VIDE"));
  EXPECT_FALSE(f.device->Showed(8, "F9 - ZOOM")) << "no list is drawn";
  EXPECT_EQ(f.device->pending(), 0u);
  EXPECT_EQ(test::SessionState(f.s), before);
  EXPECT_EQ(f.LeftBehind(), "");
}

// Only Enter is given, so the key reader runs dry inside the zoom and throws; the session must
// still match the snapshot and nothing may be left behind.
TEST(EventHistory, KeysRunningOutInsideTheZoomLeaveTheSessionAsItWas) {
  EventFixture f({kA});
  f.Table("EVENT", {Event(kA, D(2024, 3, 10), "COMMANDE", "C00012")});
  f.Table("COM", {Header("C00012", kA)});
  f.Customer(1);
  f.BindCardKeys();
  const std::string before = test::SessionState(f.s);
  f.Keys("{Enter}");

  EXPECT_THROW(EV(f.s, f.s.pub.fref), console::KeysExhausted);

  EXPECT_EQ(test::SessionState(f.s), before);
  EXPECT_EQ(f.LeftBehind(), "");
}

TEST(EventZoom, OrderIsShownInDisplayModeUnderBonInAreaFour) {
  EventFixture f({kA});
  // The event's reference is longer than the order number; the zoom still finds C00012, using only
  // its first six characters.
  f.Table("EVENT", {Event(kA, D(2024, 3, 10), "COMMANDE", "C00012XYZ")});
  // C00011 comes first in COM, so showing C00012 proves the zoom seeks the right order.
  f.Table("COM", {Header("C00011", kA), Header("C00012", kA)});
  f.Customer(1);
  const std::string before = test::SessionState(f.s);
  f.Keys("{Enter}x{Esc}{Esc}");

  EV(f.s, f.s.pub.fref);

  const std::vector<std::string> zoom = f.device->FrameWith("COMM.  : C00012");
  ASSERT_FALSE(zoom.empty()) << "the order's form";
  EXPECT_NE(zoom[0].find("COMMANDE"), std::string::npos) << "the window is titled with the type";
  // Drawn at row 2, column 4 twice: when the zoom opens, and again after x; Esc then closes it.
  EXPECT_EQ(f.device->CountShowing(2, 4, "COMM.  : C00012"), 2) << "x is ignored, Esc closes";
  EXPECT_FALSE(f.device->ShowedAnywhere("ERREUR"));
  EXPECT_EQ(f.device->pending(), 0u);
  EXPECT_EQ(test::SessionState(f.s), before);
  EXPECT_EQ(f.LeftBehind(), "");
}

struct ErrorCase {
  const char* name;
  Row event;
  // The table the zoom looks the document up in, and the records it is given.
  const char* table;
  std::vector<Row> rows;
  std::string message;
  bool deleted = false;  // the table's first record is marked deleted
};

TEST(EventZoom, MissingDeletedOrForeignDocumentsGiveTheirSystemErrorAndNothingElse) {
  // Each message is the error number of the document's kind (01 contacts, 02 invoices, 03 credit
  // notes, 04 orders), then the document's own customer or blanks, then A's code; a contact held
  // only under B gives blanks, unlike orders and credit notes.
  const std::vector<ErrorCase> cases = {
      {"invoice missing",
       Event(kA, D(2024, 3, 1), "FACTURE", "000101-01"),
       "FACT",
       {},
       "ERREUR SYSTEME 02 " + kNoRef + " " + kA},
      {"credit note missing",
       Event(kA, D(2024, 3, 1), "AVOIR", "A00007"),
       "AVO",
       {Header("A00008", kA)},
       "ERREUR SYSTEME 03 " + kNoRef + " " + kA},
      {"credit note of another customer",
       Event(kA, D(2024, 3, 1), "AVOIR", "A00007"),
       "AVO",
       {Header("A00007", kB)},
       std::string("ERREUR SYSTEME 03 ") + kB + " " + kA},
      {"order missing",
       Event(kA, D(2024, 3, 1), "COMMANDE", "C00012"),
       "COM",
       {},
       "ERREUR SYSTEME 04 " + kNoRef + " " + kA},
      {"order deleted",
       Event(kA, D(2024, 3, 1), "COMMANDE", "C00012"),
       "COM",
       {Header("C00012", kA)},
       "ERREUR SYSTEME 04 " + kNoRef + " " + kA,
       true},
      {"order of another customer",
       Event(kA, D(2024, 3, 1), "COMMANDE", "C00012"),
       "COM",
       {Header("C00012", kB)},
       std::string("ERREUR SYSTEME 04 ") + kB + " " + kA},
      {"contact missing",
       Event(kA, D(2024, 3, 1), "VISITE", "950001"),
       "LITIGE",
       {},
       "ERREUR SYSTEME 01 " + kNoRef + " " + kA},
      {"contact code of another customer only",
       Event(kA, D(2024, 3, 1), "LITIGE", "950001"),
       "LITIGE",
       {Contact("950001", kB, "LITIGE")},
       "ERREUR SYSTEME 01 " + kNoRef + " " + kA},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    EventFixture f({kA, kB});
    f.Table("EVENT", {c.event});
    f.Table(c.table, c.rows);
    // Record 1 is marked deleted through a separate workspace opened for writing, before the
    // fixture's session starts.
    if (c.deleted) {
      store::Workspace other;
      other.Select(1);
      other.Use(f.Data(std::string(c.table) + ".DBF"), "T", true);
      other.Current().Goto(1);
      other.Current().Delete();
    }
    f.Customer(1);
    f.BindCardKeys();
    const std::string before = test::SessionState(f.s);
    // Enter zooms; Esc closes the alarm, the zoom and the list.
    f.Keys("{Enter}{Esc}{Esc}{Esc}");

    EV(f.s, f.s.pub.fref);

    const std::vector<std::string> alarm = f.device->FrameWith(c.message);
    ASSERT_FALSE(alarm.empty()) << c.message;
    // Neither an order form nor a contact record may be drawn after the alarm.
    EXPECT_EQ(f.device->CountShowing(2, 4, "COMM."), 0) << "no document shown";
    EXPECT_FALSE(f.device->ShowedAnywhere("F2-MENU")) << "no record shown";
    EXPECT_EQ(f.device->pending(), 0u);
    EXPECT_EQ(test::SessionState(f.s), before);
    EXPECT_EQ(f.LeftBehind(), "");
  }
}

// B's contact comes first under the code A's event names; the zoom must pass over it and show A's
// record.
TEST(EventZoom, ContactRecordOfTheCustomerIsShownWithItsMenuKeyUntilEsc) {
  EventFixture f({kA, kB});
  f.Table("EVENT", {Event(kA, D(2024, 3, 1), "VISITE", "950001")});
  // The code came round again: B's record comes first under it.
  f.Table("LITIGE", {Contact("950001", kB, "VISITE"), Contact("950001", kA, "VISITE")});
  f.Table("LITCOD", {});
  f.Customer(1);
  f.BindCardKeys();
  const std::string before = test::SessionState(f.s);
  // Enter zooms; a key shows the record again; Esc ends the record, whose
  // stuffed Esc ends the zoom; Esc leaves the list.
  f.Keys("{Enter}x{Esc}{Esc}");

  EV(f.s, f.s.pub.fref);

  const std::string keys = "F1-HELP     F2-MENU";
  // The key line at row 24, column 30 shows twice: when the record opens and again after x.
  EXPECT_EQ(f.device->CountShowing(24, 30, keys), 2) << "centred on row 24, shown twice";
  EXPECT_FALSE(f.device->ShowedAnywhere("ERREUR"));
  EXPECT_EQ(f.device->pending(), 0u);
  EXPECT_EQ(test::SessionState(f.s), before);
  EXPECT_EQ(f.LeftBehind(), "");
}

}  // namespace
}  // namespace veldor::events
