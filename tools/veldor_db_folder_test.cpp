// veldor-db verify and backup on a whole data folder, the demo data set
// made by veldor-demo, with the faults head office must be told of.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/store/workspace.h"
#include "platform/testing/testutil.h"

namespace veldor::store {
namespace {

using test::RunTool;
using test::ScratchDir;
using test::ShellQuote;

// A demo folder of a few hundred customers in a fresh scratch folder.
struct DemoFolder {
  ScratchDir dir{"folder"};
  std::string data = dir / "data";
  DemoFolder() {
    const test::ToolRun r = RunTool("veldor-demo", ShellQuote(data) + " --customers 300");
    EXPECT_EQ(r.status, 0) << r.err;
  }
  std::string File(const std::string& name) const { return data + "/" + name; }
  // Opens `table` exclusively and runs `change` on its first record that
  // `pick` accepts.
  void Change(const std::string& table, const std::function<bool(WorkArea&)>& pick,
              const std::function<void(WorkArea&)>& change) const {
    Workspace ws;
    ASSERT_TRUE(ws.Use(File(table), "", true));
    WorkArea& a = ws.Current();
    for (int64_t r = 1; r <= a.LastRec(); ++r) {
      a.Goto(r);
      if (!a.Deleted() && pick(a)) {
        change(a);
        return;
      }
    }
    ADD_FAILURE() << "no record to change in " << table;
  }
};

bool Any(WorkArea&) { return true; }

void SetByte(const std::string& path, size_t at, int value) {
  std::string b = test::ReadBytes(path);
  b[at] = char(value);
  test::WriteBytes(path, b);
}

// Every key of an index gone: its root page (a leaf) says it holds none.
void ZeroRootCount(const std::string& path) {
  const std::string b = test::ReadBytes(path);
  const size_t root = size_t(uint8_t(b[4])) | size_t(uint8_t(b[5])) << 8 | size_t(uint8_t(b[6])) << 16;
  SetByte(path, root, 0);
  SetByte(path, root + 1, 0);
}

TEST(VeldorDbVerify, ADemoFolderVerifiesAndEachFaultIsReportedNamingItsFile) {
  struct Case {
    std::string what;
    std::function<void(DemoFolder&)> damage;
    std::string named;  // the file the fault line names
    std::string says;
  };
  const Case cases[] = {
      {"none", [](DemoFolder&) {}, "", ""},
      {"COM.NTX keyed on REFCLI",
       [](DemoFolder& f) {
         Workspace ws;
         ASSERT_TRUE(ws.Use(f.File("COM.DBF"), "", true));
         ws.Current().CreateIndex(f.File("COM.NTX"), "REFCLI");
       },
       "COM.NTX", "keyed on REFCLI"},
      {"an index behind its table",
       [](DemoFolder& f) {
         // Changed with no index attached: EVECODE keeps the old key.
         f.Change(
             "EVENT.DBF", [](WorkArea& a) { return a.FieldGet("BONREF").str().rfind("95", 0) != 0; },
             [](WorkArea& a) { a.FieldPut("BONREF", Value::Str("ZZZZZZ")); });
       },
       "EVECODE.NTX", "key"},
      {"a balance behind its orders",
       [](DemoFolder& f) {
         f.Change(
             "CLIENT.DBF", [](WorkArea& a) { return a.FieldGet("CLISOLDE").num() > 0; },
             [](WorkArea& a) { a.FieldPut("CLISOLDE", Value::Num(a.FieldGet("CLISOLDE").num() - 1, 2)); });
       },
       "CLIENT.DBF", "balance"},
      {"a customer in clear",
       [](DemoFolder& f) {
         f.Change("CLIENT.DBF", Any, [](WorkArea& a) { a.FieldPut("CLISCRAMBL", Value::Bool(false)); });
       },
       "CLIENT.DBF", "in clear"},
      {"a contact without its event",
       [](DemoFolder& f) {
         f.Change(
             "EVENT.DBF", [](WorkArea& a) { return a.FieldGet("BONREF").str().rfind("95", 0) == 0; },
             [](WorkArea& a) { a.Delete(); });
       },
       "LITIGE.DBF", "no event"},
      {"an event whose contact is deleted",
       [](DemoFolder& f) { f.Change("LITIGE.DBF", Any, [](WorkArea& a) { a.Delete(); }); }, "EVENT.DBF",
       "no live contact or dispute"},
      {"a memo next-free past the end of the file",
       [](DemoFolder& f) {
         std::string b = test::ReadBytes(f.File("LITIGE.DBT"));
         b[3] = 0x10;
         test::WriteBytes(f.File("LITIGE.DBT"), b);
       },
       "LITIGE.DBT", "past the end"},
      {"PROMOS.NTX rebuilt unique, every key then lost",
       [](DemoFolder& f) {
         Workspace ws;
         ASSERT_TRUE(ws.Use(f.File("PROMOS.DBF"), "", true));
         const std::string key = [&] {
           ws.Current().SetIndex(f.File("PROMOS.NTX"));
           return ws.Current().IndexKey(1);
         }();
         ws.Current().ClearIndexes();
         ws.Current().CreateIndex(f.File("PROMOS.NTX"), key, true);
         ws.CloseAll();
         ZeroRootCount(f.File("PROMOS.NTX"));
       },
       "PROMOS.NTX", "unique"},
      {"an index with condition text",
       [](DemoFolder& f) {
         Workspace ws;
         ASSERT_TRUE(ws.Use(f.File("LITIGE.DBF"), "", true));
         ws.Current().CreateIndex(f.File("LITCLI.NTX"), "CLIENT", false, false, "CLIENT");
       },
       "LITCLI.NTX", "condition"},
      {"a memo table whose version byte says it has none",
       [](DemoFolder& f) { SetByte(f.File("LITIGE.DBF"), 0, 0x03); }, "LITIGE.DBF", "version byte"},
      {"a plain table whose version byte says it has memos",
       [](DemoFolder& f) { SetByte(f.File("LITREG.DBF"), 0, 0x83); }, "LITREG.DBF", "version byte"},
      {"a field of another type than the catalogue's",
       [](DemoFolder& f) { SetByte(f.File("ATTACH.DBF"), 32 + 11, 'C'); }, "ATTACH.DBF", "DATE_MAX is of type C"},
      {"a deletion flag neither blank nor '*'",
       [](DemoFolder& f) {
         const std::string b = test::ReadBytes(f.File("LITREG.DBF"));
         SetByte(f.File("LITREG.DBF"), size_t(uint8_t(b[8])) | size_t(uint8_t(b[9])) << 8, 'X');
       },
       "LITREG.DBF", "deletion flag 0x58"},
      {"a table missing", [](DemoFolder& f) { std::filesystem::remove(f.File("LITCOD.DBF")); }, "LITCOD.DBF",
       "missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DemoFolder f;
    c.damage(f);
    const test::ToolRun r = RunTool("veldor-db", "verify " + ShellQuote(f.data));
    if (c.named.empty()) {
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_NE(r.out.find("verify: no fault"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("every customer scrambled"), std::string::npos) << r.out;
      continue;
    }
    EXPECT_EQ(r.status, 1) << r.out;
    const std::string line = f.File(c.named) + ": FAULT";
    const size_t at = r.out.find(line);
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_NE(r.out.substr(at, r.out.find('\n', at) - at).find(c.says), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(": FAULT", r.out.find('\n', at)), std::string::npos) << "one fault only:\n" << r.out;
  }
}

// Stations keep writing while the folder is copied: a record lock held on
// the orders (the copy waits for it, no longer), and appends to a table
// throughout. The copy verifies and holds every record the source had when
// the copy began and none that was half written.
TEST(VeldorDbBackup, ACopyTakenWhileStationsWriteVerifies) {
  DemoFolder f;
  const std::string dest = f.dir / "copy";
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; !done; ++i)
      RunTool("veldor-db", "append " + ShellQuote(f.File("LITREG.DBF")) + " REGION=R" + std::to_string(i % 1000));
  });
  Workspace station;
  ASSERT_TRUE(station.Use(f.File("COM.DBF"), "", false));
  station.Current().Goto(1);
  ASSERT_TRUE(station.Current().RLock());
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    station.Current().Unlock();
  });
  const test::ToolRun r = RunTool("veldor-db", "backup " + ShellQuote(f.data) + " " + ShellQuote(dest));
  release.join();
  done = true;
  writer.join();
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("copied and verified"), std::string::npos) << r.out;
  const test::ToolRun again = RunTool("veldor-db", "verify " + ShellQuote(dest));
  EXPECT_EQ(again.status, 0) << again.out;

  // A source with a fault gives no backup.
  f.Change("CLIENT.DBF", Any, [](WorkArea& a) { a.FieldPut("CLISCRAMBL", Value::Bool(false)); });
  const test::ToolRun bad = RunTool("veldor-db", "backup " + ShellQuote(f.data) + " " + ShellQuote(f.dir / "bad"));
  EXPECT_EQ(bad.status, 1) << bad.out;
  EXPECT_NE(bad.out.find("does not verify"), std::string::npos) << bad.out;
}

