// How long a 15-row browse takes to stabilise over an indexed table after a
// seek: 200,000 customers, indexed on the first five letters of the name and
// opened shared with that index controlling, as the application browses
// them.  Each repetition seeks a random name prefix, then redraws every row
// of the browse from the table (heading rows, the 15 data rows, each read
// through the index by skips and FieldGet) on the headless console.  The
// figure is the median of the repetitions.

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "platform/console/browse.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/store/dbf.h"
#include "platform/store/workspace.h"
#include "platform/testing/testutil.h"

namespace {

namespace fs = std::filesystem;
using veldor::Date;
using veldor::Value;
using veldor::console::Browse;
using veldor::console::BrowseColumn;
using veldor::console::Console;
using veldor::console::HeadlessBackend;
using veldor::console::RowSource;
using namespace veldor::store;

// Checked against LastRec after the shared open, so a short build fails before anything is timed.
constexpr int64_t kRows = 200'000;
// The number of timed repetitions; with 1,000 of them the reported figure is element 500 of the
// sorted times.
constexpr int kSeeks = 1'000;
// Records appended per AppendRecords call: 200,000 / 10,000 gives 20 calls, each from a buffer of
// record_length * 10,000 bytes.
constexpr int64_t kChunk = 10'000;

using veldor::test::ScratchDir;

// Random capitals; the first five letters are drawn from ten, so a prefix
// matches about two customers.
class Maker {
 public:
  // Five prefix letters and twenty letters from all 26 capitals give 25 characters, which fit
  // CLINOM's width of 35.
  std::string Name() {
    std::string s = Prefix();
    for (int i = 0; i < 20; ++i) s += static_cast<char>('A' + rng_() % 26);
    return s;
  }
  // Drawing from ten letters gives 10^5 = 100,000 prefixes for 200,000 names. main draws the seek
  // prefixes from the same generator after the build, so they continue its sequence.
  std::string Prefix() {
    std::string p;
    for (int i = 0; i < 5; ++i) p += static_cast<char>('A' + rng_() % 10);
    return p;
  }
  // One raw draw that BuildTable splits among several fields of a record.
  unsigned Next() { return static_cast<unsigned>(rng_()); }

 private:
  // A fixed seed makes every run build the same table and seek the same prefixes.
  std::mt19937 rng_{20240101};
};

const std::vector<FieldDef> kLayout = {
    {"CLIREF", 'C', 10, 0}, {"CLINOM", 'C', 35, 0},   {"CLIVILLE", 'C', 25, 0},
    {"CLICP", 'C', 5, 0},   {"CLISOLDE", 'N', 12, 2}, {"CLIDATE", 'D', 8, 0},
};

// The Workspace in the inner block is destroyed before DbfFile opens the new table exclusively.
void BuildTable(const std::string& table, Maker& maker) {
  {
    Workspace ws;
    ws.CreateTable(table, kLayout);
  }
  DbfFile dbf;
  if (!dbf.Open(table, OpenMode::kExclusive)) throw std::runtime_error("cannot open the new table");
  static const char* const kTowns[] = {"PARIS",    "LYON",  "MARSEILLE", "TOULOUSE", "NANTES",   "STRASBOURG",
                                       "BORDEAUX", "LILLE", "RENNES",    "REIMS",    "GRENOBLE", "DIJON"};
  const int64_t len = dbf.record_length();
  std::vector<char> chunk(static_cast<size_t>(len * kChunk));
  for (int64_t done = 0; done < kRows;) {
    // The last chunk is shorter when kRows is not a multiple of kChunk.
    const int64_t n = std::min(kChunk, kRows - done);
    for (int64_t i = 0; i < n; ++i) {
      char* rec = chunk.data() + i * len;
      // Every record is written live, so the table has no deleted records.
      rec[0] = kLiveFlag;
      char buf[32];
      // References are one-based and zero-padded, from C000000001 to C000200000.
      std::snprintf(buf, sizeof buf, "C%09lld", static_cast<long long>(done + i + 1));
      // One draw feeds four fields: the town is r % 12, the postal code 10000..94999, the balance
      // 0.00..99,999.99, and the date up to 1,499 days after the start.
      const unsigned r = maker.Next();
      const Value values[] = {
          Value::Str(buf),
          Value::Str(maker.Name()),
          Value::Str(kTowns[r % 12]),
          Value::Str(std::to_string(10000 + r % 85000)),
          Value::Num(double(r % 10'000'000) / 100, 2),
          Value::Dat(Date::FromYmd(2020, 1, 1) + static_cast<int>(r % 1500)),
      };
      for (size_t f = 0; f < kLayout.size(); ++f)
        EncodeField(table, kLayout[f], values[f], rec + dbf.offset(static_cast<int>(f)));
    }
    // The first argument is the number of records already written, where this chunk goes.
    dbf.AppendRecords(done, chunk.data(), n, Date::FromYmd(2024, 1, 1));
    done += n;
  }
}

}  // namespace

