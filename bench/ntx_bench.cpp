// Index speed against SQLite, on the same data in the same run:
//   index-build  the three customer indexes (CLIREF, SUBSTR(CLINOM,1,5),
//                CLICP+SUBSTR(CLIVILLE,1,5)) over 1,000,000 customers, against
//                CREATE INDEX on the same columns and expressions; also the
//                peak memory of the process after our build;
//   seek-prefix  100,000 seeks of a random 5-character name prefix, each
//                followed by a walk of the matching range;
//   insert       100,000 appended customers with the three indexes kept up
//                to date, shared: each record is visible to other stations
//                once appended, so SQLite's reference is one statement per
//                transaction (WAL, synchronous off: neither side forces the
//                disk); a line for scale gives SQLite's single
//                transaction of the same rows, with no ratio: its rows are
//                seen by others only at the commit, ours one by one, so the
//                two do not do the same work;
//   insert-exclusive  the appends with the table opened exclusively,
//                against SQLite's single transaction.
//
// Names are random capitals, as scrambled names look on disk; their first five
// letters are drawn from ten, so a prefix matches about ten customers. Our
// indexes are opened shared, as the application opens them: a seek and the
// walk of its range take the index lock and check the update counter once
// (as one SQLite statement takes its lock once). Appends go through a work
// area with the three indexes attached, as the application appends: shared,
// every record takes the table's header lock and each index's lock and is
// written through before they are released; insert-exclusive is the same
// work with the table opened exclusively, where index pages are written at
// the commit.

#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "platform/store/dbf.h"
#include "platform/store/expr.h"
#include "platform/store/ntx.h"
#include "platform/store/ntx_build.h"
#include "platform/store/ntx_key.h"
#include "platform/store/workspace.h"
#include "platform/testing/testutil.h"
#include "toolkit/catalogue.h"

namespace {

namespace fs = std::filesystem;
using veldor::Date;
using veldor::Value;
using namespace veldor::store;

constexpr int64_t kRows = 1'000'000;
constexpr int kSeeks = 100'000;
constexpr int kInserts = 100'000;
constexpr int64_t kChunk = 10'000;

struct IndexSpec {
  const char* tag;
  const char* key;
  const char* sql;  // the equivalent SQLite index expression
};
constexpr IndexSpec kIndexes[] = {
    {"CLIREF", "CLIREF", "cliref"},
    {"CLINOM", "SUBSTR(CLINOM,1,5)", "substr(clinom,1,5)"},
    {"CLICP", "CLICP+SUBSTR(CLIVILLE,1,5)", "(clicp || substr(cliville,1,5))"},
};

void Sql(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "?";
    sqlite3_free(err);
    throw std::runtime_error(sql + ": " + msg);
  }
}

using veldor::test::ScratchDir;

double Ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

using veldor::bench::PeakMemoryMb;
using veldor::bench::ResetPeakMemory;

void Report(const char* name, double ours, double sqlite, double peak_mb) {
  std::printf("bench %s: ours %.0f ms, sqlite %.0f ms, ratio %.2f, peak %.1f MB\n", name, ours, sqlite, ours / sqlite,
              peak_mb);
  std::fflush(stdout);
}

// The current record of an open table, as an expression environment: keys
// are computed by the same compiled expressions the work areas use.
class RecordEnv : public ExprEnv {
 public:
  explicit RecordEnv(const DbfFile& dbf) : dbf_(dbf) {}
  void Set(const char* rec) { rec_ = rec; }
  std::optional<FieldRef> FindField(int, std::string_view alias, std::string_view name) override {
    if (!alias.empty()) return std::nullopt;
    for (size_t i = 0; i < dbf_.fields().size(); ++i) {
      const std::string& f = dbf_.fields()[i].name;
      if (f.size() == name.size() &&
          std::equal(f.begin(), f.end(), name.begin(), [](char a, char b) { return a == std::toupper(b); }))
        return FieldRef{1, static_cast<int>(i)};
    }
    return std::nullopt;
  }
  const ExprFunction* FindFunction(std::string_view) override { return nullptr; }
  Value GetField(FieldRef ref) override {
    return DecodeField(dbf_.fields()[static_cast<size_t>(ref.field)], rec_ + dbf_.offset(ref.field));
  }
  int64_t RecNo(int) override { return 0; }
  bool Deleted(int) override { return rec_[0] == kDeletedFlag; }
  std::optional<Value> GetVariable(std::string_view) override { return std::nullopt; }
  bool Exact() override { return false; }
  Date Today() override { return Date::FromYmd(2024, 1, 1); }