// A destination that cannot be made: one line naming the folder, exit 1.
TEST(VeldorDbBackup, ADestinationThatCannotBeMadeIsOneLine) {
  DemoFolder f;
  test::WriteBytes(f.dir / "plain", "x");
  const std::string dest = f.dir / "plain/copy";
  const test::ToolRun r = RunTool("veldor-db", "backup " + ShellQuote(f.data) + " " + ShellQuote(dest));
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find(f.dir / "plain"), std::string::npos) << r.err;
}

// A folder mounted read-only (a backup disk, a snapshot) verifies and backs
// up: neither opens anything for writing.
TEST(VeldorDbVerify, AReadOnlyFolderVerifiesAndBacksUp) {
  if (test::CommandOutput("unshare -rm true 2>&1 && echo ok") != "ok\n") GTEST_SKIP() << "no private mounts here";
  DemoFolder f;
  const std::string ro = "mount --bind -o ro " + ShellQuote(f.data) + " " + ShellQuote(f.data) + " && ";
  const std::string tool = ShellQuote(test::ToolPath("veldor-db").string());
  std::string out;
  EXPECT_EQ(test::RunCommand("unshare -rm sh -c " + ShellQuote(ro + tool + " verify " + ShellQuote(f.data)), out), 0)
      << out;
  EXPECT_NE(out.find("verify: no fault"), std::string::npos) << out;
  EXPECT_EQ(test::RunCommand("unshare -rm sh -c " + ShellQuote(ro + tool + " backup " + ShellQuote(f.data) + " " +
                                                               ShellQuote(f.dir / "copy")),
                             out),
            0)
      << out;
  EXPECT_NE(out.find("copied and verified"), std::string::npos) << out;
}

