// How long a 15-row browse takes to stabilise from nothing (headings and
// every row drawn) over an in-memory row source of 1,000,000 rows, on the
// headless console.  Each round pages somewhere else in the rows so that
// every row is read again.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/bench_util.h"
#include "platform/console/browse.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"

namespace {

using veldor::Value;
using veldor::console::Browse;
using veldor::console::BrowseColumn;
using veldor::console::Console;
using veldor::console::HeadlessBackend;
using veldor::console::RowSource;

constexpr long kRows = 1'000'000;
constexpr int kRounds = 2000;

}  // namespace

int main() {
  HeadlessBackend::Options options;
  options.sleep = false;
  Console con(std::make_unique<HeadlessBackend>(std::vector<int>{}, options));
  long cur = 0;
  RowSource source{[&](long n) {
                     const long to = std::clamp(cur + n, 0L, kRows - 1);
                     const long moved = to - cur;
                     cur = to;
                     return moved;
                   },
                   [&] { cur = 0; },
                   [&] { cur = kRows - 1; },
                   {}};
  // Rows 3..19: one heading row, the separator, 15 data rows.
  Browse b(con, 3, 0, 19, 79, source);
  b.set_head_sep("\xCD\xCB\xCD");
  b.set_col_sep(" \xB3 ");
  b.AddColumn(BrowseColumn{"Ref", [&] { return Value::Num(double(cur + 1)); }, "9999999", 0, {}});
  b.AddColumn(BrowseColumn{"Name", [&] { return Value::Str("CUSTOMER " + std::to_string(cur % 9973)); }, "@!", 30, {}});
  b.AddColumn(
      BrowseColumn{"Amount", [&] { return Value::Num(double(cur % 100000) / 100, 2); }, "@Z 999,999.99", 0, {}});
  b.AddColumn(
      BrowseColumn{"Date", [&] { return Value::Dat(veldor::Date::FromYmd(2024, 1, 1) + cur % 365); }, "", 0, {}});
  b.ForceStable();
  if (b.rows() != 15) {
    std::fprintf(stderr, "bench browse-stabilise: expected 15 data rows, got %d\n", b.rows());
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) {
    if (i % 50 == 49)
      b.GoTop();
    else
      b.PageDown();
    b.RefreshAll();
    b.ForceStable();
  }
  const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
  std::printf("bench browse-stabilise: %.1f us, peak %.1f MB\n", spent.count() / kRounds,
              veldor::bench::PeakMemoryMb());
  return 0;
}
