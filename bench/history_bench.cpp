// How long "Historique" takes to show its first screen for a customer with
// 2,000 events in an EVENT table of 5,000,000, against SQLite answering the
// same question over the same rows.
//
// Our side is the history screen itself on the headless console: EVENT and
// its two index files opened, the customer's range counted for the scroll
// bar, the first screen of events drawn newest first, then Esc. SQLite gets
// the same rows in a database file with an index on the same key (REFCLI,
// D_CRE descending): it opens the file, counts the customer's events and
// reads the first screenful in the same order. The events are written in
// date order across 2,500 customers, as head office appends them, so a
// customer's events lie scattered over the table. Each side is warmed once;
// the best of five runs counts.

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/bench_util.h"
#include "events/events.h"
#include "platform/console/headless.h"
#include "platform/console/keys.h"
#include "platform/testing/testutil.h"
#include "session/session.h"
#include "toolkit/catalogue.h"
#include "tools/dataset/index_builder.h"
#include "tools/dataset/rng.h"
#include "tools/dataset/table_writer.h"

namespace {

namespace fs = std::filesystem;
using veldor::Date;

constexpr int64_t kEvents = 5'000'000;
constexpr int64_t kCustomers = 2'500;  // 2,000 events each
constexpr int64_t kSample = 1'234;     // the customer whose history opens
constexpr int kScreenRows = 13;        // events on the first screen
constexpr const char* kTypes[] = {"FACTURE", "AVOIR", "COMMANDE", "VISITE", "TELEPHONE", "LITIGE"};

void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

// Keys are read only by waits without limit: a timed pause never eats one.
class Typist : public veldor::console::HeadlessBackend {
 public:
  Typist() : HeadlessBackend({}, Options{true, false}) {}
  int ReadKey(int timeout_ms) override {
    if (timeout_ms >= 0) return 0;
    shown = presented().RowText(11);
    return HeadlessBackend::ReadKey(timeout_ms);
  }
  std::string shown;  // the newest event's row when the list waited for a key
};

double Best(int runs, const std::function<void()>& f) {
  f();  // warm
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

std::string Ref(int64_t customer) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "C%09lld", static_cast<long long>(customer));
  return buf;
}

// Every event, in the order head office appends them: by date, ten years of
// them, each to one of the customers in turn so that each has its share.
template <typename Emit>
void EachEvent(Emit emit) {
  veldor::dataset::Rng rng(7);
  const Date first = Date::FromYmd(2014, 1, 1);
  for (int64_t i = 0; i < kEvents; ++i) {
    const Date day = first + i * 3650 / kEvents;
    const int64_t customer = 1 + (i * 7919) % kCustomers;  // 7919 is prime to 2,500
    const char* type = kTypes[rng.Below(std::size(kTypes))];
    char bonref[16];
    std::snprintf(bonref, sizeof bonref, "%06lld", static_cast<long long>(i % 1'000'000));
    emit(Ref(customer), day, type, bonref);
  }
}

