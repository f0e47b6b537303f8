// Tests of index orders in work areas: key-order navigation, seeks, index
// upkeep as records change, files made by another tool, relations, pack.
#include "platform/store/order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <tuple>

#include "platform/store/error.h"
#include "platform/store/ntx_key.h"
#include "platform/store/workspace.h"
#include "platform/testing/testutil.h"

namespace veldor::store {

static void PrintTo(const NtxEntry& e, std::ostream* os) { *os << "'" << e.key << "'/" << e.recno; }

namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

const std::vector<FieldDef> kFields = {
    {"NAME", 'C', 10, 0}, {"CP", 'C', 5, 0}, {"TOWN", 'C', 10, 0}, {"AMOUNT", 'N', 7, 2}, {"SEEN", 'D', 8, 0}};

// A table of n records with few distinct names (many duplicates), some
// deleted, opened exclusively in area 1.
void MakeTable(Workspace& ws, const std::string& path, int n, uint32_t seed = 5) {
  ws.CreateTable(path, kFields);
  ASSERT_TRUE(ws.Use(path, "", true));
  WorkArea& a = ws.Current();
  std::mt19937 rng(seed);
  const char* towns[] = {"PARIS", "LYON", "NANTES", "BREST", "DIJON"};
  for (int r = 1; r <= n; ++r) {
    ASSERT_TRUE(a.AppendBlank());
    a.FieldPut("NAME", Value::Str("N" + std::to_string(rng() % 40)));
    a.FieldPut("CP", Value::Str(std::to_string(10000 + rng() % 90000)));
    a.FieldPut("TOWN", Value::Str(towns[rng() % 5]));
    a.FieldPut("AMOUNT", Value::Num((int(rng() % 20000) - 10000) / 100.0, 2));
    a.FieldPut("SEEN", Value::Dat(rng() % 7 == 0 ? Date() : Date::FromYmd(2020, 1, 1) + int(rng() % 1000)));
    if (rng() % 9 == 0) a.Delete();
  }
  a.Commit();
}

// Keys as the table holds them, checked against every open index.
void ExpectIndexesExact(Workspace& ws, WorkArea& a) {
  const int saved = a.IndexOrd();
  const int64_t at = a.RecNo();
  for (int n = 1; n <= a.OrderCount(); ++n) {
    Order& o = a.OrderAt(n);
    std::vector<NtxEntry> want;
    a.SetOrder(0);
    for (int64_t r = 1; r <= a.LastRec(); ++r) {
      a.Goto(r);
      if (!o.cond.empty() && !o.cond.EvalBool(ws)) continue;
      want.push_back({EncodeKey(o.key.Eval(ws), o.index.key_size(), o.index.header().decimals), uint32_t(r)});
    }
    const bool desc = o.index.descending();
    std::sort(want.begin(), want.end(), [&](const NtxEntry& x, const NtxEntry& y) {
      if (x.key != y.key) return desc ? x.key > y.key : x.key < y.key;
      return x.recno < y.recno;
    });
    const std::vector<NtxEntry> got = o.index.Check();
    if (o.index.unique()) {
      // A unique index keeps one record per key; once that record changes
      // key, another record with the old key comes back only by a rebuild.
      for (size_t k = 1; k < got.size(); ++k) EXPECT_NE(got[k - 1].key, got[k].key);
      for (const NtxEntry& e : got)
        EXPECT_TRUE(std::binary_search(want.begin(), want.end(), e,
                                       [&](const NtxEntry& x, const NtxEntry& y) {
                                         if (x.key != y.key) return desc ? x.key > y.key : x.key < y.key;
                                         return x.recno < y.recno;
                                       }))
            << "stray entry " << ::testing::PrintToString(e);
    } else {
      std::vector<NtxEntry> missing, extra;
      std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::back_inserter(missing),
                          [](auto& x, auto& y) { return std::tie(x.key, x.recno) < std::tie(y.key, y.recno); });
      size_t d = 0;
      while (d < got.size() && d < want.size() && got[d] == want[d]) ++d;
      EXPECT_EQ(got, want) << "first difference at " << d << ": "
                           << (d < got.size() ? ::testing::PrintToString(got[d]) : "end") << " vs "
                           << (d < want.size() ? ::testing::PrintToString(want[d]) : "end") << " order " << n << " "
                           << o.index.header().key_expr << " missing " << ::testing::PrintToString(missing);
    }
  }
  a.SetOrder(saved);
  a.Goto(at);
}

