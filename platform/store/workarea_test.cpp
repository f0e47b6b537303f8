#include "platform/store/workarea.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <span>
#include <stdexcept>

#include "platform/common/cp850.h"
#include "platform/store/error.h"
#include "platform/store/expr.h"
#include "platform/store/file.h"
#include "platform/store/workspace.h"
#include "platform/testing/testutil.h"

namespace veldor::store {
namespace {

using test::ReadBytes;
using test::ScratchDir;
using test::WriteBytes;

const std::vector<FieldDef> kFields = {
    {"NOM", 'C', 20, 0}, {"PRIX", 'N', 8, 2}, {"VU", 'D', 8, 0}, {"ACTIF", 'L', 1, 0}, {"NOTE", 'M', 10, 0}};

std::string Trim(const Value& v) {
  std::string s = v.str();
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A table of n records NOM = "R1".."Rn", PRIX = i, ACTIF = odd i; the
// records listed in `deleted` are marked deleted.
std::string MakeTable(const ScratchDir& dir, int n, std::set<int> deleted = {}, const char* name = "t.dbf") {
  const std::string path = dir / name;
  Workspace ws;
  ws.CreateTable(path, kFields);
  ws.Use(path, "", true);
  WorkArea& a = ws.Current();
  for (int i = 1; i <= n; ++i) {
    EXPECT_TRUE(a.AppendBlank());
    a.FieldPut("NOM", Value::Str(std::string("R").append(std::to_string(i))));
    a.FieldPut("PRIX", Value::Num(i, 2));
    a.FieldPut("ACTIF", Value::Bool(i % 2 == 1));
    if (deleted.count(i)) a.Delete();
  }
  return path;
}

std::vector<int64_t> Walk(WorkArea& a) {
  std::vector<int64_t> out;
  for (a.GoTop(); !a.Eof(); a.Skip()) out.push_back(a.RecNo());
  return out;
}

TEST(WorkArea, EveryTypeRoundTripsThroughTheFile) {
  ScratchDir dir;
  const std::string path = dir / "t.dbf";
  const Date d = Date::FromYmd(1999, 12, 31);
  const std::string text(" Matériel révisé\r\nligne 2"_cp850.substr(1));
  {
    Workspace ws;
    ws.CreateTable(path, kFields);
    ASSERT_TRUE(ws.Use(path));
    WorkArea& a = ws.Current();
    ASSERT_TRUE(a.AppendBlank());
    a.FieldPut("nom", Value::Str(std::string("Éric"_cp850)));
    a.FieldPut(1, Value::Num(-1234.5));
    a.FieldPut("VU", Value::Dat(d));
    a.FieldPut("ACTIF", Value::Bool(true));
    a.FieldPut("NOTE", Value::Str(text));
    EXPECT_EQ(a.FieldGet("NOTE").str(), text);  // pending text is visible before write-back
    ASSERT_TRUE(a.AppendBlank());               // moving writes the first record back
    EXPECT_EQ(a.FieldGet("NOTE").str(), "");
    EXPECT_FALSE(a.FieldGet("ACTIF").logical());
    EXPECT_EQ(a.FieldGet("PRIX").num(), 0);
  }
  Workspace ws;
  ASSERT_TRUE(ws.Use(path, "", true));
  WorkArea& a = ws.Current();
  EXPECT_EQ(a.LastRec(), 2);
  a.Goto(1);
  EXPECT_EQ(a.FieldGet("NOM").str(), std::string("Éric"_cp850) + std::string(16, ' '));
  EXPECT_EQ(a.FieldGet("PRIX"), Value::Num(-1234.5, 2));
  EXPECT_EQ(a.FieldGet("VU").date(), d);
  EXPECT_TRUE(a.FieldGet("ACTIF").logical());
  EXPECT_EQ(a.FieldGet("NOTE").str(), text);
  // A shorter memo is written over the old one (the memo stays in place,
  // see memo_test for growing).
  a.FieldPut("NOTE", Value::Str("court"));
  a.Commit();
  EXPECT_EQ(a.FieldGet("NOTE").str(), "court");
  EXPECT_EQ(ReadBytes(dir / "t.dbt").substr(512, 8), std::string("court\x1A\x1A\0", 8));
  a.FieldPut("NOTE", Value::Str(""));
  a.Commit();
  EXPECT_EQ(a.FieldGet("NOTE").str(), "");
  EXPECT_THROW(a.FieldPut("PRIX", Value::Num(1e9)), StoreError);
  EXPECT_THROW(a.FieldPut("NOPE", Value::Num(1)), StoreError);
  EXPECT_THROW(a.FieldGet(99), StoreError);
}

TEST(WorkArea, NavigationHonoursDeletedSettingAndFilter) {
  ScratchDir dir;
  const std::string path = MakeTable(dir, 6, {1, 4, 6});
  Workspace ws;
  ASSERT_TRUE(ws.Use(path));
  WorkArea& a = ws.Current();
  EXPECT_EQ(Walk(a), std::vector<int64_t>({1, 2, 3, 4, 5, 6}));
  ws.set_deleted(true);
  EXPECT_EQ(Walk(a), std::vector<int64_t>({2, 3, 5}));
  a.SetFilter("ACTIF");
  EXPECT_EQ(a.FilterText(), "ACTIF");
  EXPECT_EQ(Walk(a), std::vector<int64_t>({3, 5}));

  // End of file is the phantom record: one past the last, blank fields.
  EXPECT_TRUE(a.Eof());
  EXPECT_EQ(a.RecNo(), 7);
  EXPECT_EQ(a.FieldGet("NOM").str(), std::string(20, ' '));
  a.Skip(-1);
  EXPECT_EQ(a.RecNo(), 5);
  a.Skip(-5);  // past the first visible: stays on it, Bof
  EXPECT_TRUE(a.Bof());
  EXPECT_EQ(a.RecNo(), 3);
  a.GoBottom();
  EXPECT_EQ(a.RecNo(), 5);
  a.Skip(2);
  EXPECT_TRUE(a.Eof());
  a.Goto(4);  // goto ignores filter and deletion
  EXPECT_EQ(a.RecNo(), 4);
  EXPECT_TRUE(a.Deleted());
  a.Goto(99);
  EXPECT_TRUE(a.Eof());
  a.ClearFilter();
  EXPECT_EQ(a.FilterText(), "");
  a.SetFilter("NOM = 'nothing'");
  a.GoTop();
  EXPECT_TRUE(a.Eof() && a.Bof());
}

TEST(WorkArea, LocateEvalAndCount) {
  ScratchDir dir;
  const std::string path = MakeTable(dir, 10, {7});
  Workspace ws;
  ws.set_deleted(true);
  ASSERT_TRUE(ws.Use(path, "", true));
  WorkArea& a = ws.Current();
  EXPECT_TRUE(a.Locate("PRIX > 5"));
  EXPECT_EQ(a.RecNo(), 6);
  EXPECT_TRUE(a.Continue());
  EXPECT_EQ(a.RecNo(), 8);  // 7 is deleted
  EXPECT_TRUE(a.Continue() && a.Continue());
  EXPECT_FALSE(a.Continue());
  EXPECT_TRUE(a.Eof());
  EXPECT_FALSE(a.Found());
  EXPECT_FALSE(a.Locate("PRIX > 100"));
  EXPECT_EQ(a.Count(), 9);
  EXPECT_EQ(a.Count("ACTIF"), 4);

  std::vector<int64_t> seen;
  auto note = [&] { seen.push_back(a.RecNo()); };
  a.Goto(3);
  EXPECT_EQ(a.Eval(note, "", "PRIX < 9"), 5);  // from here while it holds
  EXPECT_EQ(seen, std::vector<int64_t>({3, 4, 5, 6, 8}));
  seen.clear();
  a.Goto(2);
  EXPECT_EQ(a.Eval(note, "ACTIF", "", 4), 2);  // next 4: 2,3,4,5
  EXPECT_EQ(seen, std::vector<int64_t>({3, 5}));
  // The action may change the record; the change is written as the scan moves.
  a.Eval([&] { a.FieldPut("PRIX", Value::Num(a.FieldGet("PRIX").num() * 10)); }, "ACTIF");
  EXPECT_EQ(a.Count("PRIX >= 10"), 5);  // 1, 3, 5, 9 times ten, and 10
  a.Goto(9);
  EXPECT_EQ(a.FieldGet("PRIX").num(), 90);
}

TEST(WorkArea, ScanOnTwoThreadsSeesWhatOneWalkSees) {
  // Several blocks of the two threads, the last one short; deleted records,
  // a filter with a variable, a registered function of the record number.
  ScratchDir dir;
  const std::string path = dir / "big.dbf";
  const std::vector<FieldDef> fields = {{"NOM", 'C', 20, 0}, {"PRIX", 'N', 8, 2}, {"ACTIF", 'L', 1, 0}};
  Workspace ws;
  std::vector<std::vector<Value>> rows;
  const int n = 70001;
  for (int i = 1; i <= n; ++i)
    rows.push_back({Value::Str("R" + std::to_string(i)), Value::Num(i % 1000, 2), Value::Bool(i % 3 != 0)});
  ws.WriteTable(path, fields, rows);
  ws.set_deleted(true);
  ws.SetVariableResolver([](std::string_view name) -> std::optional<Value> {
    if (name == "LIMIT") return Value::Num(700, 0);
    return std::nullopt;
  });
  ws.RegisterFunction("SEVENTH", [](std::span<const Value>, const ExprCall& call) {
    return Value::Num(double(call.env.RecNo(call.home_area) % 7), 0);
  });
  ASSERT_TRUE(ws.Use(path, "BIG", true));
  WorkArea& a = ws.Current();
  for (int r : {1, 2, 9, 35000, 69999, n}) {
    a.Goto(r);
    a.Delete();
  }
  a.SetFilter("PRIX < LIMIT");
  const char* cond = "ACTIF .AND. SEVENTH() <> 3 .AND. RECNO() > 5";
  std::vector<std::pair<int64_t, std::string>> walked, scanned;
  a.Eval([&] { walked.emplace_back(a.RecNo(), a.FieldGet("NOM").str()); }, cond);
  a.Scan([&] { scanned.emplace_back(a.RecNo(), a.FieldGet("NOM").str()); }, cond);
  EXPECT_GT(walked.size(), 20000u);
  EXPECT_EQ(scanned, walked);
  EXPECT_TRUE(a.Eof());
  EXPECT_EQ(a.Count(cond), int64_t(walked.size()));

  // The action may change its record; a failing condition reaches the
  // caller and leaves the area usable.
  EXPECT_EQ(a.Scan([&] { a.FieldPut("PRIX", Value::Num(1234.5, 2)); }, "RECNO() % 1000 = 0"), 69);
  a.ClearFilter();
  EXPECT_EQ(a.Count("PRIX = 1234.5"), 69);  // record 35000 is deleted
  EXPECT_THROW(a.Scan([] {}, "PRIX < NOSUCH"), ExprError);
  // A condition failing only in a block of the second thread (34953 on).
  EXPECT_THROW(a.Scan([] {}, "RECNO() < 40000 .OR. PRIX < NOSUCH"), ExprError);
  // An action failing in a block of the second thread stops it there; the
  // current record stays readable after the blocks are gone.
  int64_t stopped_at = 0;
  EXPECT_THROW(a.Scan([&] {
    if (a.RecNo() >= 40000) {
      stopped_at = a.RecNo();
      throw std::runtime_error("stop");
    }
  }),
               std::runtime_error);
  EXPECT_EQ(stopped_at, 40000);
  EXPECT_EQ(Trim(a.FieldGet("NOM")), "R40000");
  a.Goto(4);
  EXPECT_EQ(Trim(a.FieldGet("NOM")), "R4");
}

TEST(WorkArea, RelationMovesTheChildByRecordNumber) {
  ScratchDir dir;
  const std::string parent = MakeTable(dir, 3, {}, "p.dbf");
  const std::string child = MakeTable(dir, 5, {}, "c.dbf");
  Workspace ws;
  ws.Select(1);
  ASSERT_TRUE(ws.Use(parent));
  ws.Select(2);
  ASSERT_TRUE(ws.Use(child, "kid"));
  ws.Select(1);
  WorkArea& p = ws.Current();
  p.SetRelation(2, "PRIX * 2");
  WorkArea& c = *ws.Area("KID");
  EXPECT_EQ(c.RecNo(), 2);
  p.Skip();
  EXPECT_EQ(c.RecNo(), 4);
  p.Skip();  // 6 is past the child's end
  EXPECT_TRUE(c.Eof());
  EXPECT_FALSE(c.Found());
  p.GoTop();
  EXPECT_TRUE(c.Found());
  // A condition on the parent can read the child's fields.
  EXPECT_TRUE(p.Locate("kid->PRIX = 4"));
  EXPECT_EQ(p.RecNo(), 2);
  p.ClearRelations();
  p.Skip();
  EXPECT_EQ(c.RecNo(), 4);
}

TEST(WorkArea, PackRemovesDeletedRecordsInExclusiveUseOnly) {
  ScratchDir dir;
  const std::string path = MakeTable(dir, 5, {2, 3, 5});
  Workspace ws;
  ASSERT_TRUE(ws.Use(path));
  EXPECT_THROW(ws.Current().Pack(), StoreError);
  ASSERT_TRUE(ws.Use(path, "", true));
  WorkArea& a = ws.Current();
  a.Pack();
  EXPECT_EQ(a.LastRec(), 2);
  EXPECT_EQ(Trim(a.FieldGet("NOM")), "R1");
  a.Skip();
  EXPECT_EQ(Trim(a.FieldGet("NOM")), "R4");
  ws.Close();
  const std::string b = ReadBytes(path);
  EXPECT_EQ(b.back(), '\x1A');
  EXPECT_EQ(b.size(), 32u * 6 + 1 + 2 * 48 + 1);
}

TEST(WorkArea, CopyToAndAppendFromCarryMemosAndMatchFieldsByName) {
  ScratchDir dir;
  const std::string path = MakeTable(dir, 4, {3});
  {
    Workspace ws;
    ASSERT_TRUE(ws.Use(path, "", true));
    WorkArea& a = ws.Current();
    a.Goto(2);
    a.FieldPut("NOTE", Value::Str("memo of two"));
    a.Goto(4);
    a.FieldPut("NOTE", Value::Str(std::string(700, 'z')));
    ws.set_deleted(true);
    EXPECT_EQ(a.CopyTo(dir / "copy.dbf", "PRIX >= 2"), 2);
  }
  Workspace ws;
  ASSERT_TRUE(ws.Use(dir / "copy.dbf"));
  WorkArea& c = ws.Current();
  EXPECT_EQ(c.Fields(), kFields);
  EXPECT_EQ(c.LastRec(), 2);
  EXPECT_EQ(c.FieldGet("NOTE").str(), "memo of two");
  c.Skip();
  EXPECT_EQ(Trim(c.FieldGet("NOM")), "R4");
  EXPECT_EQ(c.FieldGet("NOTE").str(), std::string(700, 'z'));

  // A narrower table with fields in another order and one extra.
  ws.Select(2);
  ws.CreateTable(dir / "narrow.dbf",
                 {{"EXTRA", 'N', 3, 0}, {"ACTIF", 'L', 1, 0}, {"NOM", 'C', 2, 0}, {"NOTE", 'M', 10, 0}});
  ASSERT_TRUE(ws.Use(dir / "narrow.dbf", "", true));
  WorkArea& n = ws.Current();
  EXPECT_EQ(n.AppendFrom(dir / "copy.dbf"), 2);
  n.GoTop();
  EXPECT_EQ(n.FieldGet("NOM").str(), "R2");
  EXPECT_FALSE(n.FieldGet("ACTIF").logical());
  EXPECT_EQ(n.FieldGet("EXTRA").num(), 0);
  EXPECT_EQ(n.FieldGet("NOTE").str(), "memo of two");
}

TEST(Workspace, WriteTableStoresRowsInOneGoOrNothing) {
  ScratchDir dir;
  Workspace ws;
  ws.SetToday([] { return Date::FromYmd(2024, 5, 6); });
  const std::string path = dir / "rows.dbf";
  const std::vector<std::vector<Value>> rows = {
      {Value::Str("UN"), Value::Num(1.5, 2), Value::Dat(Date::FromYmd(2024, 1, 2)), Value::Bool(true),
       Value::Str("memo")},
      {Value::Str("DEUX")}};
  ws.WriteTable(path, kFields, rows);
  {
    // The same bytes as records appended one by one.
    Workspace ref;
    ref.SetToday([] { return Date::FromYmd(2024, 5, 6); });
    ref.CreateTable(dir / "ref.dbf", kFields);
    ref.Use(dir / "ref.dbf", "", true);
    WorkArea& a = ref.Current();
    a.AppendBlank();
    for (int i = 0; i < 5; ++i) a.FieldPut(i, rows[0][size_t(i)]);
    a.AppendBlank();
    a.FieldPut(0, rows[1][0]);
  }
  EXPECT_EQ(ReadBytes(path), ReadBytes(dir / "ref.dbf"));
  EXPECT_EQ(ReadBytes(dir / "rows.dbt"), ReadBytes(dir / "ref.dbt"));

  // A value that does not fit leaves the old file as it was.
  const std::string before = ReadBytes(path);
  const std::vector<std::vector<Value>> bad = {{Value::Str("X"), Value::Num(123456789, 2)}};
  try {
    ws.WriteTable(path, kFields, bad);
    ADD_FAILURE();
  } catch (const StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("PRIX"), std::string::npos) << e.what();
  }
  EXPECT_EQ(ReadBytes(path), before);
}

TEST(Workspace, FilesCreatedInAPrivateFolderArePrivateFromTheStart) {
  namespace fs = std::filesystem;
  ScratchDir dir;  // 0700, as the user's state folder
  const mode_t mask = ::umask(0);
  const auto perms = [](const std::string& p) { return fs::status(p).permissions() & fs::perms::all; };
  const fs::perms owner = fs::perms::owner_read | fs::perms::owner_write;
  Workspace ws;
  ws.WriteTable(dir / "new.dbf", kFields, {});
  EXPECT_EQ(perms(dir / "new.dbf"), owner);
  EXPECT_EQ(perms(dir / "new.dbt"), owner);
  WriteBytes(dir / "old.dbf", "left by an older version");
  fs::permissions(dir / "old.dbf", fs::perms::all);
  ws.WriteTable(dir / "old.dbf", {{"A", 'C', 1, 0}}, {});
  EXPECT_EQ(perms(dir / "old.dbf"), owner);
  // A shared data folder gives the group its access.
  fs::create_directory(dir / "data");
  fs::permissions(dir / "data", fs::perms::owner_all | fs::perms::group_all);
  ws.WriteTable(dir / "data/t.dbf", {{"A", 'C', 1, 0}}, {});
  EXPECT_EQ(perms(dir / "data/t.dbf"), owner | fs::perms::group_read | fs::perms::group_write);
  ::umask(mask);
}

TEST(WorkArea, DamagedMemoPointerNamesTheMemoFileAndWritesNothing) {
  ScratchDir dir;
  const std::string path = MakeTable(dir, 1);
  std::string b = ReadBytes(path);
  b.replace(b.size() - 11, 10, "        99");  // NOTE of record 1
  WriteBytes(path, b);
  const std::string memo = ReadBytes(dir / "t.dbt");
  Workspace ws;
  ASSERT_TRUE(ws.Use(path));
  try {
    ws.Current().FieldGet("NOTE");
    ADD_FAILURE();
  } catch (const StoreError& e) {
    EXPECT_EQ(e.file(), dir / "t.dbt");
  }
  ws.CloseAll();
  EXPECT_EQ(ReadBytes(path), b);
  EXPECT_EQ(ReadBytes(dir / "t.dbt"), memo);
}

// --- sharing -------------------------------------------------------------------

TEST(WorkAreaSharing, RecordLocksExcludeOthersAndMoveWithRLock) {
  ScratchDir dir;
  const std::string path = MakeTable(dir, 3);
  Workspace one, two;
  ASSERT_TRUE(one.Use(path));
  ASSERT_TRUE(two.Use(path));
  WorkArea& a = one.Current();
  WorkArea& b = two.Current();
  EXPECT_THROW(a.FieldPut("NOM", Value::Str("x")), StoreError);  // not locked
  ASSERT_TRUE(a.RLock());
  EXPECT_FALSE(b.RLock());
  EXPECT_FALSE(b.FLock());
  a.Skip();
  ASSERT_TRUE(a.RLock());  // locking record 2 releases record 1
  EXPECT_TRUE(b.RLock());
  b.FieldPut("NOM", Value::Str("changed by b"));
  b.Unlock();  // writes back
  a.Goto(1);
  EXPECT_EQ(Trim(a.FieldGet("NOM")), "changed by b");
  EXPECT_FALSE(b.FLock());  // a still holds record 2
  a.Unlock();
  ASSERT_TRUE(b.FLock());
  EXPECT_FALSE(a.RLock());
  a.Skip();
  EXPECT_FALSE(a.AppendBlank());  // the file lock covers the header byte
  EXPECT_TRUE(one.NetErr());
  b.Unlock();
  ASSERT_TRUE(a.AppendBlank());
  EXPECT_FALSE(one.NetErr());
  EXPECT_TRUE(a.IsLocked());  // the new record is the appender's
  b.GoBottom();
  EXPECT_EQ(b.RecNo(), 4);  // b reads the new count
  EXPECT_FALSE(b.RLock());
}

TEST(WorkAreaSharing, ExclusiveOpenRefusesOthersThroughNetErr) {
  ScratchDir dir;
  const std::string path = MakeTable(dir, 1);
  Workspace one, two;
  ASSERT_TRUE(one.Use(path, "", true));
  EXPECT_FALSE(two.Use(path));
  EXPECT_TRUE(two.NetErr());
  EXPECT_FALSE(two.Use(path, "", true));
  one.CloseAll();
  EXPECT_TRUE(two.Use(path));
  EXPECT_FALSE(two.NetErr());
  EXPECT_FALSE(one.Use(path, "", true));
  EXPECT_TRUE(one.NetErr());
  EXPECT_THROW(one.Use(dir / "missing.dbf"), StoreError);
}

// A share whose client shows a count older than the server's: the record
// past that count is another station's, which holds its lock. The append
// takes the new record's lock before its first byte, so it refuses, naming
// the fault, and the file is as it was.
TEST(WorkAreaSharing, AnAppendNeverWritesOverARecordAnotherStationHolds) {
  ScratchDir dir;
  const std::string path = MakeTable(dir, 3);
  File other;
  ASSERT_TRUE(other.Open(path, OpenMode::kShared));
  ASSERT_TRUE(other.TryLock(kLockBase + 4, 1));  // the station that appended record 4
  const std::string before = ReadBytes(path);
  Workspace ws;
  ASSERT_TRUE(ws.Use(path));
  try {
    ws.Current().AppendBlank();
    ADD_FAILURE() << "appended over the held record";
  } catch (const StoreError& e) {
    EXPECT_NE(std::string(e.what()).find(kShareOutOfStep), std::string::npos) << e.what();
  }
  EXPECT_EQ(ReadBytes(path), before);
  // Let go, the next append goes where it belongs.
  other.Unlock(kLockBase + 4, 1);
  ASSERT_TRUE(ws.Current().AppendBlank());
  EXPECT_EQ(ws.Current().RecNo(), 4);
  EXPECT_TRUE(ws.Current().IsLocked());
}

TEST(WorkAreaSharing, ProcessesAppendingAtOnceLoseNothing) {
  ScratchDir dir;
  const std::string path = MakeTable(dir, 0);
  constexpr int kProcs = 4, kEach = 150;
  std::vector<pid_t> kids;
  for (int p = 0; p < kProcs; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int rc = 0;
      try {
        Workspace ws;
        // Half the appenders reach the table through the share's other client.
        if (!ws.Use(p % 2 == 0 ? path : test::OtherClient(path).string())) _exit(2);
        WorkArea& a = ws.Current();
        for (int i = 0; i < kEach; ++i) {
          while (!a.AppendBlank()) {
          }
          const std::string tag = std::to_string(p).append("-").append(std::to_string(i));
          a.FieldPut("NOM", Value::Str(std::string("P").append(tag)));
          a.FieldPut("NOTE", Value::Str(std::string("memo ").append(tag)));
          a.Unlock();
        }
      } catch (const std::exception& e) {
        std::fprintf(stderr, "appender %d: %s\n", p, e.what());
        rc = 3;
      }
      _exit(rc);
    }
    kids.push_back(pid);
  }
  for (pid_t pid : kids) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  Workspace ws;
  ASSERT_TRUE(ws.Use(path));
  WorkArea& a = ws.Current();
  EXPECT_EQ(a.LastRec(), kProcs * kEach);
  std::set<std::string> names;
  for (a.GoTop(); !a.Eof(); a.Skip()) {
    const std::string n = Trim(a.FieldGet("NOM"));
    EXPECT_EQ(a.FieldGet("NOTE").str(), "memo " + n.substr(1));
    names.insert(n);
  }
  EXPECT_EQ(names.size(), size_t(kProcs * kEach));
  EXPECT_EQ(ReadBytes(path).size(), 32u * 6 + 1 + size_t(kProcs * kEach) * 48 + 1);
}

}  // namespace
}  // namespace veldor::store
