// Tests of EvalKeyRange: the records of a key range, read in record order
// and handed over in key order, must be exactly those a seek and a walk
// while the key matches would visit.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/store/error.h"
#include "platform/store/ntx_build.h"
#include "platform/store/workspace.h"
#include "platform/testing/testutil.h"

namespace veldor::store {
namespace {

using test::ScratchDir;

const std::vector<FieldDef> kFields = {{"NAME", 'C', 8, 0}, {"CP", 'C', 5, 0}, {"AMOUNT", 'N', 5, 0}};

// n records named from few prefixes, one in seven deleted, indexed on NAME;
// shared when asked (every change then under a record lock).
void MakeTable(Workspace& ws, const std::string& dir, int n, bool shared) {
  ws.CreateTable(dir + "/T.DBF", kFields);
  ASSERT_TRUE(ws.Use(dir + "/T.DBF", "T", true));
  WorkArea& a = ws.Current();
  std::mt19937 rng(11);
  const char* heads[] = {"AB", "ABC", "ABD", "B", "C"};
  for (int r = 1; r <= n; ++r) {
    ASSERT_TRUE(a.AppendBlank());
    a.FieldPut("NAME", Value::Str(std::string(heads[rng() % 5]) + std::to_string(rng() % 100)));
    a.FieldPut("CP", Value::Str(std::to_string(10000 + rng() % 90000)));
    a.FieldPut("AMOUNT", Value::Num(double(rng() % 100)));
    if (r % 7 == 0) a.Delete();
  }
  a.CreateIndex(dir + "/TNAME.NTX", "NAME");
  ws.Close();
  ASSERT_TRUE(ws.Use(dir + "/T.DBF", "T", !shared));
  ws.Current().SetIndex(dir + "/TNAME.NTX");
}

// (record, name) of each record a seek and a while-walk meeting `cond` visit.
std::vector<std::pair<int64_t, std::string>> Walk(Workspace& ws, const std::string& prefix, const std::string& cond) {
  WorkArea& a = ws.Current();
  const Expr c = cond.empty() ? Expr() : Expr::Compile(cond, ws, a.number());
  std::vector<std::pair<int64_t, std::string>> seen;
  for (a.Seek(Value::Str(prefix), false); !a.Eof() && a.FieldGet("NAME").str().starts_with(prefix); a.Skip())
    if (c.empty() || c.EvalBool(ws)) seen.emplace_back(a.RecNo(), a.FieldGet("NAME").str());
  return seen;
}

std::vector<std::pair<int64_t, std::string>> Range(Workspace& ws, const std::string& prefix, const std::string& cond) {
  WorkArea& a = ws.Current();
  std::vector<std::pair<int64_t, std::string>> seen;
  const int64_t n = a.EvalKeyRange(
      Value::Str(prefix), [&] { seen.emplace_back(a.RecNo(), a.FieldGet("NAME").str()); }, cond);
  EXPECT_EQ(n, int64_t(seen.size()));
  EXPECT_TRUE(a.Eof());
  return seen;
}

// 9,000 records: ranges larger than one batch of the range reader.
TEST(KeyRange, VisitsWhatASeekAndWalkVisitInKeyOrder) {
  for (bool shared : {false, true}) {
    ScratchDir dir;
    Workspace ws;
    MakeTable(ws, dir.path().string(), 9000, shared);
    struct Case {
      const char* prefix;
      bool deleted_on;
      const char* filter;
      const char* cond;
    } cases[] = {
        {"AB", false, "", ""},             // over two batches: ABC and ABD inside AB
        {"AB", true, "", ""},              // deleted records hidden
        {"ABC", true, "AMOUNT > 50", ""},  // the area's filter
        {"B", true, "", "CP < '5'"},       // a FOR condition
        {"C9", false, "", ""},
        {"Z", true, "", ""},           // nothing
        {"", true, "", "AMOUNT = 7"},  // an empty value: every key
    };
    for (const Case& k : cases) {
      ws.set_deleted(k.deleted_on);
      ws.Current().SetFilter(k.filter);
      const auto want = Walk(ws, k.prefix, k.cond);
      EXPECT_EQ(Range(ws, k.prefix, k.cond), want) << k.prefix << " shared " << shared;
      if (std::string(k.prefix) == "AB") {
        EXPECT_GT(want.size(), 4096u);
      }
    }
  }
}

// An index entry whose record no longer carries the key (changed by a
// program that did not keep the index), or whose record is past the end of
// the table, is passed over; a seek would stand on it.
TEST(KeyRange, EntriesTheTableNoLongerBacksArePassedOver) {
  ScratchDir dir;
  const std::string path = dir / "T.DBF";
  Workspace ws;
  ws.CreateTable(path, kFields);
  ASSERT_TRUE(ws.Use(path, "T", true));
  WorkArea& a = ws.Current();
  for (const char* name : {"ANNE", "ALAIN", "BOB", "ALICE"}) {
    ASSERT_TRUE(a.AppendBlank());
    a.FieldPut("NAME", Value::Str(name));
  }
  a.Commit();
  NtxOptions options;
  options.key_expr = "NAME";
  options.key_size = 8;
  {
    NtxBuilder b(dir / "TNAME.NTX", options);
    b.Add("ALAIN   ", 2);
    b.Add("ALICE   ", 4);
    b.Add("ALLAN   ", 9);  // no record 9
    b.Add("ANNE    ", 3);  // record 3 is BOB
    b.Add("ANNE    ", 1);
    b.Finish();
  }
  a.SetIndex(dir / "TNAME.NTX");
  std::vector<std::string> names;
  a.EvalKeyRange(Value::Str("A"), [&] { names.push_back(a.FieldGet("NAME").str()); });
  EXPECT_EQ(names, (std::vector<std::string>{"ALAIN   ", "ALICE   ", "ANNE    "}));
}

TEST(KeyRange, ChildrenFollowAndChangesAreKept) {
  ScratchDir dir;
  Workspace ws;
  MakeTable(ws, dir.path().string(), 50, true);
  WorkArea& parent = ws.Current();
  // A child holding the parent's own rows (the table is shared), related
  // on the record number.
  ws.Select(2);
  ASSERT_TRUE(ws.Use(dir / "T.DBF", "CHILD", false));
  WorkArea& child = ws.Current();
  ws.Select(1);
  parent.SetRelation(2, "RECNO()");
  int changed = 0;
  parent.EvalKeyRange(Value::Str("ABC"), [&] {
    EXPECT_EQ(child.RecNo(), parent.RecNo());
    ASSERT_TRUE(parent.RLock());
    parent.FieldPut("AMOUNT", Value::Num(999));
    ++changed;
  });
  ASSERT_GT(changed, 0);
  EXPECT_EQ(parent.Count("AMOUNT = 999"), changed);
}

// Runs body in a child process, as another station would; returns its id.
pid_t Station(const std::function<void()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    int rc = 0;
    try {
      body();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "station: %s\n", e.what());
      rc = 3;
    }
    _exit(rc);
  }
  return pid;
}