int main() {
  try {
    ScratchDir dir("bench");
    const std::string table = dir / "CLIENT.DBF";
    const std::string index = dir / "CLINOM.NTX";
    Maker maker;
    BuildTable(table, maker);
    {
      Workspace ws;
      if (!ws.Use(table, "CLIENT", true)) throw std::runtime_error("cannot open the table exclusively");
      ws.Current().CreateIndex(index, "SUBSTR(CLINOM,1,5)");
    }

    Workspace ws;
    if (!ws.Use(table, "CLIENT", false)) throw std::runtime_error("cannot open the table shared");
    WorkArea& a = ws.Current();
    if (a.LastRec() != kRows) throw std::runtime_error("the table does not hold every customer");
    a.SetIndex(index);
    a.GoTop();

    HeadlessBackend::Options options;
    options.sleep = false;
    Console con(std::make_unique<HeadlessBackend>(std::vector<int>{}, options));
    // Forward moves stop on the last record by stepping back from Eof. Backward moves stop at Bof
    // without counting that step. The count actually moved is returned.
    RowSource source{[&](long n) {
                       long moved = 0;
                       if (n > 0) {
                         while (moved < n) {
                           a.Skip(1);
                           if (a.Eof()) {
                             a.Skip(-1);
                             break;
                           }
                           ++moved;
                         }
                       } else {
                         while (moved > n) {
                           a.Skip(-1);
                           if (a.Bof()) break;
                           --moved;
                         }
                       }
                       return moved;
                     },
                     [&] { a.GoTop(); },
                     [&] { a.GoBottom(); },
                     {}};
    // Field positions are looked up once, so each cell reads by number rather than by name.
    const int ref = a.FieldPos("CLIREF"), name = a.FieldPos("CLINOM"), town = a.FieldPos("CLIVILLE"),
              balance = a.FieldPos("CLISOLDE"), since = a.FieldPos("CLIDATE");
    // Rows 3..19: one heading row, the separator, 15 data rows.
    Browse b(con, 3, 0, 19, 79, source);
    b.set_head_sep("\xCD\xCB\xCD");
    b.set_col_sep(" \xB3 ");
    b.AddColumn(BrowseColumn{"Ref", [&] { return a.FieldGet(ref); }, "", 0, {}});
    b.AddColumn(BrowseColumn{"Name", [&] { return a.FieldGet(name); }, "@!", 25, {}});
    b.AddColumn(BrowseColumn{"Town", [&] { return a.FieldGet(town); }, "", 12, {}});
    b.AddColumn(BrowseColumn{"Balance", [&] { return a.FieldGet(balance); }, "@Z 9,999,999.99", 0, {}});
    b.AddColumn(BrowseColumn{"Since", [&] { return a.FieldGet(since); }, "", 0, {}});
    // Rows 3..19 are 17 lines; the heading and separator leave the 15 data rows checked below.
    b.ForceStable();
    if (b.rows() != 15) {
      std::fprintf(stderr, "browse_index_bench: expected 15 data rows, got %d\n", b.rows());
      return 1;
    }

    // Prefixes are drawn before timing, so generator cost stays out of the measurement.
    std::vector<std::string> prefixes;
    for (int i = 0; i < kSeeks; ++i) prefixes.push_back(maker.Prefix());
    std::vector<double> spent;
    spent.reserve(prefixes.size());
    int found = 0, misplaced = 0;
    // The reported peak covers the seek loop plus whatever the process already held.
    veldor::bench::ResetPeakMemory();
    for (const std::string& p : prefixes) {
      const auto start = std::chrono::steady_clock::now();
      if (a.Seek(Value::Str(p), true)) ++found;
      // A seek past the last key leaves Eof; the last record is made current so the browse has a
      // row to centre on.
      if (a.Eof()) a.GoBottom();
      // Stabilising must leave the work area on this record; any other record counts as misplaced.
      const int64_t target = a.RecNo();
      // RefreshAll makes ForceStable redraw every row, not just the changed ones.
      b.RefreshAll();
      b.ForceStable();
      spent.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
      if (a.RecNo() != target) ++misplaced;
    }
    // A run with no hits measured nothing useful, and a moved record means the browse repositioned
    // the table.
    if (found == 0 || misplaced != 0) {
      std::fprintf(stderr, "browse_index_bench: %d of %d seeks found, %d browses left the sought record\n", found,
                   kSeeks, misplaced);
      return 1;
    }
    // Partial ordering is enough for the median: element kSeeks / 2 ends up where a full sort
    // would put it.
    std::nth_element(spent.begin(), spent.begin() + kSeeks / 2, spent.end());
    std::printf("bench browse-stabilise-index: %.1f us per stabilised 15-row browse, peak %.1f MB\n", spent[kSeeks / 2],
                veldor::bench::PeakMemoryMb());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "browse_index_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
