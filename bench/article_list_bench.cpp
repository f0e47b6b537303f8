// How long the article list takes to open over 100,000 articles, and to
// re-sort by label and seek a label prefix in it, against SQLite doing the
// same reads on the same rows in the same run:
//
//   article-open   the list opened in reference order and left (it reads
//                  every (key, record) pair of the order, then draws a page);
//   article-seek   the list opened, switched to the label order with Tab and
//                  a four-letter label prefix typed, then left.
//
// Our side is ST itself, driven by keys on the headless console, over STOCK
// shared with its two index files. SQLite holds the same rows in memory with
// an index on each key: "open" reads every reference in order and the first
// page of rows, "seek" every label in order and the page at the prefix. Each
// side is warmed once; the best of five runs counts.

#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "articles/articles.h"
#include "bench/bench_util.h"
#include "platform/console/headless.h"
#include "platform/console/keys.h"
#include "platform/testing/testutil.h"
#include "session/session.h"
#include "toolkit/catalogue.h"
#include "tools/dataset/table_writer.h"

namespace {

using veldor::bench::Best;
using veldor::bench::BestOurs;
using veldor::bench::Check;
using veldor::bench::Typist;

namespace fs = std::filesystem;

constexpr int kArticles = 100'000;
constexpr int kPage = 15;  // rows the list shows
constexpr const char* kWords[] = {"PERCEUSE", "VIS",    "ECHAFAUDAGE", "BETONNIERE", "TREUIL", "PLATEAU",
                                  "ETAI",     "DISQUE", "MEULEUSE",    "ECHELLE",    "GANT",   "CASQUE"};
constexpr const char* kPrefix = "MEUL";

std::string Ref(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%06d", (i * 7919) % 1'000'000);  // not in record order
  return buf;
}

std::string Label(int i) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s %d MM %d", kWords[i % 12], 10 + i % 90, i);
  return buf;
}

// Reads every row of a query, keeping nothing; returns the count.
int64_t ReadAll(sqlite3* db, const char* sql, const char* bind = nullptr) {
  sqlite3_stmt* st = nullptr;
  Check(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), db, "prepare");
  if (bind) sqlite3_bind_text(st, 1, bind, -1, SQLITE_TRANSIENT);
  int64_t n = 0;
  while (sqlite3_step(st) == SQLITE_ROW) ++n;
  sqlite3_finalize(st);
  return n;
}

}  // namespace

int main() {
  try {
    veldor::test::ScratchDir dir("bench");
    fs::create_directories(dir.path() / "local");
    const veldor::toolkit::TableDef& def = *veldor::toolkit::FindTable("STOCK");
    {
      veldor::dataset::TableWriter w(dir.path().string(), def, veldor::Date::FromYmd(2024, 3, 15));
      for (int i = 0; i < kArticles; ++i) {
        w.Begin();
        w.Text("STCOMMREF", Ref(i));
        w.Text("STLIB", Label(i));
        w.Number("STPRIXVTR", 10 + i % 500);
        w.Number("STCESSTR", 7 + i % 300);
        w.Number("POIDS", 0.5 + i % 40);
        w.Append();
      }
      w.Finish();
    }
    auto device = std::make_unique<Typist>();
    Typist* typist = device.get();
    veldor::Session s(std::move(device), veldor::Paths(dir.path(), dir.path() / "local"));
    s.ws.Select(2);
    s.ws.Use(s.paths.File("STOCK", ".DBF").string(), "STOCK", true);
    s.ws.Current().CreateIndex(s.paths.File("STRLIB", ".NTX").string(), "STLIB");
    s.ws.Current().CreateIndex(s.paths.File("STCREF", ".NTX").string(), "STCOMMREF");
    s.ws.Close();
    s.ws.set_deleted(true);
    s.ws.Use(s.paths.File("STOCK", ".DBF").string(), "STOCK", false);
    for (const char* tag : {"STCREF", "STRLIB"}) s.ws.Current().SetIndex(s.paths.File(tag, ".NTX").string());
    s.ws.Select(1);

    sqlite3* db = nullptr;
    Check(sqlite3_open(":memory:", &db), db, "open");
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> guard(db, sqlite3_close);
    Check(sqlite3_exec(db, "CREATE TABLE stock(ref TEXT, lib TEXT, prix REAL, cession REAL, poids REAL); BEGIN",
                       nullptr, nullptr, nullptr),
          db, "create");
    sqlite3_stmt* ins = nullptr;
    Check(sqlite3_prepare_v2(db, "INSERT INTO stock VALUES(?1,?2,?3,?4,?5)", -1, &ins, nullptr), db, "prepare");
    for (int i = 0; i < kArticles; ++i) {
      sqlite3_bind_text(ins, 1, Ref(i).c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 2, Label(i).c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_double(ins, 3, 10 + i % 500);
      sqlite3_bind_double(ins, 4, 7 + i % 300);
      sqlite3_bind_double(ins, 5, 0.5 + i % 40);
      Check(sqlite3_step(ins), db, "insert");
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    Check(sqlite3_exec(db, "COMMIT; CREATE INDEX stock_ref ON stock(ref); CREATE INDEX stock_lib ON stock(lib);",
                       nullptr, nullptr, nullptr),
          db, "index");

    auto list = [&](const std::string& keys) {
      typist->AddKeys(veldor::console::Keys(keys));
      veldor::articles::ST(s);
    };
    const std::string seek_keys = std::string("{Tab}") + kPrefix + "{Esc}";
    double open_peak = 0, seek_peak = 0;
    const double open_ours = BestOurs(
        5, [&] { list("{Esc}"); }, &open_peak);
    const double open_theirs = Best(5, [&] {
      ReadAll(db, "SELECT ref, rowid FROM stock ORDER BY ref");
      ReadAll(db, "SELECT * FROM stock ORDER BY ref LIMIT 15");
    });
    const double seek_ours = BestOurs(
        5, [&] { list(seek_keys); }, &seek_peak);
    int64_t found = 0;
    const double seek_theirs = Best(5, [&] {
      ReadAll(db, "SELECT lib, rowid FROM stock ORDER BY lib");
      found = ReadAll(db, "SELECT * FROM stock WHERE lib >= ?1 ORDER BY lib LIMIT 15", kPrefix);
    });
    if (found != kPage) throw std::runtime_error("the prefix is not in the table");
    if (s.ws.Area("STOCK")->FieldGet("STLIB").str().rfind(kPrefix, 0) != 0)
      throw std::runtime_error("the list did not find the label prefix");
    std::printf("bench article-open: ours %.2f ms, sqlite %.2f ms, ratio %.2f (%d articles), peak %.1f MB\n", open_ours,
                open_theirs, open_ours / open_theirs, kArticles, open_peak);
    std::printf("bench article-seek: ours %.2f ms, sqlite %.2f ms, ratio %.2f (label prefix %s), peak %.1f MB\n",
                seek_ours, seek_theirs, seek_ours / seek_theirs, kPrefix, seek_peak);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "article_list_bench: %s\n", e.what());
    return 1;
  }
}