 private:
  const DbfFile& dbf_;
  const char* rec_ = nullptr;
};

// One customer's values for the fields the indexes use.
struct Customer {
  std::string ref, name, cp, town;
};

class Maker {
 public:
  Customer Make(int64_t n) {
    Customer c;
    char buf[32];
    std::snprintf(buf, sizeof buf, "C%09lld", static_cast<long long>(n));
    c.ref = buf;
    for (int i = 0; i < 5; ++i) c.name += static_cast<char>('A' + rng_() % 10);
    for (int i = 0; i < 20; ++i) c.name += static_cast<char>('A' + rng_() % 26);
    std::snprintf(buf, sizeof buf, "%02u%03u", static_cast<unsigned>(1 + rng_() % 95),
                  static_cast<unsigned>(rng_() % 1000));
    c.cp = buf;
    static const char* kTowns[] = {"PARIS",    "LYON",  "MARSEILLE", "TOULOUSE", "NANTES",   "STRASBOURG",
                                   "BORDEAUX", "LILLE", "RENNES",    "REIMS",    "GRENOBLE", "DIJON"};
    c.town = kTowns[rng_() % 12];
    return c;
  }
  std::string Prefix() {
    std::string p;
    for (int i = 0; i < 5; ++i) p += static_cast<char>('A' + rng_() % 10);
    return p;
  }

 private:
  std::mt19937 rng_{20240101};
};

struct Fields {
  int ref = -1, name = -1, cp = -1, town = -1;
};

void Fill(const DbfFile& dbf, const Fields& f, const Customer& c, char* rec) {
  rec[0] = kLiveFlag;
  const auto put = [&](int pos, const std::string& v) {
    EncodeField(dbf.path(), dbf.fields()[static_cast<size_t>(pos)], Value::Str(v), rec + dbf.offset(pos));
  };
  put(f.ref, c.ref);
  put(f.name, c.name);
  put(f.cp, c.cp);
  put(f.town, c.town);
}

int64_t PeakKb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

}  // namespace

