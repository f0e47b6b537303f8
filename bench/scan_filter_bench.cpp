// How long a full scan of a customer table takes when it counts the records
// meeting the selection filter of the customer search, against SQLite
// scanning the same rows with the same condition, in the same run.
//
// Both sides get 1,000,000 customers of the catalogue's layout, generated
// from a fixed seed into a temporary folder that is removed afterwards. Each
// side is warmed once, then the best of three runs counts.

#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "platform/store/dbf.h"
#include "platform/store/workspace.h"
#include "platform/testing/testutil.h"
#include "toolkit/catalogue.h"

namespace {

using veldor::bench::Check;

namespace fs = std::filesystem;
using veldor::Date;
using veldor::Value;

// Both tables get exactly this many customers; with kChunk at 10,000 the generator writes 100 full
// chunks, so the last chunk is never short.
constexpr int64_t kRows = 1'000'000;
constexpr int64_t kChunk = 10'000;  // records appended per write
// Evaluated by the workspace for each record; M_ACT and M_Dat1 are not fields but names answered
// by the variable resolver that main installs.
constexpr const char* kFilter = "VAL(CLISTATUS)<3 .AND. CLIPROFESS=M_ACT .AND. DERNVISIT<M_Dat1";
// CAST(... AS INTEGER) stands in for VAL, and the two placeholders take the same activity and date
// as M_ACT and M_Dat1, so both sides should count the same records.
constexpr const char* kQuery =
    "SELECT count(*) FROM client WHERE CAST(clistatus AS INTEGER)<3 AND cliprofess=? AND dernvisit<?";

// The selection's criteria: activity MACO, not visited since 1 January 1995.
const std::string kActivity = "MACO";
const Date kNotSince = Date::FromYmd(1995, 1, 1);

constexpr std::array kSurnames = {"MARTIN", "BERNARD", "DUBOIS",   "THOMAS", "ROBERT",  "RICHARD",  "PETIT",
                                  "DURAND", "LEROY",   "MOREAU",   "SIMON",  "LAURENT", "LEFEBVRE", "MICHEL",
                                  "GARCIA", "DAVID",   "BERTRAND", "ROUX",   "VINCENT", "FOURNIER"};
constexpr std::array kTrades = {"MACONNERIE", "COUVERTURE", "PEINTURE", "CHARPENTE", "ISOLATION", "BATIMENT"};
constexpr std::array kTowns = {"PARIS",    "LYON",   "MARSEILLE", "TOULOUSE", "NANTES",           "STRASBOURG",
                               "BORDEAUX", "LILLE",  "RENNES",    "REIMS",    "SAINT-ETIENNE",    "LE HAVRE",
                               "GRENOBLE", "DIJON",  "ANGERS",    "NIMES",    "CLERMONT-FERRAND", "AIX-EN-PROVENCE",
                               "BREST",    "LIMOGES"};
// "MACO" is one entry of twelve, one of them an empty activity, so roughly one customer in twelve
// passes the activity test.
constexpr std::array kActivities = {"MACO", "COUV", "PEIN", "FACA", "CHAR", "ISOL",
                                    "PLAT", "INDU", "LOCA", "DIVS", "CETC", ""};
// Under VAL, "" and "1" are below 3 and "3" is not, so five picks in six pass the status test.
constexpr std::array kStatuses = {"", "", "", "1", "1", "3"};  // mostly unchanged, some deleted

// A temporary folder removed with everything in it when the benchmark ends.
using veldor::test::ScratchDir;

// Values of one plausible customer for each field of the layout, in order.
class CustomerMaker {
 public:
  explicit CustomerMaker(const std::vector<veldor::store::FieldDef>& fields) : fields_(fields) {}

