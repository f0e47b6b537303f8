// How long the demo data set of a million customers takes to write, with
// every table, memo and index file, and how much memory it needs at most;
// then how long rebuilding that data set's three customer indexes takes,
// against SQLite building the same three indexes on the same rows.
//
//   demo_bench [CUSTOMERS]     (1,000,000 when not given)
//
// Everything goes to a temporary folder removed at the end. The SQLite side
// gets the stored (scrambled) bytes as blobs, so both sides order the same
// keys byte by byte; its rows are loaded before its clock starts, as ours
// are on disk before ours does. Each side builds once: a rebuild of this
// size is not repeated in real use either.

#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "platform/store/dbf.h"
#include "platform/testing/testutil.h"
#include "toolkit/catalogue.h"
#include "tools/dataset/dataset.h"
#include "tools/dataset/index_builder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int64_t kDefaultCustomers = 1'000'000;
constexpr int64_t kScanRecords = 4096;

// A temporary folder removed with everything in it when the benchmark ends.
using veldor::test::ScratchDir;

// Closes a SQLite handle on every way out.
class Db {
 public:
  explicit Db(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("sqlite3_open failed");
  }
  ~Db() { sqlite3_close(db_); }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  sqlite3* get() const { return db_; }
  void Exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      const std::string msg = err ? err : "?";
      sqlite3_free(err);
      throw std::runtime_error(std::string(sql) + ": " + msg);
    }
  }

 private:
  sqlite3* db_ = nullptr;
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double PeakMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// Loads CLIREF, CLINOM, CLICP and CLIVILLE of every stored customer into a
// SQLite table, as stored.
void LoadCustomers(Db& db, const std::string& table_path) {
  veldor::store::DbfFile dbf;
  if (!dbf.Open(table_path, veldor::store::OpenMode::kExclusive)) throw std::runtime_error("CLIENT in use");
  int at[4] = {};
  int len[4] = {};
  const char* names[4] = {"CLIREF", "CLINOM", "CLICP", "CLIVILLE"};
  for (int k = 0; k < 4; ++k)
    for (size_t i = 0; i < dbf.fields().size(); ++i)
      if (dbf.fields()[i].name == names[k]) {
        at[k] = dbf.offset(int(i));
        len[k] = dbf.fields()[i].len;
      }
  db.Exec("PRAGMA journal_mode=OFF");
  db.Exec("PRAGMA synchronous=OFF");
  db.Exec("CREATE TABLE client(cliref BLOB, clinom BLOB, clicp BLOB, cliville BLOB)");
  db.Exec("BEGIN");
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db.get(), "INSERT INTO client VALUES(?,?,?,?)", -1, &st, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(db.get()));
  const int64_t count = dbf.ReadCount();
  const size_t rl = size_t(dbf.record_length());
  std::vector<char> buf(size_t(kScanRecords) * rl);
  for (int64_t r = 1; r <= count; r += kScanRecords) {
    const int64_t got = dbf.ReadRecords(r, std::min(kScanRecords, count - r + 1), buf.data());
    for (int64_t i = 0; i < got; ++i) {
      const char* rec = buf.data() + size_t(i) * rl;
      for (int k = 0; k < 4; ++k) sqlite3_bind_blob(st, k + 1, rec + at[k], len[k], SQLITE_STATIC);
      if (sqlite3_step(st) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db.get()));
      sqlite3_reset(st);
    }
  }
  sqlite3_finalize(st);
  db.Exec("COMMIT");
}

}  // namespace

int main(int argc, char** argv) {
  try {
    veldor::dataset::DatasetOptions o;
    o.customers = argc > 1 ? std::atoll(argv[1]) : kDefaultCustomers;
    o.seed = 2026;
    ScratchDir dir("bench");

    const auto t0 = Clock::now();
    const veldor::dataset::DatasetSummary s = veldor::dataset::BuildDataset(dir.str(), o);
    const double build_ms = Ms(Clock::now() - t0);
    int64_t records = 0;
    for (const auto& t : s.tables) records += t.records;
    std::printf("bench demo-build: %.0f ms, peak %.0f MB (%lld customers, %lld records, %zu indexes)\n", build_ms,
                PeakMb(), static_cast<long long>(o.customers), static_cast<long long>(records), s.indexes.size());

    const veldor::toolkit::TableDef& client = *veldor::toolkit::FindTable("CLIENT");
    veldor::bench::ResetPeakMemory();
    const auto t1 = Clock::now();
    veldor::dataset::BuildTableIndexes(dir.str(), client);
    const double ours = Ms(Clock::now() - t1);
    const double peak = veldor::bench::PeakMemoryMb();

    Db db(dir.str() + "/bench.sqlite");
    LoadCustomers(db, dir.str() + "/CLIENT.DBF");
    const auto t2 = Clock::now();
    db.Exec("CREATE INDEX cliref ON client(cliref)");
    db.Exec("CREATE INDEX clinom ON client(substr(clinom,1,5))");
    db.Exec("CREATE INDEX clicp ON client(clicp || substr(cliville,1,5))");
    const double theirs = Ms(Clock::now() - t2);
    std::printf("bench reindex: ours %.0f ms, sqlite %.0f ms, ratio %.2f, peak %.1f MB\n", ours, theirs, ours / theirs,
                peak);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "demo_bench: %s\n", e.what());
    return 1;
  }
}
