// The analyses mode's two long jobs on 1,000,000 customers made by the
// data-set builder, against SQLite doing the same work on the same stored
// rows in the same run:
//
//   sector-all   the sector analysis of every sector (empty sector text):
//                every live record counted by activity, by age of its last
//                order and of its last visit;
//   sector-one   the same for the representative's own sector;
//   route-copy   the references of the live records of ten postal codes
//                into "C:TEMPCLIN", in postal-code order.
//
// Our side is the program's own counting (progress mark included) over
// CLIENT opened as the mode opens it, and the route's copy. SQLite gets the
// same fields, an index on the sector and on the postal code, and computes
// the same counters with one GROUP BY over activity, customer or prospect
// and the two age classes, or writes the references into a table of its
// own. Each side is warmed once; the best of five runs counts.

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "analyses/analyses.h"
#include "bench/bench_util.h"
#include "bench/dataset_cache.h"
#include "platform/console/headless.h"
#include "platform/testing/testutil.h"
#include "records/records.h"
#include "session/session.h"
#include "tools/dataset/dataset.h"

namespace {

using veldor::bench::Best;
using veldor::bench::BestOurs;
using veldor::bench::Check;
using veldor::bench::Ms;
using veldor::bench::Report;

namespace fs = std::filesystem;
using veldor::Value;
using veldor::analyses::SectorCounts;

constexpr int64_t kCustomers = 1'000'000;
constexpr int kRouteCodes = 10;

std::string Text(veldor::store::WorkArea& a, const char* name) { return a.FieldGet(name).str(); }

// The stored fields the two jobs read; dates as day numbers, NULL when empty.
void LoadSqlite(sqlite3* db, veldor::store::WorkArea& client) {
  Check(sqlite3_exec(db,
                     "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                     "CREATE TABLE client(recno INTEGER PRIMARY KEY, cliref TEXT, cliregion TEXT, clistatus TEXT,"
                     " cliprofess TEXT, dcannee INTEGER, dernvisit INTEGER, clicp TEXT);"
                     "CREATE TABLE tempclin(cliref TEXT);",
                     nullptr, nullptr, nullptr),
        db, "create");
  Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  sqlite3_stmt* ins = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO client VALUES(?,?,?,?,?,?,?,?)", -1, &ins, nullptr), db, "prepare");
  auto bind_date = [&](int at, const Value& v) {
    if (v.is_date() && !v.date().empty())
      sqlite3_bind_int64(ins, at, v.date().days());
    else
      sqlite3_bind_null(ins, at);
  };
  client.SetFilter("");
  client.Eval([&] {
    const std::string ref = Text(client, "CLIREF"), region = Text(client, "CLIREGION"),
                      status = Text(client, "CLISTATUS"), activity = Text(client, "CLIPROFESS"),
                      cp = Text(client, "CLICP");
    sqlite3_bind_int64(ins, 1, client.RecNo());
    sqlite3_bind_text(ins, 2, ref.data(), int(ref.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 3, region.data(), int(region.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 4, status.data(), int(status.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 5, activity.data(), int(activity.size()), SQLITE_TRANSIENT);
    bind_date(6, client.FieldGet("DCANNEE"));
    bind_date(7, client.FieldGet("DERNVISIT"));
    sqlite3_bind_text(ins, 8, cp.data(), int(cp.size()), SQLITE_TRANSIENT);
    Check(sqlite3_step(ins), db, "insert");
    sqlite3_reset(ins);
  });
  sqlite3_finalize(ins);
  client.SetFilter(veldor::records::kLiveFilter);
  Check(sqlite3_exec(db,
                     "COMMIT; CREATE INDEX client_region ON client(cliregion);"
                     "CREATE INDEX client_cp ON client(clicp, recno);",
                     nullptr, nullptr, nullptr),
        db, "index");
}

// The analysis of the sectors beginning with `sector` in SQLite: one GROUP
// BY, whose groups are added into the counters.
SectorCounts SqliteSector(sqlite3* db, const std::string& sector, int64_t today) {
  static const char* kSql =
      "SELECT CASE cliprofess WHEN 'MACO' THEN 2 WHEN 'COUV' THEN 3 WHEN 'PEIN' THEN 4 WHEN 'FACA' THEN 5"
      " WHEN 'CHAR' THEN 6 WHEN 'ISOL' THEN 7 WHEN 'PLAT' THEN 8 WHEN 'INDU' THEN 9 WHEN 'LOCA' THEN 10"
      " WHEN 'DIVS' THEN 11 WHEN 'CETC' THEN 12 ELSE 1 END AS act,"
      " substr(cliref, 1, 1) = 'C' AS customer,"
      " CASE WHEN dcannee IS NULL THEN 5 ELSE max(1, min(5, 1 + (?3 - dcannee) / 365)) END AS ord,"
      " CASE WHEN dernvisit IS NULL THEN 5 ELSE max(1, min(5, 1 + (?3 - dernvisit) / 365)) END AS vis,"
      " count(*)"
      " FROM client WHERE cliregion >= ?1 AND cliregion < ?2 AND CAST(clistatus AS INTEGER) < 3"
      " GROUP BY act, customer, ord, vis";
  sqlite3_stmt* st = nullptr;
  Check(sqlite3_prepare_v2(db, kSql, -1, &st, nullptr), db, "prepare");
  const std::string upper = sector + std::string(1, '\xFF');
  sqlite3_bind_text(st, 1, sector.data(), int(sector.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 2, upper.data(), int(upper.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int64(st, 3, today);
  SectorCounts n;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    const size_t act = size_t(sqlite3_column_int(st, 0) - 1);
    const bool customer = sqlite3_column_int(st, 1) != 0;
    const size_t ord = size_t(sqlite3_column_int(st, 2) - 1), vis = size_t(sqlite3_column_int(st, 3) - 1);
    const int64_t count = sqlite3_column_int64(st, 4);
    n.records += count;
    n.visit_age[vis] += count;
    if (customer) {
      n.customers_by_activity[act] += count;
      n.order_age[ord] += count;
    } else {
      n.prospects += count;
      n.prospects_by_activity[act] += count;
    }
  }
  Check(rc, db, "group by");
  sqlite3_finalize(st);
  return n;
}

int64_t SqliteRoute(sqlite3* db, const std::string& in_list) {
  Check(sqlite3_exec(db, "DELETE FROM tempclin", nullptr, nullptr, nullptr), db, "delete");
  const std::string sql = "INSERT INTO tempclin SELECT cliref FROM client WHERE clicp IN (" + in_list +
                          ") AND CAST(clistatus AS INTEGER) < 3 ORDER BY clicp, recno";
  Check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db, "route");
  return sqlite3_changes(db);
}

}  // namespace

int main() {
  try {
    veldor::test::ScratchDir dir("bench");
    fs::create_directories(dir.path() / "local");
    veldor::dataset::DatasetOptions options;
    options.customers = kCustomers;
    const fs::path data = veldor::bench::KeptDataset(options);

    veldor::Session s(std::make_unique<veldor::console::HeadlessBackend>(
                          std::vector<int>{}, veldor::console::HeadlessBackend::Options{true, false}),
                      veldor::Paths(data, dir.path() / "local"));
    s.pub.SEED = veldor::dataset::kDemoKey;
    s.ws.set_deleted(true);
    s.ws.set_exact(true);
    s.ws.Select(1);
    s.ws.Use(s.paths.File("CLIENT", ".DBF").string(), "CLIENT", false);
    veldor::store::WorkArea& client = s.ws.Current();
    for (const char* tag : {"CLIREF", "CLINOM", "CLICP"}) client.SetIndex(s.paths.File(tag, ".NTX").string());
    client.SetFilter(veldor::records::kLiveFilter);

    sqlite3* db = nullptr;
    Check(sqlite3_open(":memory:", &db), db, "open");
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> guard(db, sqlite3_close);
    LoadSqlite(db, client);
    const int64_t today = s.Today().days();

    for (const std::string& sector : {std::string(), std::string(veldor::dataset::kOwner)}) {
      SectorCounts ours_n, theirs_n;
      double peak = 0;
      const double ours = BestOurs(
          5, [&] { ours_n = veldor::analyses::CountClient(s, sector); }, &peak);
      const double theirs = Best(5, [&] { theirs_n = SqliteSector(db, sector, today); });
      if (!(ours_n == theirs_n)) throw std::runtime_error("the counters differ for sector '" + sector + "'");
      Report(sector.empty() ? "sector-all" : "sector-one", ours, theirs, ours_n.records, theirs_n.records, peak);
    }

    // Ten postal codes spread over the file, typed out of order.
    std::set<std::string> codes;
    client.SetOrder(0);
    for (int64_t r = 1; int(codes.size()) < kRouteCodes; r += 7919) {
      client.Goto(r);
      codes.insert(Text(client, "CLICP"));
    }
    std::string tour, in_list;
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
      tour += *it + ";";
      in_list += (in_list.empty() ? "'" : ",'") + *it + "'";
    }
    int64_t ours_rows = 0, theirs_rows = 0;
    double peak = 0;
    const double ours = BestOurs(
        5, [&] { ours_rows = veldor::analyses::CopyRoute(s, tour); }, &peak);
    const double theirs = Best(5, [&] { theirs_rows = SqliteRoute(db, in_list); });
    if (ours_rows != theirs_rows) throw std::runtime_error("the route copies differ");
    Report("route-copy", ours, theirs, ours_rows, theirs_rows, peak);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "analyses_bench: %s\n", e.what());
    return 1;
  }
}