  // The random calls happen in field order, so a given layout and seed always give the same rows;
  // each row feeds both the DBF record and the SQLite insert.
  std::vector<Value> Make(int64_t n) {
    std::vector<Value> row;
    row.reserve(fields_.size());
    // Drawn once per customer, ahead of the field loop, so every field that uses them shares the
    // same surname and town.
    const std::string surname = Pick(kSurnames);
    const std::string town = Pick(kTowns);
    // Below(95) yields 0 to 94, so departments run from 1 to 95.
    const int department = 1 + Below(95);
    char buf[64];
    for (const auto& f : fields_) {
      const std::string& name = f.name;
      if (name == "CLIREF") {
        // One customer in five gets 'P', the others 'C', followed by n in nine digits; for example
        // n = 42 gives "C000000042".
        std::snprintf(buf, sizeof buf, "%c%09lld", Below(5) == 0 ? 'P' : 'C', static_cast<long long>(n));
        row.push_back(Value::Str(buf));
      } else if (name == "CLINOM") {
        row.push_back(Value::Str(surname + " " + Pick(kTrades)));
      } else if (name == "CLICONTACT" || name == "CLICONTAC2") {
        row.push_back(Value::Str("M. " + Pick(kSurnames)));
      } else if (name == "CLIRUE") {
        row.push_back(Value::Str(std::to_string(1 + Below(120)) + " RUE DE LA REPUBLIQUE"));
      } else if (name == "CLICP" || name == "LIVR_CP") {
        // Department and a three-digit number; department 7 with 45 gives "07045".
        std::snprintf(buf, sizeof buf, "%02d%03d", department, Below(1000));
        row.push_back(Value::Str(buf));
      } else if (name == "CLIVILLE") {
        row.push_back(Value::Str(town));
      } else if (name.starts_with("CLIPHONE") || name == "CLIFAX") {
        std::snprintf(buf, sizeof buf, "0%d %02d %02d %02d %02d", 1 + Below(5), Below(100), Below(100), Below(100),
                      Below(100));
        row.push_back(Value::Str(buf));
      } else if (name == "CLIPROFESS") {
        row.push_back(Value::Str(Pick(kActivities)));
      } else if (name == "CLISTATUS") {
        row.push_back(Value::Str(Pick(kStatuses)));
      } else if (name == "CLITAILLE") {
        row.push_back(Value::Str(std::to_string(Below(200))));
      } else if (name == "DERNVISIT" || name == "DCANNEE" || name == "RELANCE") {
        // One customer in ten was never visited: an empty date.
        row.push_back(Value::Dat(Below(10) == 0 ? Date() : Date::FromYmd(1985, 1, 1) + Below(5840)));
      } else if (name == "CLISCRAMBL") {
        row.push_back(Value::Bool(true));
      } else if (name == "CLIREGION") {
        row.push_back(Value::Str("R042"));
      } else if (f.type == 'N') {
        // Numeric fields not named above get 0 to 9 with no decimals.
        row.push_back(Value::Num(Below(10), 0));
      } else {
        // The blank value reaches SQLite as an empty string.
        row.push_back(Value());  // blank
      }
    }
    return row;
  }

