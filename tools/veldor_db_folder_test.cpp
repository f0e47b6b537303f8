// veldor-db verify and backup on a whole data folder, the demo data set
// made by veldor-demo, with the faults head office must be told of.

#include <gtest/gtest.h>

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
      {"a memo next-free past the end of the file",
       [](DemoFolder& f) {
         std::string b = test::ReadBytes(f.File("LITIGE.DBT"));
         b[3] = 0x10;
         test::WriteBytes(f.File("LITIGE.DBT"), b);
       },
       "LITIGE.DBT", "past the end"},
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

}  // namespace
}  // namespace veldor::store
