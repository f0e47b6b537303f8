// veldor-db's index verbs, run as a program the way scripts use it, and
// several stations changing one table with three indexes at once.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <thread>

#include "platform/store/workspace.h"
#include "platform/testing/testutil.h"

namespace veldor::store {
namespace {

using test::RunTool;
using test::ScratchDir;
using test::ShellQuote;

// A table of 40 customers with three indexes made by veldor-db itself.
struct Fixture {
  // Each Fixture gets its own scratch folder, so every case in a loop starts from an untouched
  // table and three fresh indexes.
  ScratchDir dir;
  std::string table = dir / "t.dbf";
  std::string i1 = dir / "nom.ntx", i2 = dir / "cp.ntx", i3 = dir / "prix.ntx";
  // Appended to each write command so the tool updates all three indexes with it; the leading
  // space matters because it is pasted straight after the command's last argument.
  std::string indexes = " --index " + ShellQuote(i1) + " --index " + ShellQuote(i2) + " --index " + ShellQuote(i3);

  Fixture() {
    Workspace ws;
    ws.CreateTable(table, {{"NOM", 'C', 10, 0}, {"CP", 'C', 5, 0}, {"VILLE", 'C', 10, 0}, {"PRIX", 'N', 7, 2}});
    ws.Use(table, "", true);
    WorkArea& a = ws.Current();
    // NOM takes r % 13, so there are 13 distinct names and N0 falls on records 13, 26 and 39; CP
    // runs 75000 to 75006; PRIX is r % 5 - 2, from -2 to 2 (record 4 gives 2.00, record 5 gives
    // -2.00).
    for (int r = 1; r <= 40; ++r) {
      a.AppendBlank();
      a.FieldPut("NOM", Value::Str(std::string("N").append(std::to_string(r % 13))));
      a.FieldPut("CP", Value::Str(std::to_string(75000 + r % 7)));
      a.FieldPut("VILLE", Value::Str(r % 2 ? "PARIS" : "LYON"));
      a.FieldPut("PRIX", Value::Num(r % 5 - 2, 2));
    }
    // Closing first puts every record on disk and releases the exclusive open before the tool, a
    // separate process, opens the table.
    ws.CloseAll();
    EXPECT_EQ(RunTool("veldor-db", "index " + ShellQuote(table) + " " + ShellQuote(i1) + " NOM").status, 0);
    // The --for filter keeps only records where r % 5 is 3 or 4, which is 16 of the 40, so this
    // index holds fewer keys than the table has records.
    EXPECT_EQ(RunTool("veldor-db",
                      "index " + ShellQuote(table) + " " + ShellQuote(i2) + " 'CP+SUBSTR(VILLE,1,3)' --for 'PRIX > 0'")
                  .status,
              0);
    EXPECT_EQ(RunTool("veldor-db", "index " + ShellQuote(table) + " " + ShellQuote(i3) + " PRIX --descending").status,
              0);
  }
  test::ToolRun Check() {
    return RunTool("veldor-db",
                   "check " + ShellQuote(table) + " " + ShellQuote(i1) + " " + ShellQuote(i2) + " " + ShellQuote(i3));
  }
};

// Every key gone: the root page (a leaf here) says it holds none.
void ZeroRootCount(const std::string& path) {
  // Reads bytes 4 to 6 as a little-endian offset (bytes 00 04 00 give 1024), then zeroes the two
  // bytes found at that offset.
  std::string b = test::ReadBytes(path);
  const size_t root = size_t(uint8_t(b[4])) | size_t(uint8_t(b[5])) << 8 | size_t(uint8_t(b[6])) << 16;
  b[root] = b[root + 1] = 0;
  test::WriteBytes(path, b);
}

// check counts each index against its table, whatever its header says.
TEST(VeldorDbIndex, CheckCountsEveryIndexAgainstItsTable) {
  struct Case {
    std::string what, expr, flags;
    bool emptied;
    std::string says;
  };
  // The unique NOM index keeps one key per name, hence 13 keys against 40 records; emptying it is
  // reported by the first record whose key is absent, while the plain index also reports the
  // count.
  const Case cases[] = {
      {"sound unique", "NOM", "--unique", false, "ok, 13 keys"},
      {"unique, every key lost", "NOM", "--unique", true, "FAULT record 1 has a key the index lacks"},
      {"plain, every key lost", "CP", "", true, "FAULT record 1 is missing under its key (0 keys, 40 expected)"},
      {"a condition that is not logical", "CP", "--for VILLE", false, "FAULT its condition VILLE is not a logical"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    const std::string ix = f.dir / "x.ntx";
    // Building must succeed even for the non-logical condition; that fault shows up only when
    // check runs.
    ASSERT_EQ(RunTool("veldor-db", "index " + ShellQuote(f.table) + " " + ShellQuote(ix) + " " + c.expr + " " + c.flags)
                  .status,
              0);
    if (c.emptied) ZeroRootCount(ix);
    const test::ToolRun r = RunTool("veldor-db", "check " + ShellQuote(f.table) + " " + ShellQuote(ix));
    EXPECT_NE(r.out.find(ix + ": " + c.says), std::string::npos) << r.out << r.err;
    // The expected exit status follows from the message: 0 when it starts with "ok", otherwise 1.
    EXPECT_EQ(r.status, c.says.rfind("ok", 0) == 0 ? 0 : 1);
  }
}

TEST(VeldorDbIndex, KeysSeekAndCheck) {
  Fixture f;
  test::ToolRun r = RunTool("veldor-db", "keys " + ShellQuote(f.table) + " " + ShellQuote(f.i1));
  ASSERT_EQ(r.status, 0) << r.err;
  // Each line is a key, a tab and a record number, in key order: the three N0 records come before
  // N1.
  EXPECT_EQ(r.out.substr(0, 20), "N0\t13\nN0\t26\nN0\t39\nN1");
  r = RunTool("veldor-db", "keys " + ShellQuote(f.table) + " " + ShellQuote(f.i2));
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 16);  // PRIX > 0 for r % 5 in {3, 4}
  struct Case {
    std::string index, key, flags, want;
  };
  // A partial key such as N finds the first key starting with it, N0 on record 13. N15 sorts
  // between N12 and N2, so a soft seek reports N2's first record, 2. In the descending PRIX index,
  // 2 is first met on record 4 and -2 on record 5, and no record has 5.
  const Case cases[] = {
      {f.i1, "N1", "", "1\n"},
      {f.i1, "N12", "", "12\n"},
      {f.i1, "N", "", "13\n"},
      {f.i1, "M", "", "not found\n"},
      {f.i1, "N15", "--soft", "not found, next 2\n"},
      {f.i3, "2", "", "4\n"},
      {f.i3, "-2", "", "5\n"},
      {f.i3, "5", "", "not found\n"},
  };
  for (const Case& c : cases) {
    r = RunTool("veldor-db", "seek " + ShellQuote(f.table) + " " + ShellQuote(c.index) + " " + c.key + " " + c.flags);
    EXPECT_EQ(r.out, c.want) << c.key;
  }
  r = f.Check();
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("nom.ntx: ok, 40 keys"), std::string::npos) << r.out;