void WriteEvents(const std::string& dir, sqlite3* db) {
  const veldor::toolkit::TableDef& def = *veldor::toolkit::FindTable("EVENT");
  veldor::dataset::TableWriter w(dir, def, Date::FromYmd(2024, 3, 15));
  Check(sqlite3_exec(db,
                     "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                     "CREATE TABLE event(refcli TEXT, d_cre TEXT, type TEXT, bonref TEXT); BEGIN",
                     nullptr, nullptr, nullptr),
        db, "create");
  sqlite3_stmt* ins = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO event VALUES(?,?,?,?)", -1, &ins, nullptr), db, "prepare");
  EachEvent([&](const std::string& ref, Date day, const char* type, const char* bonref) {
    w.Begin();
    w.Text("REFCLI", ref);
    w.Day("D_CRE", day);
    w.Text("TYPE", type);
    w.Text("BONREF", bonref);
    w.Append();
    const std::string dtos = day.Dtos();
    sqlite3_bind_text(ins, 1, ref.data(), int(ref.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 2, dtos.data(), int(dtos.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 3, type, -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, 4, bonref, -1, SQLITE_TRANSIENT);
    Check(sqlite3_step(ins), db, "insert");
    sqlite3_reset(ins);
  });
  sqlite3_finalize(ins);
  w.Finish();
  Check(sqlite3_exec(db, "COMMIT; CREATE INDEX event_key ON event(refcli, d_cre DESC);", nullptr, nullptr, nullptr), db,
        "index");
  veldor::dataset::BuildTableIndexes(dir, def);
}

// SQLite's first screen: the count for the scroll bar and the newest rows.
int64_t SqliteFirstScreen(const std::string& file, const std::string& ref) {
  sqlite3* db = nullptr;
  Check(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db, "open");
  const std::unique_ptr<sqlite3, int (*)(sqlite3*)> guard(db, sqlite3_close);
  sqlite3_stmt* count = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT count(*) FROM event WHERE refcli=?1", -1, &count, nullptr), db, "prepare");
  sqlite3_bind_text(count, 1, ref.data(), int(ref.size()), SQLITE_TRANSIENT);
  Check(sqlite3_step(count), db, "count");
  const int64_t n = sqlite3_column_int64(count, 0);
  sqlite3_finalize(count);
  sqlite3_stmt* rows = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT d_cre, type, bonref FROM event WHERE refcli=?1 ORDER BY d_cre DESC LIMIT ?2", -1,
                           &rows, nullptr),
        db, "prepare");
  sqlite3_bind_text(rows, 1, ref.data(), int(ref.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(rows, 2, kScreenRows);
  size_t bytes = 0;
  while (sqlite3_step(rows) == SQLITE_ROW)
    for (int c = 0; c < 3; ++c) bytes += size_t(sqlite3_column_bytes(rows, c));
  sqlite3_finalize(rows);
  if (bytes == 0) throw std::runtime_error("sqlite found no event");
  return n;
}

}  // namespace

int main() {
  try {
    veldor::test::ScratchDir dir("bench");
    fs::create_directories(dir.path() / "local");
    const std::string sqlite_file = (dir.path() / "event.sqlite").string();
    std::printf("building %lld events...\n", static_cast<long long>(kEvents));
    std::fflush(stdout);
    {
      sqlite3* db = nullptr;
      Check(sqlite3_open(sqlite_file.c_str(), &db), db, "open");
      const std::unique_ptr<sqlite3, int (*)(sqlite3*)> guard(db, sqlite3_close);
      WriteEvents(dir.path().string(), db);
    }

    auto device = std::make_unique<Typist>();
    Typist* typist = device.get();
    veldor::Session s(std::move(device), veldor::Paths(dir.path(), dir.path() / "local"));
    s.ws.set_deleted(true);
    s.ws.set_exact(true);
    s.pub.PICKCLR = "R/BG, W+/R,N/BG,W+/R+,N/BG";
    const std::string ref = Ref(kSample);
    s.pub.fref = ref;

    veldor::bench::ResetPeakMemory();
    const double ours = Best(5, [&] {
      typist->AddKeys(veldor::console::Keys("{Esc}"));
      veldor::events::EV(s, s.pub.fref);
    });
    const double peak = veldor::bench::PeakMemoryMb();
    if (typist->shown.find("/") == std::string::npos)
      throw std::runtime_error("the history drew no event: " + typist->shown);
    int64_t rows = 0;
    const double theirs = Best(5, [&] { rows = SqliteFirstScreen(sqlite_file, ref); });
    std::printf("bench history: ours %.2f ms, sqlite %.2f ms, ratio %.2f (%lld events of %lld), peak %.1f MB\n", ours,
                theirs, theirs > 0 ? ours / theirs : 0.0, static_cast<long long>(rows), static_cast<long long>(kEvents),
                peak);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "history_bench: %s\n", e.what());
    return 1;
  }
}
