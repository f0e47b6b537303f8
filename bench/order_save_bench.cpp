// Saving an order of 98 lines in the line editor, over an order line table
// of 1,000,000 lines with its index, against SQLite doing the same reads and
// updates on the same rows in one transaction; and the spreading of the
// amount over 98 lines (RECALCPR) alone.
//
// The order's amount is fixed, and each save changes the quantity of its
// first line, so the spreading gives every line a new real price and the
// save writes all 98 lines back under their record locks, with the header.
// Each side is warmed once, then the median of the runs counts. Both are
// timed twice: without a journal (SQLite without its own), and with the
// station's journal against SQLite's durable defaults.

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "orders/orders.h"
#include "orders/pricing.h"
#include "platform/console/headless.h"
#include "platform/console/keys.h"
#include "platform/store/journal.h"
#include "platform/testing/testutil.h"
#include "session/session.h"
#include "toolkit/catalogue.h"
#include "tools/dataset/index_builder.h"
#include "tools/dataset/table_writer.h"

namespace {

using veldor::bench::Check;

namespace fs = std::filesystem;
using namespace veldor;
using Clock = std::chrono::steady_clock;

constexpr int64_t kRows = 1'000'000;
constexpr int kOrderLines = 98;
constexpr int kOtherLines = 11;  // lines of every other order, plus its "+" line
constexpr int kRuns = 9;
constexpr double kMontant = 11000;  // with VAT, for 98 lines of 100.00

// A typist whose keys go only to waits without limit, and who closes the
// rounding notice of the spreading whenever it shows (it depends on the
// cents of each run).
class Typist : public console::HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;
  int ReadKey(int timeout_ms) override {
    if (timeout_ms >= 0) return 0;
    for (int r = 0; r < console::Screen::kRows; ++r)
      if (presented().RowText(r).find("RECTIFICATION PRIX REEL") != std::string::npos) {
        ++notices;
        return console::key::kEsc;
      }
    return HeadlessBackend::ReadKey(timeout_ms);
  }
  int notices = 0;
};

std::string OrderNumber(int64_t n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "C%05lld", static_cast<long long>(n % 100000));
  return buf;
}
std::string LineNumber(int n) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%2d", n);
  return buf;
}

// One line as both sides store it.
struct Line {
  std::string order, line, article;
  double quantity, pu, real;
};

// Every line of the table in record order: the bench order first.
template <typename Emit>
void EachLine(Emit emit) {
  int64_t written = 0;
  for (int n = 1; n <= kOrderLines; ++n, ++written) emit(Line{"C00001", LineNumber(n), "A00001", 1, 100, 100});
  emit(Line{"C00001", "99", "+", 0, 0, 0});
  ++written;
  for (int64_t order = 2; written < kRows; ++order) {
    const std::string number = OrderNumber(order);
    for (int n = 1; n <= kOtherLines && written < kRows; ++n, ++written)
      emit(Line{number, LineNumber(n), "A00002", 2, 50, 100});
    if (written < kRows) {
      emit(Line{number, "99", "+", 0, 0, 0});
      ++written;
    }
  }
}