int main() {
  try {
    ScratchDir dir("bench");
    const auto& client = *veldor::toolkit::FindTable("CLIENT");
    std::vector<FieldDef> layout;
    for (const auto& f : client.fields) layout.push_back({std::string(f.name), f.type, f.length, f.decimals});
    const std::string table = dir / "CLIENT.DBF";
    {
      Workspace ws;  // makes the memo file too
      ws.CreateTable(table, layout);
    }
    DbfFile dbf;
    if (!dbf.Open(table, OpenMode::kExclusive)) throw std::runtime_error("cannot open the new table");
    Fields fl;
    for (size_t i = 0; i < layout.size(); ++i) {
      if (layout[i].name == "CLIREF") fl.ref = static_cast<int>(i);
      if (layout[i].name == "CLINOM") fl.name = static_cast<int>(i);
      if (layout[i].name == "CLICP") fl.cp = static_cast<int>(i);
      if (layout[i].name == "CLIVILLE") fl.town = static_cast<int>(i);
    }
    // Blank records: every field blank, then the indexed ones filled.
    std::string blank(static_cast<size_t>(dbf.record_length()), ' ');
    for (size_t i = 0; i < layout.size(); ++i)
      EncodeField(table, layout[i], Value(), blank.data() + dbf.offset(static_cast<int>(i)));

    sqlite3* db = nullptr;
    if (sqlite3_open((dir / "bench.sqlite").c_str(), &db) != SQLITE_OK) throw std::runtime_error("sqlite open");
    Sql(db, "PRAGMA journal_mode=WAL");
    Sql(db, "CREATE TABLE client (cliref TEXT, clinom TEXT, clicp TEXT, cliville TEXT)");
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO client VALUES (?,?,?,?)", -1, &ins, nullptr);
    const auto insert_row = [&](const Customer& c) {
      // SQLite keeps the blank padding too, so both sides compare the same keys.
      std::string name = c.name, town = c.town;
      name.resize(35, ' ');
      town.resize(35, ' ');
      sqlite3_bind_text(ins, 1, c.ref.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 3, c.cp.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 4, town.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(ins) != SQLITE_DONE) throw std::runtime_error("sqlite insert");
      sqlite3_reset(ins);
    };

    Maker maker;
    Sql(db, "BEGIN");
    std::vector<char> chunk(static_cast<size_t>(dbf.record_length() * kChunk));
    for (int64_t done = 0; done < kRows;) {
      const int64_t n = std::min(kChunk, kRows - done);
      for (int64_t i = 0; i < n; ++i) {
        const Customer c = maker.Make(done + i + 1);
        char* rec = chunk.data() + i * dbf.record_length();
        std::copy(blank.begin(), blank.end(), rec);
        Fill(dbf, fl, c, rec);
        insert_row(c);
      }
      dbf.AppendRecords(done, chunk.data(), n, Date::FromYmd(2024, 1, 1));
      done += n;
    }
    Sql(db, "COMMIT");
    const int64_t before_build = PeakKb();

    // --- index-build -------------------------------------------------------
    ResetPeakMemory();
    auto t0 = std::chrono::steady_clock::now();
    {
      RecordEnv env(dbf);
      for (const IndexSpec& spec : kIndexes) {
        Expr key = Expr::Compile(spec.key, env, 1);
        env.Set(blank.data());
        const NtxKeySpec ks = KeySpecOf(key.Eval(env));
        NtxOptions opt;
        opt.key_expr = spec.key;
        opt.key_size = ks.size;
        opt.decimals = ks.decimals;
        NtxBuilder builder(dir / (std::string(spec.tag) + ".NTX"), opt);
        const int64_t count = dbf.ReadCount();
        for (int64_t r = 1; r <= count; r += kChunk) {
          const int64_t got = dbf.ReadRecords(r, std::min(kChunk, count - r + 1), chunk.data());
          for (int64_t i = 0; i < got; ++i) {
            env.Set(chunk.data() + i * dbf.record_length());
            builder.Add(EncodeKey(key.Eval(env), ks.size, ks.decimals), static_cast<uint32_t>(r + i));
          }
        }
        builder.Finish();
      }
    }
    const double ours_build = Ms(t0);
    const double build_peak = PeakMemoryMb();
    const int64_t after_build = PeakKb();
    t0 = std::chrono::steady_clock::now();
    for (const IndexSpec& spec : kIndexes)
      Sql(db, std::string("CREATE INDEX ") + spec.tag + " ON client(" + spec.sql + ")");
    const double sqlite_build = Ms(t0);
    Report("index-build", ours_build, sqlite_build, build_peak);
    std::printf("bench index-build memory: peak %lld KB after our build (%lld KB before it)\n",
                static_cast<long long>(after_build), static_cast<long long>(before_build));

    // --- seek-prefix -------------------------------------------------------
    std::vector<std::string> prefixes;
    for (int i = 0; i < kSeeks; ++i) prefixes.push_back(maker.Prefix());
    NtxIndex names;
    names.Open(dir / "CLINOM.NTX", OpenMode::kShared);
    int64_t ours_hits = 0;
    ResetPeakMemory();
    t0 = std::chrono::steady_clock::now();
    for (const std::string& p : prefixes) {
      // One lock for the seek and its range, as SQLite takes one per statement.
      NtxHold hold(names);
      for (bool ok = names.Seek(p, false); ok && names.key().compare(0, 5, p) == 0; ok = names.Next()) ++ours_hits;
    }
    const double ours_seek = Ms(t0);
    const double seek_peak = PeakMemoryMb();
    sqlite3_stmt* sel = nullptr;
    sqlite3_prepare_v2(db, "SELECT rowid FROM client WHERE substr(clinom,1,5) = ? ORDER BY substr(clinom,1,5)", -1,
                       &sel, nullptr);
    int64_t sqlite_hits = 0;
    t0 = std::chrono::steady_clock::now();
    for (const std::string& p : prefixes) {
      sqlite3_bind_text(sel, 1, p.c_str(), 5, SQLITE_STATIC);
      while (sqlite3_step(sel) == SQLITE_ROW) ++sqlite_hits;
      sqlite3_reset(sel);
    }
    const double sqlite_seek = Ms(t0);
    if (ours_hits != sqlite_hits) throw std::runtime_error("seek-prefix: the two sides found different records");
    Report("seek-prefix", ours_seek, sqlite_seek, seek_peak);
    names.Close();

    // --- insert ------------------------------------------------------------
    // Through a work area, as the application appends: AppendBlank, the
    // fields, Unlock; the work area keeps the three attached indexes.
    dbf.Close();
    const auto append_all = [&](const std::vector<Customer>& rows, bool exclusive) {
      Workspace ws;
      if (!ws.Use(table, "CLIENT", exclusive)) throw std::runtime_error("cannot open the table");
      WorkArea& a = ws.Current();
      for (const IndexSpec& spec : kIndexes) a.SetIndex(dir / (std::string(spec.tag) + ".NTX"));
      for (const Customer& c : rows) {
        if (!a.AppendBlank()) throw std::runtime_error("append refused");
        a.FieldPut(fl.ref, Value::Str(c.ref));
        a.FieldPut(fl.name, Value::Str(c.name));
        a.FieldPut(fl.cp, Value::Str(c.cp));
        a.FieldPut(fl.town, Value::Str(c.town));
        a.Unlock();
      }
      a.Commit();
    };
    std::vector<Customer> extra, extra2;
    for (int i = 0; i < kInserts; ++i) extra.push_back(maker.Make(kRows + i + 1));
    for (int i = 0; i < kInserts; ++i) extra2.push_back(maker.Make(kRows + kInserts + i + 1));
    ResetPeakMemory();
    t0 = std::chrono::steady_clock::now();
    append_all(extra, false);
    const double ours_insert = Ms(t0);
    const double insert_peak = PeakMemoryMb();
    ResetPeakMemory();
    t0 = std::chrono::steady_clock::now();
    append_all(extra2, true);
    const double ours_insert_x = Ms(t0);
    const double insert_x_peak = PeakMemoryMb();
    const auto sqlite_transaction = [&](const std::vector<Customer>& rows) {
      const auto start = std::chrono::steady_clock::now();
      Sql(db, "BEGIN");
      for (const Customer& c : rows) insert_row(c);
      Sql(db, "COMMIT");
      return Ms(start);
    };
    Sql(db, "PRAGMA synchronous=OFF");
    t0 = std::chrono::steady_clock::now();
    for (const Customer& c : extra) insert_row(c);  // autocommit: a transaction each
    Report("insert", ours_insert, Ms(t0), insert_peak);
    Sql(db, "PRAGMA synchronous=FULL");
    std::printf(
        "bench insert, for scale only: sqlite %.0f ms in one transaction, whose rows others see only at "
        "the commit (the like-for-like line of one transaction is insert-exclusive)\n",
        sqlite_transaction(extra));
    Report("insert-exclusive", ours_insert_x, sqlite_transaction(extra2), insert_x_peak);

    sqlite3_finalize(ins);
    sqlite3_finalize(sel);
    sqlite3_close(db);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ntx_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