std::vector<int64_t> WalkRecords(WorkArea& a, bool backward = false) {
  std::vector<int64_t> out;
  if (backward) {
    for (a.GoBottom(); !a.Bof() && !a.Eof(); a.Skip(-1)) out.push_back(a.RecNo());
    std::reverse(out.begin(), out.end());
  } else {
    for (a.GoTop(); !a.Eof(); a.Skip()) out.push_back(a.RecNo());
  }
  return out;
}

TEST(Orders, NavigationFollowsTheControllingOrderBothWays) {
  ScratchDir dir;
  Workspace ws;
  MakeTable(ws, dir / "T.DBF", 300);
  WorkArea& a = ws.Current();
  a.CreateIndex(dir / "TNAME.NTX", "NAME+CP");
  EXPECT_EQ(a.IndexOrd(), 1);
  EXPECT_EQ(a.IndexKey(1), "NAME+CP");
  EXPECT_EQ(a.IndexKey(2), "");
  EXPECT_EQ(a.IndexKeySize(), a.IndexKeySize(1));
  EXPECT_EQ(a.IndexKeySize(1), 10 + 5);
  EXPECT_EQ(a.IndexKeySize(2), 0);
  for (bool deleted_on : {false, true}) {
    ws.set_deleted(deleted_on);
    for (const char* filter : {"", "TOWN = 'LYON'"}) {
      SCOPED_TRACE(std::string(filter) + (deleted_on ? " deleted on" : ""));
      a.SetFilter(filter);
      // What the order must give: visible records sorted by key then record.
      std::vector<std::pair<std::string, int64_t>> want;
      a.SetOrder(0);
      for (a.GoTop(); !a.Eof(); a.Skip())
        want.push_back({a.FieldGet("NAME").str() + a.FieldGet("CP").str(), a.RecNo()});
      std::sort(want.begin(), want.end());
      std::vector<int64_t> want_recs;
      for (auto& w : want) want_recs.push_back(w.second);
      a.SetOrder(1);
      EXPECT_EQ(WalkRecords(a), want_recs);
      EXPECT_EQ(WalkRecords(a, true), want_recs);
      // Skip goes on from a record reached by Goto, in key order.
      if (want_recs.size() > 10) {
        a.Goto(want_recs[5]);
        a.Skip(3);
        EXPECT_EQ(a.RecNo(), want_recs[8]);
        a.Skip(-2);
        EXPECT_EQ(a.RecNo(), want_recs[6]);
      }
    }
  }
}

