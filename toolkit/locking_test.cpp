#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <thread>

#include "platform/store/error.h"
#include "platform/store/workspace.h"
#include "platform/testing/testutil.h"
#include "toolkit/catalogue.h"
#include "toolkit/test_rig.h"
#include "toolkit/test_tables.h"
#include "toolkit/toolkit.h"

namespace veldor::toolkit {
namespace {

using testing::Rig;
using testing::Row;
using namespace std::chrono_literals;

TEST(IndexList, HoldsNoneOneOrTwoTrimmedNames) {
  struct Case {
    const char* list;
    std::vector<std::string> names;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {" CLIREF ", {"CLIREF"}},
      {"STCREF, STRLIB", {"STCREF", "STRLIB"}},
      {"  A ,B  ", {"A", "B"}},
      {"A,B,C", {"A", "B,C"}},  // a third name stays in the second
      {",B", {"", "B"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseIndexList(c.list), c.names) << '"' << c.list << '"';
}

// A CLIENT table of three records in the rig's data folder, and a second
// user of it: another workspace, whose locks conflict with the session's
// even inside one process.
class Locking : public ::testing::Test {
 protected:
  void MakeClient(Rig& r) { r.MakeCodeTable("CLIENT", {"C1", "C2", "C3"}); }
  store::Workspace other;
};

// The row-0 texts shown while the session waited for a key.
std::vector<std::string> Notices(const Rig& r, int timeout_ms = 1000) {
  std::vector<std::string> out;
  for (const auto& w : r.device->waits)
    if (w.timeout_ms == timeout_ms) out.push_back(w.row0.substr(0, 30));
  return out;
}

TEST_F(Locking, FileLockWithAWaitGivesUpAfterThatManyAttempts) {
  Rig r("abcd");  // each key cuts one second short and is swallowed
  MakeClient(r);
  ASSERT_TRUE(other.Use(r.Data("CLIENT.DBF")));
  other.Current().GoTop();
  ASSERT_TRUE(other.Current().RLock());
  ASSERT_TRUE(r.s.ws.Use(r.Data("CLIENT.DBF")));
  r.s.con.SetPos(12, 34);

  EXPECT_FALSE(FIL_LOCK(r.s, 3));
  const std::string notice = "VER. FLOCK CLIENT" + std::string(13, ' ');
  EXPECT_EQ(Notices(r), std::vector<std::string>(3, notice));
  EXPECT_EQ(r.device->pending(), 1u);
  EXPECT_EQ(r.At(0, 0, 20), std::string(20, ' '));
  EXPECT_EQ(r.s.con.Row(), 12);
  EXPECT_EQ(r.s.con.Col(), 34);

  other.Current().Unlock();
  EXPECT_TRUE(FIL_LOCK(r.s, 3));
  EXPECT_EQ(Notices(r).size(), 3u);  // no more waiting
}

TEST_F(Locking, OpenWaitsWithItsNoticeUntilTheExclusiveHolderLetsGo) {
  Rig r("", true);
  MakeClient(r);
  ASSERT_TRUE(other.Use(r.Data("CLIENT.DBF"), "", true));
  std::thread holder([this] {
    std::this_thread::sleep_for(1500ms);
    other.Close();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(NET_USE(r.s, 3, "client", false, ""));
  holder.join();
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1500ms);
  EXPECT_EQ(r.s.ws.Selected(), 3);
  EXPECT_EQ(r.s.ws.Alias(), "CLIENT");
  const auto notices = Notices(r);
  ASSERT_GE(notices.size(), 2u);  // waited past its own wait count
  EXPECT_EQ(notices[0].substr(0, 18), "VEROUILLAGE client");
  EXPECT_EQ(r.At(0, 0, 20), std::string(20, ' '));
}

TEST_F(Locking, RecordLockOutwaitsItsWaitCountAndEndsLockingTheRecord) {
  Rig r("", true);
  MakeClient(r);
  ASSERT_TRUE(other.Use(r.Data("CLIENT.DBF")));
  other.Current().Goto(2);
  ASSERT_TRUE(other.Current().RLock());
  std::thread holder([this] {
    std::this_thread::sleep_for(1500ms);
    other.Current().Unlock();
  });
  ASSERT_TRUE(NET_USEE(r.s, "CLIENT", false, "CLI"));
  r.s.ws.Current().Goto(2);
  EXPECT_TRUE(REC_LOCK(r.s));
  holder.join();
  EXPECT_TRUE(r.s.ws.Current().IsLocked());
  const auto notices = Notices(r);
  ASSERT_GE(notices.size(), 2u);
  EXPECT_EQ(notices[0].substr(0, 14), "VER. ENR. CLI ");
}

// The other user lets go at the fifth wait: the routines that wait without
// limit are still waiting then, whatever their wait count.
TEST_F(Locking, UnlimitedWaitsLastUntilTheOtherUserLetsGo) {
  struct Case {
    const char* name;
    bool other_locks_file;  // else it locks record 2
    std::function<bool(Session&)> call;
    std::string notice;
  } cases[] = {
      {"FIL_LOCK(0)", false, [](Session& s) { return FIL_LOCK(s, 0); }, "VER. FLOCK CLIENT"},
      {"FIL_LOCK()", false, [](Session& s) { return FIL_LOCK(s); }, "VER. FLOCK CLIENT"},
      {"REC_LOCK", false, [](Session& s) { return REC_LOCK(s); }, "VER. ENR. CLIENT"},
      {"ADD_REC", true, [](Session& s) { return ADD_REC(s); }, "VER. APP. CLIENT"},
  };
  for (const Case& c : cases) {
    Rig r;
    MakeClient(r);
    store::Workspace holder;
    ASSERT_TRUE(holder.Use(r.Data("CLIENT.DBF")));
    holder.Current().Goto(2);
    ASSERT_TRUE(c.other_locks_file ? holder.Current().FLock() : holder.Current().RLock());
    r.device->on_wait = [&holder](int n) {
      if (n == 5) holder.Current().Unlock();
    };
    ASSERT_TRUE(NET_USEE(r.s, "CLIENT", false));
    r.s.ws.Current().Goto(2);
    EXPECT_TRUE(c.call(r.s)) << c.name;
    const auto notices = Notices(r);
    EXPECT_EQ(notices.size(), 5u) << c.name;
    if (!notices.empty()) {
      EXPECT_EQ(notices.back().substr(0, c.notice.size()), c.notice) << c.name;
    }
  }
}

// Esc gives up a wait that only the other user could end: the routine
// throws WaitAbandoned naming what it waited for, with the notice gone and
// the cursor where it was; another key is swallowed and the wait goes on.
TEST_F(Locking, EscGivesUpAnUnlimitedWait) {
  struct Case {
    const char* name;
    int other;  // 0: opens the table exclusively, 1: locks record 2, 2: locks the file
    std::function<bool(Session&)> call;
    std::string file;
  } cases[] = {
      {"NET_USE", 0, [](Session& s) { return NET_USE(s, 3, "CLIENT", false, ""); }, "CLIENT"},
      {"FIL_LOCK", 1, [](Session& s) { return FIL_LOCK(s); }, "CLIENT"},
      {"REC_LOCK", 1, [](Session& s) { return REC_LOCK(s); }, "CLIENT"},
      {"ADD_REC", 2, [](Session& s) { return ADD_REC(s); }, "CLIENT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r("x{Esc}");
    MakeClient(r);
    store::Workspace holder;
    ASSERT_TRUE(holder.Use(r.Data("CLIENT.DBF"), "", c.other == 0));
    holder.Current().Goto(2);
    if (c.other == 1) {
      ASSERT_TRUE(holder.Current().RLock());
    }
    if (c.other == 2) {
      ASSERT_TRUE(holder.Current().FLock());
    }
    if (c.other != 0) {
      ASSERT_TRUE(NET_USEE(r.s, "CLIENT", false));
      r.s.ws.Current().Goto(2);
    }
    r.s.con.SetPos(12, 34);
    bool ended = true;
    try {
      c.call(r.s);
    } catch (const WaitAbandoned& abandoned) {
      ended = false;
      EXPECT_EQ(abandoned.file(), c.file);
    }
    EXPECT_FALSE(ended);
    EXPECT_EQ(Notices(r).size(), 2u);
    EXPECT_EQ(r.At(0, 0, 20), std::string(20, ' '));
    EXPECT_EQ(r.s.con.Row(), 12);
    EXPECT_EQ(r.s.con.Col(), 34);
  }
  EXPECT_TRUE(UnlessAbandoned([] {}));
  EXPECT_FALSE(UnlessAbandoned([] { throw WaitAbandoned("CLIENT"); }));
}

TEST_F(Locking, AppendLeavesANewBlankRecordCurrentAndLocked) {
  Rig r;
  MakeClient(r);
  ASSERT_TRUE(NET_USEE(r.s, "CLIENT", false));
  EXPECT_TRUE(ADD_REC(r.s));
  EXPECT_EQ(r.s.ws.Current().RecNo(), 4);
  EXPECT_TRUE(r.s.ws.Current().IsLocked());
  EXPECT_EQ(r.s.ws.Current().FieldGet("CODE"), Value::Str("  "));
  EXPECT_TRUE(Notices(r).empty());
}

TEST_F(Locking, IndexListBecomesOrdersOneAndTwo) {
  Rig r;
  // A table of no catalogue, so that its indexes may have any key.
  r.MakeCodeTable("CODES", {"C1", "C2", "C3"});
  r.s.ws.Select(9);
  ASSERT_TRUE(r.s.ws.Use(r.Data("CODES.DBF"), "", true));
  r.s.ws.Current().CreateIndex(r.Data("CLIREF.NTX"), "CODE");
  r.s.ws.Current().CreateIndex(r.Data("CLINOM.NTX"), "LIBELLE");
  r.s.ws.Close();

  ASSERT_TRUE(NET_USE(r.s, 1, "CODES", false, " cliref , CLINOM "));
  store::WorkArea& t = r.s.ws.Current();
  EXPECT_EQ(t.OrderCount(), 2);
  EXPECT_EQ(t.IndexOrd(), 1);
  EXPECT_EQ(t.IndexKey(1), "CODE");
  EXPECT_EQ(t.IndexKey(2), "LIBELLE");

  ASSERT_TRUE(NET_USE(r.s, 1, "CODES", false, "CLINOM"));
  EXPECT_EQ(r.s.ws.Current().OrderCount(), 1);
  EXPECT_EQ(r.s.ws.Current().IndexKey(1), "LIBELLE");
  ASSERT_TRUE(NET_USE(r.s, 1, "CODES", false, ""));
  EXPECT_EQ(r.s.ws.Current().OrderCount(), 0);

  // Past the first comma everything is the second name: no such file.
  EXPECT_THROW(NET_USE(r.s, 1, "CODES", false, "CLIREF,CLINOM,CLICP"), store::StoreError);
}

TEST_F(Locking, ABrokenIndexFileIsReportedNotRetriedForever) {
  Rig r;
  MakeClient(r);
  for (const std::string& bytes : {std::string(), std::string(1024, '\0'), std::string(2048, 'x')}) {
    std::ofstream(r.Data("CLIREF.NTX"), std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_THROW(NET_USE(r.s, 1, "CLIENT", false, "CLIREF"), store::StoreError) << bytes.size();
  }
}

TEST_F(Locking, AMissingTableIsTheStoresErrorNotAWait) {
  Rig r;
  EXPECT_THROW(NET_USE(r.s, 1, "NOTABLE", false, ""), store::StoreError);
  EXPECT_TRUE(Notices(r).empty());
}

// Index files on another key than the catalogue's, as head office or a
// repair tool may leave them: each open through the toolkit refuses, in
// French and naming the index file, without writing a byte; the same key
// written another way is accepted; an exclusive open rebuilds a file the
// system builds.
class IndexKeys : public ::testing::Test {
 protected:
  // `file` of the catalogue with one blank record, and its index files on
  // `keys` (tag -> key and order; the catalogue's for the others).
  void Make(std::string_view file, const std::map<std::string, testing::TableShape::Key>& keys = {}) {
    testing::MakeTable(r.s, file, {Row{}}, {.keys = keys});
  }
  // An index list takes two names at most: the table's first two.
  std::string Indexes(std::string_view file) {
    const auto& ix = FindTable(file)->indexes;
    return std::string(ix[0].tag) + (ix.size() > 1 ? "," + std::string(ix[1].tag) : "");
  }
  Rig r;
};

TEST_F(IndexKeys, AnIndexOnAnotherKeyIsRefusedNamingItsFile) {
  struct Case {
    const char* file;
    const char* tag;
    std::string key;
    bool descending;
  };
  const Case cases[] = {
      {"COM", "COM", "REFCLI", false},                  // would offer an existing order for confirmation
      {"COM", "COMCL", "COMMANDE", false},              // "VIDE" for a customer with orders
      {"EVENT", "EVENT", "BONREF", true},               // hides the last visit
      {"EVENT", "EVENT", "REFCLI+DTOS(D_CRE)", false},  // the right key, the wrong way round
      {"LITIGE", "LITIGE", "CLIENT", false},            // an unnamed system error
      {"CLIENT", "CLINOM", "CLINOM", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.tag + " on " + c.key);
    Make(c.file, {{c.tag, {c.key, c.descending}}});
    const std::string ntx = r.Data(std::string(c.tag) + ".NTX");
    const std::string before = test::ReadBytes(ntx);
    try {
      NET_USE(r.s, 30, c.file, false, Indexes(c.file));
      ADD_FAILURE() << "opened";
    } catch (const store::StoreError& e) {
      EXPECT_EQ(e.file(), ntx);
      EXPECT_NE(std::string(e.what()).find("fichier d'index sur la clé " + c.key), std::string::npos) << e.what();
    }
    EXPECT_EQ(test::ReadBytes(ntx), before);
    r.s.ws.CloseAll();
  }
}

TEST_F(IndexKeys, TheCataloguesKeyWrittenAnotherWayIsAccepted) {
  Make("COM", {{"COM", {"COM->commande"}}, {"COMCL", {" REFCLI "}}});
  ASSERT_TRUE(NET_USE(r.s, 4, "COM", false, "COM,COMCL", "BON"));
  EXPECT_EQ(r.s.ws.Current().OrderCount(), 2);
  // A work index the catalogue does not attach to the table is its own.
  r.s.ws.Current().CreateIndex(r.Data("TEMP.NTX"), "D_COMM");
  ASSERT_TRUE(NET_USE(r.s, 4, "COM", false, "COM,TEMP", "BON"));
}

// Exclusive: nobody else reads the file, so the system builds it again on
// its key; shared, with another station (a child process) reading it
// meanwhile, it is refused and the file is left whole.
TEST_F(IndexKeys, RebuiltOnlyWhereTheTableIsOpenExclusively) {
  Make("EVENT", {{"EVECODE", {"REFCLI"}}});
  int ready[2], leave[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(leave), 0);
  std::fflush(nullptr);
  const pid_t station = ::fork();
  if (station == 0) {
    ::close(leave[1]);  // so that the parent's close ends the read below
    store::Workspace other;
    other.Use(test::OtherClient(r.Data("EVENT.DBF")).string(), "", false);
    other.Current().SetIndex(test::OtherClient(r.Data("EVECODE.NTX")).string());
    char c = 1;
    (void)!::write(ready[1], &c, 1);
    (void)!::read(leave[0], &c, 1);
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  const std::string before = test::ReadBytes(r.Data("EVECODE.NTX"));
  EXPECT_THROW(NET_USE(r.s, 12, "EVENT", false, "EVENT,EVECODE"), store::StoreError);
  EXPECT_EQ(test::ReadBytes(r.Data("EVECODE.NTX")), before);
  r.s.ws.CloseAll();
  ::close(leave[1]);
  int status = 0;
  ::waitpid(station, &status, 0);
  for (int fd : {ready[0], ready[1], leave[0]}) ::close(fd);
  ASSERT_TRUE(WIFEXITED(status));

  ASSERT_TRUE(NET_USE(r.s, 12, "EVENT", true, "EVENT,EVECODE"));
  store::WorkArea& event = r.s.ws.Current();
  EXPECT_EQ(event.OrderCount(), 2);
  EXPECT_EQ(event.IndexOrd(), 1);
  EXPECT_EQ(event.IndexKey(2), "BONREF");
  EXPECT_EQ(event.VerifyOrder(2), "");
  r.s.ws.CloseAll();
  ASSERT_TRUE(NET_USE(r.s, 12, "EVENT", false, "EVENT,EVECODE"));
}

}  // namespace
}  // namespace veldor::toolkit