void WriteTables(const std::string& dir) {
  const Date stamp = Date::FromYmd(2024, 3, 15);
  {
    dataset::TableWriter facta(dir, *toolkit::FindTable("FACTA"), stamp);
    EachLine([&](const Line& l) {
      facta.Begin();
      facta.Text("FACTURE", l.order);
      facta.Text("LIGNE", l.line);
      facta.Text("ARTICLE", l.article);
      facta.Text("LIB", l.article == "+" ? "" : "ARTICLE DE BANC");
      facta.Number("QUANTITE", l.quantity);
      facta.Number("PU", l.pu);
      facta.Text("REM_LINE", "00");
      facta.Number("PRIXREEL", l.real);
      facta.Text("TYPE", "1");
      facta.Number("LINETVA", 1);
      facta.Append();
    });
    facta.Finish();
  }
  {
    dataset::TableWriter com(dir, *toolkit::FindTable("COM"), stamp);
    com.Begin();
    com.Text("COMMANDE", "C00001");
    com.Text("REFCLI", "C000000001");
    com.Day("D_COMM", stamp);
    com.Text("C_STATUS", "00");
    com.Number("EXPORT", 1);
    com.Number("MONTANT", kMontant);
    com.Text("REGION", "0042");
    com.Append();
    com.Finish();
  }
  {
    dataset::TableWriter client(dir, *toolkit::FindTable("CLIENT"), stamp);
    client.Begin();
    client.Text("CLIREF", "C000000001");
    client.Text("CLINOM", "BANC D'ESSAI");
    client.Append();
    client.Finish();
  }
  for (const char* table : {"FACTA", "COM"}) dataset::BuildTableIndexes(dir, *toolkit::FindTable(table));
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The line editor's save, driven by keys: the first line's quantity
// changed in place, the grid left, the amount confirmed, "Mise à jour".
// With `change` false nothing changes: the editor opens, shows the grid and
// the settlement, and leaves without the save. With `journaled`, each run is
// an atomic save with the station's journal in its local folder, as the
// order menu makes it.
std::vector<double> TimeOurSaves(const std::string& dir, bool change, bool journaled) {
  Session s(std::make_unique<Typist>(std::vector<int>{}, console::HeadlessBackend::Options{true, false}),
            Paths(dir, dir + "/local"), [] { return Date::FromYmd(2024, 3, 15); });
  if (journaled) s.ws.set_journal_path(dir + "/local/SAVE.JNL");
  s.ws.set_deleted(true);
  s.ws.Select(1);
  s.ws.Use(dir + "/CLIENT.DBF", "CLIENT", false);
  s.ws.Current().GoTop();
  s.ws.Current().RLock();
  s.ws.Select(4);
  s.ws.Use(dir + "/COM.DBF", "BON", false);
  s.ws.Current().SetIndex(dir + "/COM.NTX");
  s.ws.Current().SetIndex(dir + "/COMCL.NTX");
  s.ws.Current().Seek(Value::Str("C00001"), false);
  s.ws.Select(5);
  s.ws.Use(dir + "/FACTA.DBF", "FACTA", false);
  s.ws.Current().SetIndex(dir + "/FACTR.NTX");
  s.ws.Select(4);
  auto* typist = static_cast<Typist*>(&s.con.backend());
  std::vector<double> times;
  for (int run = 0; run <= kRuns; ++run) {
    typist->AddKeys(console::Keys(change ? "{Right 2}{Enter}" + std::to_string(1 + run % 2 + 1) + "{Enter}{Esc}O{Enter}"
                                         : std::string("{Esc}O")));
    const auto start = Clock::now();
    {
      store::AtomicSave save(s.ws);
      orders::LINESM(s, false);
      save.Commit();
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (run > 0) times.push_back(ms);
  }
  s.ws.CloseAll();
  return times;
}

// The same on SQLite: read the order's lines and header, spread the amount,
// update the header and every line, in one transaction. With `durable`,
// SQLite's defaults, its rollback journal and synchronous FULL, make the
// transaction whole or absent after a crash, as our journal does.
std::vector<double> TimeSqliteSaves(const std::string& dir, bool durable) {
  sqlite3* db = nullptr;
  const std::string file = dir + "/orders.sqlite";
  std::filesystem::remove(file);
  Check(sqlite3_open(file.c_str(), &db), db, "open");
  Check(sqlite3_exec(db,
                     "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                     "CREATE TABLE facta (facture TEXT, ligne TEXT, article TEXT, lib TEXT, quantite REAL,"
                     " pu REAL, rem_line TEXT, prixreel REAL, report REAL, type TEXT, linetva REAL, fam_prod TEXT);"
                     "CREATE TABLE com (commande TEXT, montant REAL, rem_sup REAL, export REAL);"
                     "BEGIN",
                     nullptr, nullptr, nullptr),
        db, "create");
  sqlite3_stmt* insert = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO facta VALUES (?,?,?,?,?,?,'00',?,0,'1',1,'')", -1, &insert, nullptr), db,
        "prepare");
  EachLine([&](const Line& l) {
    sqlite3_bind_text(insert, 1, l.order.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, l.line.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, l.article.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 4, "ARTICLE DE BANC", -1, SQLITE_STATIC);
    sqlite3_bind_double(insert, 5, l.quantity);
    sqlite3_bind_double(insert, 6, l.pu);
    sqlite3_bind_double(insert, 7, l.real);
    Check(sqlite3_step(insert), db, "insert");
    sqlite3_reset(insert);
  });
  sqlite3_finalize(insert);
  Check(sqlite3_exec(db,
                     "INSERT INTO com VALUES ('C00001', 11000, 0, 1); COMMIT;"
                     "CREATE INDEX factr ON facta (facture, ligne); CREATE INDEX com_i ON com (commande);",
                     nullptr, nullptr, nullptr),
        db, "index");
  sqlite3_stmt *select = nullptr, *update = nullptr, *header = nullptr;
  Check(sqlite3_prepare_v2(db,
                           "SELECT ligne, article, quantite, pu, rem_line FROM facta WHERE facture='C00001'"
                           " ORDER BY facture, ligne",
                           -1, &select, nullptr),
        db, "select");
  Check(sqlite3_prepare_v2(db,
                           "UPDATE facta SET quantite=?, pu=?, rem_line=?, prixreel=? WHERE facture='C00001'"
                           " AND ligne=?",
                           -1, &update, nullptr),
        db, "update");
  Check(sqlite3_prepare_v2(db, "UPDATE com SET montant=? WHERE commande='C00001'", -1, &header, nullptr), db, "header");
  if (durable)
    Check(sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr), db,
          "durable");
  std::vector<double> times;
  for (int run = 0; run <= kRuns; ++run) {
    const auto start = Clock::now();
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    std::vector<std::string> numbers;
    std::vector<orders::PricedLine> lines;
    while (sqlite3_step(select) == SQLITE_ROW) {
      numbers.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)));
      orders::PricedLine l{reinterpret_cast<const char*>(sqlite3_column_text(select, 1)),
                           orders::Decimal::FromStored(sqlite3_column_double(select, 3)),
                           orders::Decimal::FromStored(sqlite3_column_double(select, 2)),
                           reinterpret_cast<const char*>(sqlite3_column_text(select, 4)),
                           {}};
      if (numbers.size() == 1) l.quantity = orders::Decimal::Whole(1 + run % 2 + 1);
      lines.push_back(l);
    }
    sqlite3_reset(select);
    const orders::Spread spread =
        orders::SpreadAmount(lines, {orders::Decimal::FromStored(kMontant), orders::Decimal(), true});
    sqlite3_bind_double(header, 1, kMontant);
    Check(sqlite3_step(header), db, "header");
    sqlite3_reset(header);
    for (size_t i = 0; i < numbers.size(); ++i) {
      const orders::PricedLine& l = spread.lines[i];
      sqlite3_bind_double(update, 1, l.quantity.ToDouble());
      sqlite3_bind_double(update, 2, l.pu.ToDouble());
      sqlite3_bind_text(update, 3, l.rem_line.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_double(update, 4, l.real_price.ToDouble());
      sqlite3_bind_text(update, 5, numbers[i].c_str(), -1, SQLITE_TRANSIENT);
      Check(sqlite3_step(update), db, "update");
      sqlite3_reset(update);
    }
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (run > 0) times.push_back(ms);
  }
  sqlite3_finalize(select);
  sqlite3_finalize(update);
  sqlite3_finalize(header);
  sqlite3_close(db);
  return times;
}

