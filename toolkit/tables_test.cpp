/*
 * Each test checks the table helpers against a rig session whose data folder holds tables written
 * from the catalogue. The guard tests compare each opened area's number, alias, mode and index
 * files with the catalogue, and check that the area is closed even when the task throws. The
 * lookup tests check that OpenArea, SelectArea and HeaderArea either find the right area or throw
 * a StoreError naming the right file. The lock tests open the same file through a second
 * workspace, whose record locks conflict with the session's. They use that conflict to see when a
 * RecordLock, FileLock or AppendedRecord takes effect and when it is released.
 */
#include "toolkit/tables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/store/error.h"
#include "platform/store/workspace.h"
#include "toolkit/test_rig.h"
#include "toolkit/test_tables.h"
#include "toolkit/toolkit.h"

namespace veldor::toolkit {
namespace {

using testing::Rig;
using testing::Row;

// Tables of the catalogue written in the rig's data folder: their layout,
// three blank records and their index files on the catalogue's keys.
class Tables : public ::testing::Test {
 protected:
  // Three records exist afterwards, so a record appended later is number 4.
  void Make(Table table) { testing::MakeTable(r.s, Def(table).file, {Row{}, Row{}, Row{}}); }
  // The file a StoreError from `work` names, "" when none is thrown.
  template <typename F>
  static std::string Named(F&& work) {
    try {
      work();
    } catch (const store::StoreError& e) {
      // Only a StoreError is caught; any other exception leaves Named and fails the test.
      EXPECT_NE(std::string(e.what()).find("not open"), std::string::npos) << e.what();
      return e.file();
    }
    return "";
  }
  Rig r;
  store::Workspace other;  // a second user: its locks conflict with the session's
};

TEST_F(Tables, AGuardOpensTheCataloguesAreaAliasModeAndIndexesForItsScope) {
  struct Case {
    Table table;
    OpenAs as;
    int area;
    const char* alias;
    bool exclusive;
    std::vector<std::string> indexes;
  } cases[] = {
      {Table::kEvent, {}, 12, "EVENT", false, {"EVENT", "EVECODE"}},
      {Table::kLitige, {}, 20, "LITIGE", false, {"LITIGE", "LITDATE", "LITCLI"}},
      {Table::kClient, {}, 1, "CLIENT", false, {"CLIREF", "CLINOM", "CLICP"}},
      {Table::kOrders, {}, 4, "BON", false, {"COM", "COMCL"}},
      {Table::kAttach, {}, 6, "ATTACH", true, {}},
      {Table::kClient, {OpenAs::Mode::kExclusive, false}, 1, "CLIENT", true, {}},
      {Table::kEvent, {OpenAs::Mode::kShared, true}, 12, "EVENT", false, {"EVENT", "EVECODE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alias);
    // CLIENT and EVENT each appear twice, and the second case reuses the file the first one wrote.
    if (!std::filesystem::exists(r.s.paths.File(Def(c.table).file, ".DBF"))) Make(c.table);
    {
      const TableGuard open(r.s, c.table, c.as);
      // The guard leaves its table's area selected.
      EXPECT_EQ(r.s.ws.Selected(), c.area);
      EXPECT_EQ(&open.area(), r.s.ws.Area(c.area));
      EXPECT_EQ(r.s.ws.Alias(), c.alias);
      EXPECT_EQ(open.area().exclusive(), c.exclusive);
      std::vector<std::string> attached;
      for (int n = 1; n <= open.area().OrderCount(); ++n)
        attached.push_back(std::filesystem::path(open.area().IndexPath(n)).stem().string());
      EXPECT_EQ(attached, c.indexes);
      EXPECT_EQ(&OpenArea(r.s, c.table), &open.area());
    }
    // The area is closed once the guard's scope ends.
    EXPECT_EQ(r.s.ws.Area(c.area), nullptr);
  }
}

TEST_F(Tables, AGuardClosesItsTableWhenTheTaskFails) {
  Make(Table::kEvent);
  EXPECT_THROW(
      {
        const TableGuard open(r.s, Table::kEvent);
        throw std::runtime_error("task failed");
      },
      std::runtime_error);
  // Area 12 is EVENT's catalogue area (see the first case).
  EXPECT_EQ(r.s.ws.Area(12), nullptr);
}

// Each table is found under its own name only: a document table under BON
// is not taken for another, and a table that is not open is an error
// naming its file, never another area.
TEST_F(Tables, AnAreaIsFoundByItsTableOrReportedNamingItsFile) {
  Make(Table::kOrders);
  Make(Table::kStock);
  EXPECT_EQ(Named([&] { OpenArea(r.s, Table::kEvent); }), "EVENT");
  // The name is the catalogue's file name, "C:" prefix included.
  EXPECT_EQ(Named([&] { SelectArea(r.s, Table::kSelectionList); }), "C:TEMPCLIN");
  EXPECT_EQ(Named([&] { HeaderArea(r.s); }), "BON");

  const TableGuard orders(r.s, Table::kOrders);
  const TableGuard stock(r.s, Table::kStock);
  EXPECT_EQ(&OpenArea(r.s, Table::kOrders), &orders.area());
  EXPECT_EQ(&HeaderArea(r.s), &orders.area());
  // Invoices and credit notes share BON with the orders. They are looked up in their own catalogue
  // areas, which are not open, so each is reported as not open.
  EXPECT_EQ(Named([&] { OpenArea(r.s, Table::kInvoices); }), "FACT");
  EXPECT_EQ(Named([&] { OpenArea(r.s, Table::kCreditNotes); }), "AVO");
  EXPECT_EQ(&SelectArea(r.s, Table::kOrders), &orders.area());
  EXPECT_EQ(r.s.ws.Selected(), 4);
}

TEST_F(Tables, ALockLastsItsScopeOrUntilReleased) {
  Make(Table::kEvent);
  const TableGuard event(r.s, Table::kEvent);
  // The second workspace opens the same file as a second user.
  ASSERT_TRUE(other.Use(r.s.paths.File("EVENT", ".DBF").string()));
  store::WorkArea& theirs = other.Current();
  store::WorkArea& ours = event.area();
  ours.Goto(2);
  theirs.Goto(2);
  {
    const RecordLock lock(r.s);
    EXPECT_TRUE(ours.IsLocked());
    // The session's lock makes the other user's lock on the same record fail.
    EXPECT_FALSE(theirs.RLock());
  }
  EXPECT_FALSE(ours.IsLocked());
  EXPECT_TRUE(theirs.RLock());
  theirs.Unlock();

  {
    RecordLock lock(r.s);
    // After Release the record is free at once, and the destructor does nothing more.
    lock.Release();
    EXPECT_TRUE(theirs.RLock());
    theirs.Unlock();
  }
  EXPECT_THROW(
      {
        const RecordLock lock(r.s);
        throw std::runtime_error("save failed");
      },
      std::runtime_error);
  // The lock was released even though the scope ended by an exception.
  EXPECT_TRUE(theirs.RLock());
  theirs.Unlock();

  {
    const FileLock lock(r.s);
    // A whole-file lock also blocks a record lock by the other user.
    EXPECT_FALSE(theirs.RLock());
  }
  EXPECT_TRUE(theirs.RLock());
  theirs.Unlock();

  {
    const AppendedRecord added(r.s);
    // The appended record is number 4, after the three blank rows.
    EXPECT_EQ(ours.RecNo(), 4);
    EXPECT_TRUE(ours.IsLocked());
    theirs.Goto(4);
    EXPECT_FALSE(theirs.RLock());
  }
  EXPECT_TRUE(theirs.RLock());
  theirs.Unlock();
}

// A lock taken on another area than the selected one waits with that
// area's notice and leaves the selection as it was.
TEST_F(Tables, ALockOnAnotherAreaWaitsNamingItAndGivesWayToEsc) {
  Make(Table::kEvent);
  const TableGuard event(r.s, Table::kEvent);
  // Area 3 is selected first, to check that the lock restores this selection.
  r.s.ws.Select(3);
  ASSERT_TRUE(other.Use(r.s.paths.File("EVENT", ".DBF").string()));
  other.Current().Goto(1);
  ASSERT_TRUE(other.Current().RLock());
  event.area().Goto(1);
  // "x" does not end the wait and Esc at the next wait abandons it, which is why exactly two waits
  // are recorded.
  r.Keys("x{Esc}");
  try {
    const RecordLock lock(r.s, event.area());
    ADD_FAILURE() << "locked a record another user holds";
  } catch (const WaitAbandoned& abandoned) {
    EXPECT_EQ(abandoned.file(), "EVENT");
  }
  EXPECT_EQ(r.s.ws.Selected(), 3);
  EXPECT_FALSE(event.area().IsLocked());
  ASSERT_EQ(r.device->waits.size(), 2u);
  // The notice names EVENT, the locked area, not the area that was selected before.
  EXPECT_EQ(r.device->waits[0].row0.substr(0, 15), "VER. ENR. EVENT");
}

}  // namespace
}  // namespace veldor::toolkit
