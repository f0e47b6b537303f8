// Tests of EvalKeyRange: the records of a key range, read in record order
// and handed over in key order, must be exactly those a seek and a walk
// while the key matches would visit.
#include <gtest/gtest.h>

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
        {"Z", true, "", ""},               // nothing
        {"", true, "", "AMOUNT = 7"},      // an empty value: every key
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

TEST(KeyRange, NeedsAControllingOrder) {
  ScratchDir dir;
  Workspace ws;
  MakeTable(ws, dir.path().string(), 5, false);
  ws.Current().SetOrder(0);
  EXPECT_THROW(ws.Current().EvalKeyRange(Value::Str("A"), [] {}), StoreError);
}

}  // namespace
}  // namespace veldor::store
