// The cost of the rollback journal on two saves, each run with and without
// it in the same program over the same files:
//   - an order-shaped save: a header and four lines appended to two shared
//     tables with their indexes, and the customer's balance changed;
//   - the shared insert: one record appended to a shared table of 100,000
//     records with two indexes; also against SQLite inserting the same row
//     into the same table with the same two indexes, one transaction per
//     row with its durable defaults (rollback journal, synchronous FULL),
//     whole or absent after a crash as ours.
// The journal lives in the station's own folder, beside none of the tables
// (tables in its folder are private work files, not journaled). Its price
// is its syncs (see platform/store/journal.cpp), so the figures depend on
// the disk under the scratch folder. Each side is warmed once, then the
// median of the runs counts.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "platform/store/journal.h"
#include "platform/store/workspace.h"
#include "platform/testing/testutil.h"

namespace {

using namespace veldor;
using namespace veldor::store;
namespace fs = std::filesystem;

constexpr int kRecords = 100'000;
constexpr int kRuns = 41;

void MakeTables(const std::string& dir) {
  Workspace ws;
  ws.CreateTable(dir + "/COM.DBF", {{"COMMANDE", 'C', 6, 0}, {"REFCLI", 'C', 10, 0}, {"MONTANT", 'N', 12, 2}});
  ws.CreateTable(dir + "/LINES.DBF", {{"FACTURE", 'C', 6, 0}, {"LIGNE", 'C', 2, 0}, {"PRIX", 'N', 12, 2}});
  ws.CreateTable(dir + "/CLIENT.DBF", {{"CLIREF", 'C', 10, 0}, {"CLINOM", 'C', 35, 0}, {"CLISOLDE", 'N', 12, 2}});
  std::vector<std::vector<Value>> rows;
  for (int i = 0; i < kRecords; ++i) {
    char ref[16];
    std::snprintf(ref, sizeof ref, "C%09d", (i * 7919) % kRecords);
    rows.push_back({Value::Str(ref), Value::Str("CLIENT " + std::to_string(i)), Value::Num(0)});
  }
  ws.WriteTable(dir + "/CLIENT.DBF", {{"CLIREF", 'C', 10, 0}, {"CLINOM", 'C', 35, 0}, {"CLISOLDE", 'N', 12, 2}}, rows);
  ws.Use(dir + "/CLIENT.DBF", "", true);
  ws.Current().CreateIndex(dir + "/CLIREF.NTX", "CLIREF");
  ws.Current().CreateIndex(dir + "/CLINOM.NTX", "SUBSTR(CLINOM,1,5)");
  ws.Use(dir + "/COM.DBF", "", true);
  ws.Current().CreateIndex(dir + "/COM.NTX", "COMMANDE");
  ws.Current().CreateIndex(dir + "/COMCL.NTX", "REFCLI");
  ws.Use(dir + "/LINES.DBF", "", true);
  ws.Current().CreateIndex(dir + "/LINES.NTX", "FACTURE+LIGNE");
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Ms(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

struct Station {
  Workspace ws;
  Station(const std::string& dir, const std::string& journal) {
    ws.set_journal_path(journal);
    ws.Select(1);
    ws.Use(dir + "/COM.DBF");
    ws.Current().SetIndex(dir + "/COM.NTX");
    ws.Current().SetIndex(dir + "/COMCL.NTX");
    ws.Select(2);
    ws.Use(dir + "/LINES.DBF");
    ws.Current().SetIndex(dir + "/LINES.NTX");
    ws.Select(3);
    ws.Use(dir + "/CLIENT.DBF");
    ws.Current().SetIndex(dir + "/CLIREF.NTX");
    ws.Current().SetIndex(dir + "/CLINOM.NTX");
  }
};

void OrderSave(Station& st, int n) {
  AtomicSave save(st.ws);
  char number[8];
  std::snprintf(number, sizeof number, "C%05d", n % 100000);
  WorkArea& com = *st.ws.Area(1);
  com.AppendBlank();
  com.FieldPut("COMMANDE", Value::Str(number));
  com.FieldPut("REFCLI", Value::Str("C000000042"));
  com.FieldPut("MONTANT", Value::Num(120));
  com.Unlock();
  WorkArea& lines = *st.ws.Area(2);
  for (int l = 1; l <= 4; ++l) {
    lines.AppendBlank();
    lines.FieldPut("FACTURE", Value::Str(number));
    lines.FieldPut("LIGNE", Value::Str(std::to_string(l)));
    lines.FieldPut("PRIX", Value::Num(30));
    lines.Unlock();
  }
  WorkArea& client = *st.ws.Area(3);
  client.Seek(Value::Str("C000000042"), false);
  client.RLock();
  client.FieldPut("CLISOLDE", Value::Num(client.FieldGet("CLISOLDE").num() + 120));
  client.Unlock();
  save.Commit();
}

void SharedInsert(Station& st, int n) {
  AtomicSave save(st.ws);
  WorkArea& client = *st.ws.Area(3);
  client.AppendBlank();
  char ref[16];
  std::snprintf(ref, sizeof ref, "P%09d", n);
  client.FieldPut("CLIREF", Value::Str(ref));
  client.FieldPut("CLINOM", Value::Str("PROSPECT " + std::to_string(n)));
  client.Unlock();
  save.Commit();
}

}  // namespace

int main() {
  test::ScratchDir dir("journal-bench");
  MakeTables(dir.str());
  fs::create_directories(dir.path() / "state");
  const std::string journal = dir / "state/SAVE.JNL";
  const auto run = [&](const char* name, void (*save)(Station&, int)) {
    Station plain(dir.str(), "");
    Station journaled(dir.str(), journal);
    static int n = 0;
    save(plain, ++n);
    save(journaled, ++n);
    std::vector<double> without, with;
    bench::ResetPeakMemory();
    for (int i = 0; i < kRuns; ++i) {
      without.push_back(Ms([&] { save(plain, ++n); }));
      with.push_back(Ms([&] { save(journaled, ++n); }));
    }
    const double a = Median(with), b = Median(without);
    std::printf("bench %s: journaled %.3f ms, without journal %.3f ms, ratio %.2f (%d saves each), peak %.1f MB\n",
                name, a, b, b > 0 ? a / b : 0.0, kRuns, bench::PeakMemoryMb());
    std::fflush(stdout);
  };
  run("journal on the order save", OrderSave);
  run("journal on the shared insert", SharedInsert);

  // SQLite: the same customers, the same indexes, one durable insert each.
  sqlite3* db = nullptr;
  bench::Check(sqlite3_open((dir / "client.sqlite").c_str(), &db), db, "open");
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> guard(db, sqlite3_close);
  bench::Check(sqlite3_exec(db,
                            "PRAGMA synchronous=OFF; CREATE TABLE client(cliref TEXT, clinom TEXT, clisolde REAL);"
                            "BEGIN",
                            nullptr, nullptr, nullptr),
               db, "create");
  sqlite3_stmt* ins = nullptr;
  bench::Check(sqlite3_prepare_v2(db, "INSERT INTO client VALUES (?, ?, 0)", -1, &ins, nullptr), db, "prepare");
  const auto insert = [&](const std::string& ref, const std::string& name) {
    sqlite3_bind_text(ins, 1, ref.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    bench::Check(sqlite3_step(ins), db, "insert");
    sqlite3_reset(ins);
  };
  for (int i = 0; i < kRecords; ++i) {
    char ref[16];
    std::snprintf(ref, sizeof ref, "C%09d", (i * 7919) % kRecords);
    insert(ref, "CLIENT " + std::to_string(i));
  }
  bench::Check(sqlite3_exec(db,
                            "COMMIT; CREATE INDEX cliref ON client(cliref);"
                            "CREATE INDEX clinom ON client(substr(clinom, 1, 5));"
                            "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL",
                            nullptr, nullptr, nullptr),
               db, "index");
  static int m = 0;
  std::vector<double> theirs;
  for (int i = 0; i <= kRuns; ++i) {
    char ref[16];
    std::snprintf(ref, sizeof ref, "Q%09d", ++m);
    const double ms = Ms([&] { insert(ref, "PROSPECT " + std::to_string(m)); });
    if (i > 0) theirs.push_back(ms);
  }
  sqlite3_finalize(ins);
  bench::ResetPeakMemory();
  Station journaled(dir.str(), journal);
  std::vector<double> ours;
  for (int i = 0; i <= kRuns; ++i) {
    const double ms = Ms([&] { SharedInsert(journaled, 1'000'000 + i); });
    if (i > 0) ours.push_back(ms);
  }
  const double a = Median(ours), b = Median(theirs);
  std::printf(
      "bench shared insert, durable: journaled %.3f ms, sqlite autocommit (rollback journal, synchronous"
      " full) %.3f ms, ratio %.2f (%d inserts each), peak %.1f MB\n",
      a, b, b > 0 ? a / b : 0.0, kRuns, bench::PeakMemoryMb());
  return 0;
}