// Two stations at work in another process: one on a customer's card (its
// record locked), one on a new customer's card (the blank record it
// appended, locked). verify reports both records in progress and no fault;
// a backup succeeds, its copy verifies, and there the blank record is
// deleted while the customer on the card is kept.
TEST(VeldorDbBackup, AFolderWithCardsOpenVerifiesAndBacksUp) {
  DemoFolder f;
  int ready[2], finish[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(finish), 0);
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    Workspace card, fresh;
    card.Use(f.File("CLIENT.DBF"), "", false);
    card.Current().Goto(2);
    const bool held = card.Current().RLock();
    fresh.Use(f.File("CLIENT.DBF"), "", false);
    const bool appended = fresh.Current().AppendBlank();
    const char c = held && appended ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    char end;
    (void)!::read(finish[0], &end, 1);
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  const test::ToolRun v = RunTool("veldor-db", "verify " + ShellQuote(f.data));
  const std::string dest = f.dir / "copy";
  const test::ToolRun b = RunTool("veldor-db", "backup " + ShellQuote(f.data) + " " + ShellQuote(dest));
  (void)!::write(finish[1], "x", 1);
  ::waitpid(pid, nullptr, 0);
  for (int fd : {ready[0], ready[1], finish[0], finish[1]}) ::close(fd);

  EXPECT_EQ(v.status, 0) << v.out;
  EXPECT_NE(v.out.find("CLIENT.DBF: record 2 in progress on a station"), std::string::npos) << v.out;
  EXPECT_EQ(std::count(v.out.begin(), v.out.end(), '\n') > 0 &&
                v.out.find("in progress on a station", v.out.find("record 2 in progress") + 1) != std::string::npos,
            true)
      << v.out;
  EXPECT_EQ(b.status, 0) << b.out << b.err;
  const test::ToolRun again = RunTool("veldor-db", "verify " + ShellQuote(dest));
  EXPECT_EQ(again.status, 0) << again.out;
  Workspace ws;
  ws.set_deleted(false);
  ASSERT_TRUE(ws.Use(dest + "/CLIENT.DBF", "", false));
  WorkArea& a = ws.Current();
  a.Goto(a.LastRec());
  EXPECT_TRUE(a.Deleted()) << "the blank record of the new customer";
  a.Goto(2);
  EXPECT_FALSE(a.Deleted()) << "the customer on the card";
}

}  // namespace
}  // namespace veldor::store
