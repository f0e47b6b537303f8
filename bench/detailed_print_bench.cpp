// How long printing the detailed cards of a 1,000-customer selection to PDF
// takes per card, and the process's peak memory, from the selection list
// related to CLIENT to the written file: each customer locked, unscrambled,
// laid out with its comment and last visit, scrambled and unlocked again.
//
// The data set is the data-set builder's; the printout is PRINT_TEMP itself
// on the headless console, the printer choice answered "PDF". The best of
// three runs counts. Nothing else prints PDF to compare with: the figure is
// ours alone.

#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/bench_util.h"
#include "customers/customers.h"
#include "platform/console/headless.h"
#include "platform/console/keys.h"
#include "platform/testing/testutil.h"
#include "session/session.h"
#include "toolkit/toolkit.h"
#include "tools/dataset/dataset.h"

namespace {

using veldor::bench::Typist;

namespace fs = std::filesystem;
using veldor::Value;

constexpr int64_t kCustomers = 1'000;

double PeakMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main() {
  try {
    veldor::test::ScratchDir dir("bench");
    fs::create_directories(dir.path() / "local");
    setenv("XDG_DATA_HOME", (dir.path() / "home").c_str(), 1);  // the print folder
    veldor::dataset::DatasetOptions options;
    options.customers = kCustomers;
    veldor::dataset::BuildDataset(dir.path().string(), options);

    auto device = std::make_unique<Typist>();
    Typist* typist = device.get();
    veldor::Session s(std::move(device), veldor::Paths(dir.path(), dir.path() / "local"));
    s.pub.SEED = veldor::dataset::kDemoKey;
    s.ws.set_deleted(true);
    s.ws.set_exact(true);
    s.ws.Select(1);
    s.ws.Use(s.paths.File("CLIENT", ".DBF").string(), "CLIENT", false);
    veldor::store::WorkArea& client = s.ws.Current();
    for (const char* tag : {"CLIREF", "CLINOM", "CLICP"}) client.SetIndex(s.paths.File(tag, ".NTX").string());

    // The selection: every customer, in record order, related to CLIENT.
    const std::string list_path = s.paths.File("C:TEMPCLIN", ".DBF").string();
    s.ws.CreateTable(list_path, {{"CLIREF", 'C', client.Fields()[size_t(client.FieldPos("CLIREF"))].len, 0}});
    veldor::toolkit::NET_USE(s, 99, "C:TEMPCLIN", true, "");
    veldor::store::WorkArea& list = s.ws.Current();
    for (int64_t r = 1; r <= client.LastRec(); ++r) {
      client.Goto(r);
      list.AppendBlank();
      list.FieldPut("CLIREF", client.FieldGet("CLIREF"));
    }
    list.Commit();
    client.SetOrder(1);
    list.SetRelation(client.number(), "CLIREF");

    const double before_mb = PeakMb();
    double best = 1e300;
    for (int run = 0; run < 3; ++run) {
      typist->AddKeys(veldor::console::Keys("{Enter}"));  // PDF
      const auto t0 = std::chrono::steady_clock::now();
      veldor::customers::PRINT_TEMP(s, 'D');
      best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      if (s.printer.last_file().empty()) throw std::runtime_error("nothing printed: " + s.printer.last_notice());
    }
    const auto bytes = fs::file_size(s.printer.last_file());
    std::printf(
        "bench print-detailed: %.3f ms per card (%lld cards, %.0f ms, PDF %.1f MB), peak memory %.1f MB"
        " (%.1f MB before printing)\n",
        best / double(kCustomers), static_cast<long long>(kCustomers), best, double(bytes) / 1e6, PeakMb(), before_mb);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "detailed_print_bench: %s\n", e.what());
    return 1;
  }
}
