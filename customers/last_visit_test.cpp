// The last-visit panel of the card and the visit comment of the printout.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "customers/customers.h"
#include "customers/menu_fixture.h"

namespace veldor::customers {
namespace {

using testing::ContactRow;
using testing::EventRow;
using testing::MenuFixture;

constexpr const char* kA = "C340010001";
constexpr const char* kB = "C340010002";

Date D(int y, int m, int d) { return Date::FromYmd(y, m, d); }

// The panel areas LAST_VISIT may open are all closed again afterwards.
void ExpectTablesClosed(Session& s) {
  for (int area : {12, 20, 21, 22}) EXPECT_EQ(s.ws.Area(area), nullptr) << "area " << area;
}

// Only the 10 March visit's comment is drawn, at row 21 and column 5. EVENT's index puts each
// customer's events newest first, so the newer COMMANDE is met first but skipped, because its type
// is not a visit or call. Customer B's visit is never reached, since the scan stops where REFCLI
// changes.
TEST(LastVisitCard, ShowsDatesFollowUpEntryAndNewestVisitComment) {
  MenuFixture f({kA, kB});
  f.Events({
      {kA, D(2024, 1, 5), "VISITE", "950002"},
      {kA, D(2024, 3, 10), "VISITE", "950001"},
      {kA, D(2024, 3, 12), "COMMANDE", "C00012"},  // newer, but an order
      {kB, D(2024, 3, 14), "VISITE", "950003"},    // another customer's
  });
  f.Contacts({
      {"950001", kA, "VISITE", "visite de mars\r\nrappeler en avril"},
      {"950002", kA, "VISITE", "visite de janvier"},
      {"950003", kB, "VISITE", "chez B"},
  });
  store::WorkArea& c = f.Customer(1);
  c.FieldPut("DERNVISIT", Value::Dat(D(2024, 3, 10)));
  c.FieldPut("RELANCE", Value::Dat(D(2024, 4, 1)));
  // Area 5 is selected before the call so that the check on Selected() below proves LAST_VISIT
  // puts the caller's area back.
  f.s.ws.Select(5);  // the caller's area comes back

  EXPECT_EQ(LAST_VISIT(f.s, 20, 5), "");

  EXPECT_EQ(f.At(20, 1, 55), "DERNIERE VISITE : 10/03/24   ACTION AVANT LE : 01/04/24");
  EXPECT_EQ(f.At(21, 5, 20), "visite de mars      ");
  EXPECT_EQ(f.At(22, 5, 20), "rappeler en avril   ");
  ASSERT_EQ(f.s.GetList.size(), 1u);
  EXPECT_EQ(f.s.GetList[0].row(), 20);
  // Column 48 follows from the labels: "DERNIERE VISITE : " starts at column 1 and ends at 19, the
  // date runs to 27, three blanks give 30, and the second label of 18 characters ends at 48.
  EXPECT_EQ(f.s.GetList[0].col(), 48);
  EXPECT_EQ(f.s.GetList[0].value(), Value::Dat(D(2024, 4, 1)));
  EXPECT_EQ(f.s.ws.Selected(), 5);
  ExpectTablesClosed(f.s);
  EXPECT_TRUE(f.device->frames.empty()) << "the panel waits for nothing";
}

TEST(LastVisitCard, FollowUpEntryWritesTheRecord) {
  MenuFixture f({kA});
  f.Customer(1);
  LAST_VISIT(f.s, 20, 5);
  // The keys go into the date entry that LAST_VISIT added to the form. Read() writes RELANCE
  // through the entry's setter, which finds CLIENT again by its area number.
  f.Keys("150624{Enter}");
  f.s.GetList.Read();
  EXPECT_EQ(f.s.ws.Area("CLIENT")->FieldGet("RELANCE"), Value::Dat(D(2024, 6, 15)));
}

// With only an order in EVENT, no comment is looked up, so row 21 stays blank. The follow-up entry
// is still added to the form.
TEST(LastVisitCard, CustomerWithoutVisitShowsDatesOnly) {
  MenuFixture f({kA});
  f.Events({{kA, D(2024, 3, 1), "COMMANDE", "C00001"}});
  f.Customer(1);
  LAST_VISIT(f.s, 20, 5);
  EXPECT_EQ(f.At(20, 1, 47), "DERNIERE VISITE :   /  /     ACTION AVANT LE : ");
  EXPECT_EQ(f.At(21, 0, 80), std::string(80, ' '));
  EXPECT_EQ(f.s.GetList.size(), 1u);
  ExpectTablesClosed(f.s);
}

// LITIGE holds code 950009 only for customer B, so the scan runs to Eof without a match. At Eof
// the CLIENT field reads as ten blanks, which is why the expected message has them. The queued Esc
// answers the alarm, and pending() at the end checks that it was consumed.
TEST(LastVisitCard, VisitWithoutItsRecordRaisesSystemErrorOne) {
  MenuFixture f({kA});
  f.Events({{kA, D(2024, 3, 1), "VISITE", "950009"}});
  f.Contacts({{"950009", kB, "VISITE", "pas pour A"}});  // same code, another customer
  f.Customer(1);
  f.Keys("{Esc}");

  LAST_VISIT(f.s, 20, 5);

  // The dispute table ran out: its CLIENT field is blank in the message.
  const std::string message = std::string("ERREUR SYSTEME 01 ") + std::string(10, ' ') + " " + kA;
  bool shown = false;
  for (const auto& frame : f.device->frames)
    for (const std::string& row : frame) shown = shown || row.find(message) != std::string::npos;
  EXPECT_TRUE(shown);
  EXPECT_EQ(f.At(20, 1, 18), "DERNIERE VISITE : ") << "the card is still shown";
  EXPECT_EQ(f.At(21, 5, 10), std::string(10, ' '));
  EXPECT_EQ(f.device->pending(), 0u);
  ExpectTablesClosed(f.s);
}

struct PrintCase {
  const char* name;
  std::vector<EventRow> events;
  std::vector<ContactRow> contacts;
  std::string comment;
};

// Each case checks one rule of the lookup. The type's words are found inside "VISITETELEPHONE"
// after trimming, the newest event wins by index order and not by record order, a shared code is
// resolved by the customer, and BONREF is cut to the length of LITIGE's CODE field.
TEST(LastVisitPrint, ReturnsTheCommentOfTheNewestVisitOrCall) {
  const std::vector<PrintCase> cases = {
      {"no event", {}, {}, ""},
      {"orders only", {{kA, D(2024, 3, 1), "COMMANDE", "950001"}}, {{"950001", kA, "VISITE", "x"}}, ""},
      {"a short call type counts", {{kA, D(2024, 3, 1), "TEL", "950001"}}, {{"950001", kA, "TEL", "appel"}}, "appel"},
      {"type with blanks round it",
       {{kA, D(2024, 3, 1), "  TELEPHONE", "950001"}},
       {{"950001", kA, "TELEPHONE", "appel"}},
       "appel"},
      {"later date wins over record order",
       {{kA, D(2024, 3, 9), "VISITE", "950002"}, {kA, D(2024, 2, 1), "VISITE", "950001"}},
       {{"950001", kA, "VISITE", "ancienne"}, {"950002", kA, "VISITE", "recente"}},
       "recente"},
      {"a code shared after the counter wrapped",
       {{kA, D(2024, 3, 1), "VISITE", "950001"}},
       {{"950001", kB, "VISITE", "celle de B"}, {"950001", kA, "VISITE", "celle de A"}},
       "celle de A"},
      {"comment record missing", {{kA, D(2024, 3, 1), "VISITE", "950001"}}, {}, ""},
      {"BONREF longer than the code",
       {{kA, D(2024, 3, 1), "VISITE", "950004XYZ"}},
       {{"950004", kA, "VISITE", "suite"}},
       "suite"},
  };
  for (const PrintCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fixture for each case rewrites the tables, so no case sees another case's rows.
    MenuFixture f({kA, kB});
    f.Events(c.events);
    f.Contacts(c.contacts);
    f.Customer(1);
    EXPECT_EQ(LAST_VISIT(f.s, 20, 5, true), c.comment);
    EXPECT_EQ(f.s.GetList.size(), 0u);
    // In print mode nothing is drawn and no alarm is raised, even when the comment record is
    // missing; the result is then simply "".
    EXPECT_EQ(f.At(20, 0, 80), std::string(80, ' ')) << "the printout draws nothing";
    EXPECT_TRUE(f.device->frames.empty()) << "no alarm on the printout";
    ExpectTablesClosed(f.s);
  }
}

}  // namespace
}  // namespace veldor::customers