TEST(Orders, SeekFindsPrefixesHonoursSoftAndSkipsHiddenRecords) {
  ScratchDir dir;
  Workspace ws;
  ws.CreateTable(dir / "S.DBF", kFields);
  ASSERT_TRUE(ws.Use(dir / "S.DBF", "", true));
  WorkArea& a = ws.Current();
  const char* names[] = {"ABEL", "ADAM", "ADAM", "BRUNO", "CLARA", "ADRIEN"};
  for (const char* n : names) {
    a.AppendBlank();
    a.FieldPut("NAME", Value::Str(n));
    a.FieldPut("AMOUNT", Value::Num(std::string(n).size() * 1.5 - 7.5, 2));
    a.FieldPut("SEEN", Value::Dat(Date::FromYmd(2024, 1, int(std::string(n).size()))));
  }
  a.Goto(2);
  a.Delete();  // the first ADAM
  a.CreateIndex(dir / "SNAME.NTX", "NAME");
  struct Case {
    const char* what;
    bool deleted_on;
    bool soft;
    bool found;
    int64_t recno;
  };
  const Case cases[] = {
      {"ADAM", false, false, true, 2}, {"ADAM", true, false, true, 3}, {"AD", false, false, true, 2},
      {"ADR", true, false, true, 6},   {"AB", false, false, true, 1},  {"AC", false, false, false, 7},
      {"AC", false, true, false, 2},   {"ZOE", false, true, false, 7}, {"BRUNO     X", false, false, true, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ws.set_deleted(c.deleted_on);
    EXPECT_EQ(a.Seek(Value::Str(c.what), c.soft), c.found);
    EXPECT_EQ(a.Found(), c.found);
    EXPECT_EQ(a.RecNo(), c.recno);
    EXPECT_EQ(a.Eof(), c.recno == 7);
  }
  ws.set_deleted(false);
  // The SOFTSEEK setting drives the one-argument form.
  ws.set_softseek(true);
  EXPECT_FALSE(a.Seek(Value::Str("AC")));
  EXPECT_EQ(a.RecNo(), 2);
  ws.set_softseek(false);
  // Numeric, date and descending keys.
  a.CreateIndex(dir / "SAMT.NTX", "AMOUNT");
  // Amounts: four letters -1.5, five 0, six 1.5.
  EXPECT_TRUE(a.Seek(Value::Num(-1.5, 2), false));
  EXPECT_EQ(a.RecNo(), 1);
  EXPECT_TRUE(a.Seek(Value::Num(0, 2), false));
  EXPECT_EQ(a.RecNo(), 4);
  EXPECT_FALSE(a.Seek(Value::Num(-0.5, 2), true));
  EXPECT_EQ(a.RecNo(), 4);
  EXPECT_EQ(WalkRecords(a), (std::vector<int64_t>{1, 2, 3, 4, 5, 6}));
  a.CreateIndex(dir / "SSEEN.NTX", "SEEN");
  EXPECT_TRUE(a.Seek(Value::Dat(Date::FromYmd(2024, 1, 5)), false));
  EXPECT_EQ(a.RecNo(), 4);
  a.CreateIndex(dir / "SDESC.NTX", "NAME", false, true);
  EXPECT_EQ(WalkRecords(a), (std::vector<int64_t>{5, 4, 6, 2, 3, 1}));
  EXPECT_TRUE(a.Seek(Value::Str("AD"), false));
  EXPECT_EQ(a.RecNo(), 6);
  // No controlling order: a seek is a caller's mistake.
  a.SetOrder(0);
  EXPECT_THROW(a.Seek(Value::Str("A"), false), StoreError);
}

class OrderUpkeep : public ::testing::TestWithParam<bool> {};

// Three open indexes (one unique, one with a condition, one descending) stay
// exact through random changes, deletions and appends, shared or exclusive.
TEST_P(OrderUpkeep, EveryOpenIndexStaysExact) {
  const bool exclusive = GetParam();
  ScratchDir dir;
  {
    Workspace ws;
    MakeTable(ws, dir / "U.DBF", 150);
    WorkArea& a = ws.Current();
    a.CreateIndex(dir / "U1.NTX", "NAME", true);
    a.CreateIndex(dir / "U2.NTX", "CP+SUBSTR(TOWN,1,3)", false, false, "AMOUNT > 0");
    a.CreateIndex(dir / "U3.NTX", "SEEN", false, true);
  }
  Workspace ws;
  ASSERT_TRUE(ws.Use(dir / "U.DBF", "", exclusive));
  WorkArea& a = ws.Current();
  for (const char* f : {"U1.NTX", "U2.NTX", "U3.NTX"}) a.SetIndex(dir / f);
  a.SetOrder(2);
  std::mt19937 rng(17);
  for (int step = 0; step < 200; ++step) {
    if (rng() % 4 == 0) {
      ASSERT_TRUE(a.AppendBlank());
    } else {
      a.Goto(1 + int64_t(rng() % a.LastRec()));
      ASSERT_TRUE(a.RLock());
    }
    switch (rng() % 5) {
      case 4: break;  // left as it is: blank after an append
      case 0: a.FieldPut("NAME", Value::Str("N" + std::to_string(rng() % 60))); break;
      case 1: a.FieldPut("AMOUNT", Value::Num((int(rng() % 200) - 100) / 10.0, 2)); break;
      case 2: a.FieldPut("SEEN", Value::Dat(Date::FromYmd(2021, 1, 1) + int(rng() % 500))); break;
      default: a.FieldPut("CP", Value::Str(std::to_string(rng() % 100))); break;
    }
    if (rng() % 10 == 0)
      a.Skip();  // the move writes back
    else
      a.Unlock();
  }
  a.Commit();
  ExpectIndexesExact(ws, a);
}

INSTANTIATE_TEST_SUITE_P(Modes, OrderUpkeep, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Exclusive" : "Shared"; });

// The other tool's table and index: its key names the table's alias, which
// this area does not carry; the walk is the one its README lists, and our
// changes keep it readable by the independent reader.
TEST(Orders, IndexOfAnotherToolIsUsedAsItIs) {
  const std::string fx = test::XbaseFixtures();
  if (fx.empty() || !fs::exists(fx + "/ntx-char.ntx")) GTEST_SKIP() << "xbase-interop fixtures not found";
  ScratchDir dir;
  fs::copy_file(fx + "/ntx-char.dbf", dir / "ntx-char.dbf");
  fs::copy_file(fx + "/ntx-char.ntx", dir / "ntx-char.ntx");
  Workspace ws;
  ASSERT_TRUE(ws.Use(dir / "ntx-char.dbf", "CHARS", true));
  WorkArea& a = ws.Current();
  a.SetIndex(dir / "ntx-char.ntx");
  EXPECT_EQ(a.IndexKey(1), "ntx_char->v1");
  const std::vector<int64_t> walk = WalkRecords(a);
  ASSERT_EQ(walk.size(), 68u);
  EXPECT_EQ(std::vector<int64_t>(walk.begin(), walk.begin() + 6), (std::vector<int64_t>{4, 20, 32, 48, 1, 11}));
  EXPECT_EQ(walk.back(), 68);
  EXPECT_TRUE(a.Seek(Value::Str("2z"), false));
  EXPECT_EQ(a.RecNo(), 28);
  for (int64_t r : {1, 9, 28, 41}) {
    a.Goto(r);
    a.FieldPut("V1", Value::Str("0" + std::to_string(r)));
  }
  a.AppendBlank();
  a.FieldPut("V1", Value::Str("55"));
  a.Commit();
  ExpectIndexesExact(ws, a);
  std::string want;
  for (a.GoTop(); !a.Eof(); a.Skip()) {
    std::string k = a.FieldGet("V1").str();
    k.erase(k.find_last_not_of(' ') + 1);
    want += k + "/" + std::to_string(a.RecNo()) + "\n";
  }
  ws.CloseAll();
  std::string out;
  const std::string cmd =
      "perl -MXBase -MXBase::Index -e 'my $t = XBase->new($ARGV[1]) or die; "
      "my $i = XBase::ntx->new($ARGV[0], dbf => $t) or die XBase::Index->errstr; $i->prepare_select; "
      "while (my @d = $i->fetch) { $d[0] =~ s/ +$//; print \"$d[0]/$d[1]\\n\" }' " +
      test::ShellQuote(dir / "ntx-char.ntx") + " " + test::ShellQuote(dir / "ntx-char.dbf");
  if (test::RunCommand("perl -MXBase::Index -e 1", out) != 0) GTEST_SKIP() << "independent reader not installed";
  ASSERT_EQ(test::RunCommand(cmd, out), 0) << out;
  EXPECT_EQ(out, want);
}

TEST(Orders, RelationSeeksTheChildAndPackReindexes) {
  ScratchDir dir;
  Workspace ws;
  ws.Select(1);
  MakeTable(ws, dir / "P.DBF", 40);
  WorkArea& parent = ws.Current();
  ws.Select(2);
  MakeTable(ws, dir / "C.DBF", 40, 9);
  WorkArea& child = ws.Current();
  child.CreateIndex(dir / "CNAME.NTX", "NAME");
  parent.SetRelation(2, "NAME");
  ws.set_deleted(true);
  for (parent.GoTop(); !parent.Eof(); parent.Skip()) {
    const std::string name = parent.FieldGet("NAME").str();
    // The first visible child record with that name, found by scanning.
    int64_t want = 0;
    child.SetOrder(0);
    for (int64_t r = 1; r <= child.LastRec() && !want; ++r) {
      child.Goto(r);
      if (!child.Deleted() && child.FieldGet("NAME").str() == name) want = r;
    }
    child.SetOrder(1);
    parent.Skip(0);  // repositions the child
    if (want == 0) {
      EXPECT_TRUE(child.Eof()) << name;
    } else {
      // Equal names come in record order, so the first visible is the lowest.
      EXPECT_EQ(child.RecNo(), want) << name;
    }
  }
  // Pack renumbers the records: the index is rebuilt with them.
  child.Pack();
  ExpectIndexesExact(ws, child);
  EXPECT_EQ(child.IndexOrd(), 1);
}

// Random byte changes to an attached index: the work area reports them as
// StoreError or carries on with a consistent result; never a crash or a hang.
TEST(Orders, MutatedIndexNeverCrashesAWorkArea) {
  ScratchDir dir;
  {
    Workspace ws;
    MakeTable(ws, dir / "F.DBF", 300);
    ws.Current().CreateIndex(dir / "F.NTX", "NAME+CP");
  }
  const std::string good = test::ReadBytes(dir / "F.NTX");
  std::mt19937 rng(23);
  for (int round = 0; round < 150; ++round) {
    std::string bad = good;
    for (int e = 0; e < 1 + int(rng() % 3); ++e) {
      const size_t page = rng() % (bad.size() / 1024);
      bad[page * 1024 + (rng() % 2 ? rng() % 1024 : rng() % 40)] = char(rng());
    }
    test::WriteBytes(dir / "F.NTX", bad);
    Workspace ws;
    ASSERT_TRUE(ws.Use(dir / "F.DBF"));
    WorkArea& a = ws.Current();
    try {
      a.SetIndex(dir / "F.NTX");
      int steps = 0;
      for (a.GoTop(); !a.Eof() && steps < 2000; a.Skip()) ++steps;
      a.Seek(Value::Str("N1"), true);
      a.Skip(-3);
      a.Goto(7);
      ASSERT_TRUE(a.RLock());
      a.FieldPut("NAME", Value::Str("ZZ"));
      a.Unlock();
    } catch (const StoreError& e) {
      EXPECT_NE(std::string(e.what()).find("F.NTX"), std::string::npos) << e.what();
    }
  }
}

TEST(Orders, DamagedOrForeignIndexFilesGiveClearErrors) {
  ScratchDir dir;
  Workspace ws;
  MakeTable(ws, dir / "D.DBF", 5);
  WorkArea& a = ws.Current();
  test::WriteBytes(dir / "JUNK.NTX", std::string(3000, 'x'));
  EXPECT_THROW(a.SetIndex(dir / "JUNK.NTX"), StoreError);
  EXPECT_THROW(a.SetIndex(dir / "MISSING.NTX"), StoreError);
  // An index whose key names a field this table lacks.
  {
    NtxIndex ix;
    NtxOptions o;
    o.key_expr = "NOSUCH";
    o.key_size = 4;
    ix.Create(dir / "OTHER.NTX", o);
  }
  try {
    a.SetIndex(dir / "OTHER.NTX");
    ADD_FAILURE() << "no error";
  } catch (const StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("OTHER.NTX"), std::string::npos) << e.what();
  }
  EXPECT_EQ(a.OrderCount(), 0);
  EXPECT_EQ(StripAlias("ntx_char->v1+NTX_CHAR->V2+other->v3", "ntx-char"), "v1+V2+other->v3");
}

// A record changed and never moved from is written back when its area
// closes, its keys with it, whether the area is closed alone or with all
// the others (exclusive and shared).
TEST(IndexUpkeep, ARecordLeftChangedKeepsItsKeysWhenTheAreaCloses) {
  for (const bool close_all : {false, true}) {
    for (const bool exclusive : {true, false}) {
      SCOPED_TRACE(std::string(close_all ? "all closed" : "area closed") + (exclusive ? ", exclusive" : ", shared"));
      ScratchDir dir("close-keys");
      Workspace ws;
      ws.CreateTable((dir / "E.DBF"), kFields);
      ASSERT_TRUE(ws.Use((dir / "E.DBF"), "", true));
      ws.Current().CreateIndex((dir / "E.NTX"), "NAME");
      ws.Close();
      ASSERT_TRUE(ws.Use((dir / "E.DBF"), "", exclusive));
      ws.Current().SetIndex((dir / "E.NTX"));
      ASSERT_TRUE(ws.Current().AppendBlank());
      ws.Current().FieldPut("NAME", Value::Str("ABC"));
      if (close_all)
        ws.CloseAll();
      else
        ws.Close();
      ASSERT_TRUE(ws.Use((dir / "E.DBF"), "", false));
      ws.Current().SetIndex((dir / "E.NTX"));
      EXPECT_EQ(ws.Current().VerifyOrder(1), "");
      ws.Close();
    }
  }
}

}  // namespace
}  // namespace veldor::store
