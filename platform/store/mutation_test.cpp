// Randomly damaged tables and memo files: reading them must end in a
// StoreError naming a file, never in a crash or another exception, and must
// leave the bytes alone.

#include <gtest/gtest.h>

#include <random>

#include "platform/store/error.h"
#include "platform/store/workspace.h"
#include "platform/testing/testutil.h"

namespace veldor::store {
namespace {

using test::ReadBytes;
using test::ScratchDir;
using test::WriteBytes;

// Opens, walks and reads every field of every record, both ways.
void ReadEverything(const std::string& path) {
  Workspace ws;
  if (!ws.Use(path)) return;
  WorkArea& a = ws.Current();
  for (a.GoTop(); !a.Eof(); a.Skip())
    for (int i = 0; i < a.FieldCount(); ++i) a.FieldGet(i);
  for (a.GoBottom(); !a.Bof(); a.Skip(-1)) a.Deleted();
  a.Count();
}

TEST(Mutation, DamagedTablesAndMemosGiveOnlyStoreErrors) {
  ScratchDir dir;
  const std::string dbf = dir / "m.dbf", dbt = dir / "m.dbt";
  {
    Workspace ws;
    ws.CreateTable(dbf, {{"NOM", 'C', 6, 0}, {"N", 'N', 6, 2}, {"D", 'D', 8, 0}, {"L", 'L', 1, 0}, {"M", 'M', 10, 0}});
    ws.Use(dbf, "", true);
    WorkArea& a = ws.Current();
    for (int i = 0; i < 5; ++i) {
      a.AppendBlank();
      a.FieldPut("NOM", Value::Str(std::string("n").append(std::to_string(i))));
      a.FieldPut("N", Value::Num(i * 1.5));
      a.FieldPut("D", Value::Dat(Date::FromYmd(2000 + i, 1, 1)));
      a.FieldPut("L", Value::Bool(i % 2));
      a.FieldPut("M", Value::Str(std::string(size_t(300 * i), 'm')));
      if (i == 2) a.Delete();
    }
  }
  const std::string good_dbf = ReadBytes(dbf), good_dbt = ReadBytes(dbt);
  std::mt19937 rng(20240607);
  auto pick = [&](size_t n) { return size_t(rng() % n); };
  const char interesting[] = {'\0', '\x0D', '\x1A', ' ', '*', '9', '\xFF', '\x80', 'M', 'N', 'C', '\x83'};
  int errors = 0, clean = 0;
  std::string on_disk_dbf = good_dbf, on_disk_dbt = good_dbt;
  for (int round = 0; round < 2500; ++round) {
    std::string b = good_dbf, m = good_dbt;
    const bool memo = round % 4 == 3;
    std::string& target = memo ? m : b;
    // Headers are where the interesting faults live; aim there most of the time.
    const size_t span = (!memo && round % 3 != 0) ? std::min<size_t>(target.size(), 200) : target.size();
    const int edits = 1 + int(pick(4));
    for (int e = 0; e < edits; ++e) {
      const size_t at = pick(span);
      switch (pick(4)) {
        case 0: target[at] = char(rng()); break;
        case 1: target[at] = interesting[pick(sizeof interesting)]; break;
        case 2: target[at] = char(target[at] ^ (1 << pick(8))); break;
        default: target.resize(at); break;
      }
      if (target.empty()) break;
    }
    // Rewriting files is the slow part here: only the ones that differ.
    if (b != on_disk_dbf) WriteBytes(dbf, on_disk_dbf = b);
    if (m != on_disk_dbt) WriteBytes(dbt, on_disk_dbt = m);
    try {
      ReadEverything(dbf);
      ++clean;
    } catch (const StoreError& e) {
      ++errors;
      EXPECT_TRUE(e.file() == dbf || e.file() == dbt) << e.what();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "round " << round << ": " << e.what();
    }
    if (round % 10 == 0) {  // reading back is slow too; a sample shows writes
      ASSERT_EQ(ReadBytes(dbf), b) << "round " << round;
      ASSERT_EQ(ReadBytes(dbt), m) << "round " << round;
    }
  }
  // Both outcomes must occur, or the mutations missed the point.
  EXPECT_GT(errors, 100);
  EXPECT_GT(clean, 100);
}

}  // namespace
}  // namespace veldor::store