// RECALCPR over the 98 lines of a work table like the editor's.
double TimeRecalc(const std::string& dir) {
  Session s(std::make_unique<Typist>(std::vector<int>{}, console::HeadlessBackend::Options{true, false}),
            Paths(dir, dir + "/local"), [] { return Date::FromYmd(2024, 3, 15); });
  s.ws.Select(4);
  s.ws.Use(dir + "/COM.DBF", "BON", false);
  s.ws.Current().GoTop();
  std::vector<store::FieldDef> fields;
  for (const toolkit::FieldDef& f : toolkit::FindTable("C:TEMPLN")->fields)
    fields.push_back({std::string(f.name), f.type, f.length, f.decimals});
  std::vector<std::vector<Value>> rows;
  for (int n = 1; n <= kOrderLines; ++n)
    rows.push_back({Value::Str("C00001"), Value::Str(LineNumber(n)), Value::Str("A00001"), Value::Str("X"),
                    Value::Num(1 + n % 3, 2), Value::Num(100.05, 2), Value::Str("05")});
  const std::string path = dir + "/local/TEMPLN.DBF";
  s.ws.WriteTable(path, fields, rows);
  s.ws.Select(97);
  s.ws.Use(path, "TEMPLN", true);
  std::vector<double> times;
  for (int run = 0; run <= kRuns * 10; ++run) {
    const auto start = Clock::now();
    orders::RECALCPR(s);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (run > 0) times.push_back(ms);
  }
  s.ws.CloseAll();
  return Median(times);
}

}  // namespace

int main() {
  try {
    test::ScratchDir dir;
    const std::string data = dir.path().string();
    fs::create_directories(dir.path() / "local");
    const auto built = Clock::now();
    WriteTables(data);
    std::printf("order_save: %lld order lines with FACTR written in %.1f s\n", static_cast<long long>(kRows),
                std::chrono::duration<double>(Clock::now() - built).count());
    bench::ResetPeakMemory();
    const double ours = Median(TimeOurSaves(data, true, false));
    const double peak = bench::PeakMemoryMb();
    const double ours_journaled = Median(TimeOurSaves(data, true, true));
    const double peak_journaled = bench::PeakMemoryMb();
    const double editor = Median(TimeOurSaves(data, false, false));
    const double theirs = Median(TimeSqliteSaves(data, false));
    const double theirs_durable = Median(TimeSqliteSaves(data, true));
    std::printf("order_save: save of %d lines  ours %.2f ms  sqlite %.2f ms  ratio %.2f  peak %.1f MB\n", kOrderLines,
                ours, theirs, ours / theirs, peak);
    std::printf(
        "order_save: save of %d lines with the journal  ours %.2f ms  sqlite (rollback journal, synchronous"
        " full) %.2f ms  ratio %.2f  peak %.1f MB\n",
        kOrderLines, ours_journaled, theirs_durable, ours_journaled / theirs_durable, peak_journaled);
    std::printf("order_save: of which the editor without the save (copy, grid, settlement) %.2f ms\n", editor);
    std::printf("order_save: RECALCPR over %d lines  %.3f ms\n", kOrderLines, TimeRecalc(data));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "order_save_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