  // A change made without the index: check names the record; a file that is
  // not an index: check names the file. Both make it fail.
  ASSERT_EQ(RunTool("veldor-db", "set " + ShellQuote(f.table) + " 7 NOM=ZED --index " + ShellQuote(f.i2)).status, 0);
  std::filesystem::copy_file(f.table, f.dir / "junk.ntx");
  r = RunTool("veldor-db", "check " + ShellQuote(f.table) + " " + ShellQuote(f.i1) + " " + ShellQuote(f.i2) + " " +
                               ShellQuote(f.dir / "junk.ntx"));
  EXPECT_EQ(r.status, 1);
  // The set above updated only cp.ntx, so nom.ntx still holds record 7 under its old key; junk.ntx
  // is a copy of the table, not an index.
  EXPECT_NE(r.out.find("nom.ntx: FAULT record 7"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("cp.ntx: ok"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("junk.ntx: FAULT"), std::string::npos) << r.out;
}

// Stations append, change and delete records of one table at the same time,
// each keeping the three indexes; afterwards every index is exact.
TEST(VeldorDbIndex, ConcurrentStationsKeepEveryIndexExact) {
  Fixture f;
  // A fixed seed per station makes each station's mix of 12 appends, changes and deletes the same
  // on every run.
  auto station = [&](int seed, std::string* errors) {
    std::mt19937 rng(seed);
    for (int step = 0; step < 12; ++step) {
      std::ostringstream cmd;
      const int what = int(rng() % 3);
      const std::string values = "NOM=S" + std::to_string(rng() % 20) + " CP=" + std::to_string(75000 + rng() % 9) +
                                 " PRIX=" + std::to_string(int(rng() % 9) - 4);
      if (what == 0)
        cmd << "append " << ShellQuote(f.table) << " " << values;
      else if (what == 1)
        cmd << "set " << ShellQuote(f.table) << " " << 1 + rng() % 40 << " " << values;
      else
        cmd << "delete " << ShellQuote(f.table) << " " << 1 + rng() % 40;
      // Each command carries all three indexes, so every change must leave all of them exact
      // despite the other stations.
      const test::ToolRun r = RunTool("veldor-db", cmd.str() + f.indexes);
      if (r.status != 0) *errors += cmd.str() + ": " + r.err;
    }
  };
  // One error string per station keeps the threads from writing to shared data.
  std::string errors[4];
  std::vector<std::thread> stations;
  for (int s = 0; s < 4; ++s) stations.emplace_back(station, 100 + s, &errors[s]);
  for (auto& t : stations) t.join();
  for (const std::string& e : errors) EXPECT_EQ(e, "");
  const test::ToolRun r = f.Check();
  EXPECT_EQ(r.status, 0) << r.err;
  // Three lines of output, one per index, and no other line.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;
}

}  // namespace
}  // namespace veldor::store