bool Joined(pid_t pid) {
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The other station's view of the table built by MakeTable, index attached,
// through the other client of the share when the tests run on one.
WorkArea& OpenAsStation(Workspace& ws, const std::string& made_in) {
  const std::string dir = test::OtherClient(made_in).string();
  if (!ws.Use(dir + "/T.DBF", "T", false)) throw StoreError(dir, "the table is not shared");
  ws.Current().SetIndex(dir + "/TNAME.NTX");
  return ws.Current();
}

// (record, AMOUNT) of the range's records.
std::map<int64_t, double> Amounts(WorkArea& a, const std::string& prefix) {
  std::map<int64_t, double> seen;
  a.EvalKeyRange(Value::Str(prefix), [&] { seen[a.RecNo()] = a.FieldGet("AMOUNT").num(); });
  return seen;
}

// The second read of a range sees what another process changed and
// appended after the first, though the first mapped the table.
TEST(KeyRange, ASecondReadSeesAnotherProcesssWrites) {
  ScratchDir dir;
  Workspace ws;
  MakeTable(ws, dir.path().string(), 300, true);
  WorkArea& a = ws.Current();
  const auto before = Amounts(a, "ABC");
  ASSERT_FALSE(before.empty());
  const int64_t changed = before.begin()->first;
  ASSERT_TRUE(Joined(Station([&] {
    Workspace other;
    WorkArea& b = OpenAsStation(other, dir.path().string());
    b.Goto(changed);
    if (!b.RLock()) throw StoreError("T", "record lock refused");
    b.FieldPut("AMOUNT", Value::Num(999));
    if (!b.AppendBlank()) throw StoreError("T", "append refused");
    b.FieldPut("NAME", Value::Str("ABC-NEW"));
    b.FieldPut("AMOUNT", Value::Num(777));
    b.Unlock();
  })));
  auto after = Amounts(a, "ABC");
  EXPECT_EQ(after[changed], 999);
  EXPECT_EQ(after[301], 777);  // the table grew past the first mapping
  EXPECT_EQ(after.size(), before.size() + 1);
}

// Another process appends records of the range while it is read again and
// again: each read holds whole records only, every record of one read is in
// the next, and the last read (after the appender ended) holds them all.
TEST(KeyRange, RecordsAppendedDuringAReadAreWholeOrLater) {
  ScratchDir dir;
  Workspace ws;
  MakeTable(ws, dir.path().string(), 200, true);
  WorkArea& a = ws.Current();
  constexpr int kAppends = 400;
  const pid_t appender = Station([&] {
    Workspace other;
    WorkArea& b = OpenAsStation(other, dir.path().string());
    for (int i = 1; i <= kAppends; ++i) {
      while (!b.AppendBlank()) {
      }
      // Name, postal code and amount tell the same number: a record read
      // half-written would disagree with itself.
      b.FieldPut("NAME", Value::Str("ZZ" + std::to_string(i)));
      b.FieldPut("CP", Value::Str(std::to_string(i)));
      b.FieldPut("AMOUNT", Value::Num(i));
      b.Unlock();
    }
  });
  ASSERT_GT(appender, 0);
  std::map<int64_t, std::string> last;
  bool running = true;
  int reads = 0, status = 0;
  while (running) {
    running = waitpid(appender, &status, WNOHANG) == 0;  // one more read after it ended
    std::map<int64_t, std::string> seen;
    a.EvalKeyRange(Value::Str("ZZ"), [&] {
      const std::string name = a.FieldGet("NAME").str(), cp = a.FieldGet("CP").str();
      const double amount = a.FieldGet("AMOUNT").num();
      EXPECT_EQ(name.substr(2, name.find(' ') - 2), cp.substr(0, cp.find(' '))) << a.RecNo();
      EXPECT_EQ(std::to_string(int(amount)), cp.substr(0, cp.find(' '))) << a.RecNo();
      seen[a.RecNo()] = name;
    });
    for (const auto& [r, name] : last) EXPECT_EQ(seen[r], name) << "record " << r << " went missing";
    last = std::move(seen);
    ++reads;
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(last.size(), size_t(kAppends));
  EXPECT_GT(reads, 1);
}

TEST(KeyRange, NeedsAControllingOrder) {
  ScratchDir dir;
  Workspace ws;
  MakeTable(ws, dir.path().string(), 5, false);
  ws.Current().SetOrder(0);
  EXPECT_THROW(ws.Current().EvalKeyRange(Value::Str("A"), [] {}), StoreError);
}

}  // namespace
}  // namespace veldor::store