 private:
  int Below(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  template <typename A>
  std::string Pick(const A& list) {
    return list[static_cast<size_t>(Below(static_cast<int>(list.size())))];
  }

  // Held by reference, so the field list must outlive the maker; in Generate it does.
  const std::vector<veldor::store::FieldDef>& fields_;
  // The fixed seed makes every run of the benchmark produce the same table.
  std::mt19937 rng_{19890101};
};

std::string TrimRight(std::string s) {
  // An all-blank string has no non-space character, so npos + 1 wraps to 0 and the whole string is
  // erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// Writes the rows into CLIENT.DBF (through the table codec, in chunks) and
// into an SQLite table of the same columns.
void Generate(const fs::path& dir, veldor::store::Workspace& ws, sqlite3* db) {
  const veldor::toolkit::TableDef& client = *veldor::toolkit::FindTable("CLIENT");
  std::vector<veldor::store::FieldDef> fields;
  for (const auto& f : client.fields) fields.push_back({std::string(f.name), f.type, f.length, f.decimals});
  const std::string path = (dir / "CLIENT.DBF").string();
  // Creates the empty table through the workspace; the records are then written straight through
  // DbfFile rather than appended one at a time.
  ws.CreateTable(path, fields);

  std::string columns, marks;
  for (const auto& f : fields) {
    // Only numeric fields become REAL; character, date and logical fields are all stored as TEXT.
    columns += (columns.empty() ? "" : ", ") + f.name + (f.type == 'N' ? " REAL" : " TEXT");
    marks += marks.empty() ? "?" : ", ?";
  }
  Check(sqlite3_exec(db, ("CREATE TABLE client (" + columns + ")").c_str(), nullptr, nullptr, nullptr), db, "create");
  // All million inserts run inside this one transaction, committed after the last chunk.
  Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  sqlite3_stmt* insert = nullptr;
  Check(sqlite3_prepare_v2(db, ("INSERT INTO client VALUES (" + marks + ")").c_str(), -1, &insert, nullptr), db,
        "prepare insert");

  veldor::store::DbfFile dbf;
  dbf.Open(path, veldor::store::OpenMode::kExclusive);
  const int reclen = dbf.record_length();
  // One buffer for kChunk records, reused by every chunk; a shorter chunk would use only its first
  // n records.
  std::vector<char> chunk(static_cast<size_t>(reclen * kChunk));
  CustomerMaker maker(fields);
  int64_t written = 0;
  while (written < kRows) {
    const int64_t n = std::min(kChunk, kRows - written);
    for (int64_t i = 0; i < n; ++i) {
      const std::vector<Value> row = maker.Make(written + i + 1);
      char* rec = chunk.data() + i * reclen;
      // The first byte of each record is its deletion flag, and the field offsets reported by dbf
      // start after it.
      rec[0] = veldor::store::kLiveFlag;
      for (size_t k = 0; k < fields.size(); ++k) {
        veldor::store::EncodeField(path, fields[k], row[k], rec + dbf.offset(static_cast<int>(k)));
        const Value& v = row[k];
        const int col = static_cast<int>(k) + 1;
        if (v.is_str()) {
          // Trailing blanks are dropped before binding, so an all-blank value reaches SQLite as an
          // empty string.
          const std::string text = TrimRight(v.str());
          sqlite3_bind_text(insert, col, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        } else if (v.is_num()) {
          sqlite3_bind_double(insert, col, v.num());
        } else if (v.is_date()) {
          // Dates go over as their Dtos text, and the query binds its date the same way, so SQLite
          // compares text of the same form; an empty date becomes an empty string.
          const std::string text = v.date().empty() ? std::string() : v.date().Dtos();
          sqlite3_bind_text(insert, col, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        } else if (v.is_bool()) {
          // Logicals become "T" or "F".
          sqlite3_bind_text(insert, col, v.logical() ? "T" : "F", 1, SQLITE_STATIC);
        } else {
          sqlite3_bind_text(insert, col, "", 0, SQLITE_STATIC);
        }
      }
      Check(sqlite3_step(insert), db, "insert");
      sqlite3_reset(insert);
    }
    // Passes the number of records already written, followed by this chunk's n records in one
    // write.
    dbf.AppendRecords(written, chunk.data(), n, Date::FromYmd(2024, 1, 1));
    written += n;
  }
  dbf.Close();
  sqlite3_finalize(insert);
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
}

template <typename F>
double BestOfThree(F run, int64_t& count) {
  // The warm-up's result becomes the reference: each timed run must return the same count or the
  // benchmark throws.
  count = run();  // warm-up: page cache, prepared structures
  // Starts above any possible time, so the first timed run always replaces it.
  double best = 1e300;
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const int64_t c = run();
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    if (c != count) throw std::runtime_error("the count changed between runs");
    best = std::min(best, spent.count());
  }
  return best;
}

// Variable names are case-insensitive; compared without building strings,
// as a session's own variable table would.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Only ASCII letters are folded, so "m_dat1" matches "M_Dat1".
  auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (up(a[i]) != up(b[i])) return false;
  return true;
}

}  // namespace

int main() {
  try {
    const ScratchDir dir("bench");
    veldor::store::Workspace ws;
    ws.set_exact(true);  // the application's settings
    ws.set_deleted(true);
    // Supplies the two names kFilter uses; any other name gets no value.
    ws.SetVariableResolver([](std::string_view name) -> std::optional<Value> {
      if (SameName(name, "M_ACT")) return Value::Str(kActivity);
      if (SameName(name, "M_Dat1")) return Value::Dat(kNotSince);
      return std::nullopt;
    });

    sqlite3* db = nullptr;
    Check(sqlite3_open((dir.path() / "client.sqlite").string().c_str(), &db), db, "open");
    // No journal and no syncs, for both the generation and the scan.
    Check(sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr, nullptr), db, "pragma");
    Generate(dir.path(), ws, db);

    ws.Select(1);
    // Count needs the table open in the current area, so a refused open stops the run here.
    if (!ws.Use((dir.path() / "CLIENT.DBF").string(), "CLIENT", false)) throw std::runtime_error("open refused");
    int64_t ours_count = 0;
    veldor::bench::ResetPeakMemory();
    const double ours = BestOfThree([&] { return ws.Current().Count(kFilter); }, ours_count);
    const double peak = veldor::bench::PeakMemoryMb();

    sqlite3_stmt* query = nullptr;
    Check(sqlite3_prepare_v2(db, kQuery, -1, &query, nullptr), db, "prepare query");
    const std::string since = kNotSince.Dtos();
    int64_t sqlite_count = 0;
    const double theirs = BestOfThree(
        [&] {
          // Rebound on each run; SQLITE_STATIC is enough because kActivity and since outlive the
          // statement, which is finalized just below.
          sqlite3_bind_text(query, 1, kActivity.c_str(), -1, SQLITE_STATIC);
          sqlite3_bind_text(query, 2, since.c_str(), -1, SQLITE_STATIC);
          Check(sqlite3_step(query), db, "query");
          const int64_t c = sqlite3_column_int64(query, 0);
          sqlite3_reset(query);
          return c;
        },
        sqlite_count);
    sqlite3_finalize(query);
    ws.CloseAll();
    sqlite3_close(db);

    // The floor of any full read: the same warm file copied to nowhere.
    const fs::path table = dir.path() / "CLIENT.DBF";
    // The path is shell-quoted because the scratch folder's path ends up inside a shell command.
    const std::string cat = "cat " + veldor::test::ShellQuote(table.string()) + " > /dev/null";
    int64_t cat_status = 0;
    std::string cat_output;
    // The exit status stands in for the count, so every run must exit with the warm-up's status,
    // and the line after requires that status to be zero.
    const double cat_ms = BestOfThree([&] { return int64_t(veldor::test::RunCommand(cat, cat_output)); }, cat_status);
    if (cat_status != 0) throw std::runtime_error(cat + " failed");
    // Decimal megabytes, to match the MB/s printed below.
    const double mb = double(fs::file_size(table)) / 1e6;

    // Counts are compared only after all timing, and a mismatch exits with 1 before any times are
    // printed.
    if (ours_count != sqlite_count) {
      std::fprintf(stderr, "bench scan-filter: counts differ: ours %lld, sqlite %lld\n",
                   static_cast<long long>(ours_count), static_cast<long long>(sqlite_count));
      return 1;
    }
    std::printf("bench scan-filter: ours %.0f ms, sqlite %.0f ms, ratio %.2f, peak %.1f MB\n", ours, theirs,
                ours / theirs, peak);
    // Megabytes per millisecond times 1000 gives MB/s; for example a 500 MB file read in 1000 ms
    // by ours and 250 ms by cat prints 500, 2000 and a share of 0.25.
    std::printf("bench scan-filter throughput: ours %.0f MB/s, cat %.0f MB/s, share %.2f\n", mb / ours * 1000,
                mb / cat_ms * 1000, cat_ms / ours);
    std::printf("  (%lld of %lld records meet %s)\n", static_cast<long long>(ours_count), static_cast<long long>(kRows),
                kFilter);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench scan-filter: %s\n", e.what());
    return 1;
  }
}
