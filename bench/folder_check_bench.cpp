// veldor-db verify and backup of the bench's million customers, beside a
// plain copy of the same folder (`cp -r`) and a full read of every byte of
// it (`cat`, the least any independent reader does): two lines, with our
// side's peak memory. VELDOR_BENCH_FOLDER names a folder to use instead of
// the kept data set.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "bench/bench_util.h"
#include "bench/dataset_cache.h"
#include "platform/testing/testutil.h"
#include "tools/folder_check.h"

namespace veldor::bench {
namespace {

namespace fs = std::filesystem;

int Run() {
  fs::path dir;
  if (const char* given = std::getenv("VELDOR_BENCH_FOLDER")) {
    dir = given;
  } else {
    dataset::DatasetOptions options;
    options.customers = 1000000;
    options.seed = 7;
    options.reference = Date::FromYmd(2026, 11, 2);
    dir = KeptDataset(options);
  }
  test::ScratchDir scratch("folder-check-bench");
  const std::string q = test::ShellQuote(dir.string());
  const std::string plain = scratch / "plain";
  const std::string copy = scratch / "copy";
  std::string sink;

  const double cat = Ms([&] { test::RunCommand("cat " + q + "/* > /dev/null", sink); });
  const double cp = Ms([&] { test::RunCommand("cp -r " + q + " " + test::ShellQuote(plain), sink); });

  std::ostringstream out;
  double verify_peak = 0;
  bool sound = false;
  const double verify = BestOurs(
      1, [&] { sound = tools::VerifyFolder(dir.string(), out, false); }, &verify_peak);
  std::printf(
      "bench verify: ours %.0f ms (%s), cp -r %.0f ms, full read (cat) %.0f ms, ratio to cat %.2f, peak %.1f MB\n",
      verify, sound ? "no fault" : "FAULTS", cp, cat, verify / cat, verify_peak);
  std::fflush(stdout);

  // The plain copy verified, as a backup by hand would be.
  std::ostringstream by_hand;
  const double cp_verify = cp + Ms([&] { tools::VerifyFolder(plain, by_hand, false); });
  fs::remove_all(plain);
  std::ostringstream backed;
  double backup_peak = 0;
  ResetPeakMemory();
  const double backup = Ms([&] { sound = tools::BackupFolder(dir.string(), copy, backed, false); });
  backup_peak = PeakMemoryMb();
  std::printf("bench backup: ours %.0f ms (%s), cp -r then verify %.0f ms, ratio %.2f, peak %.1f MB\n", backup,
              sound ? "verified" : "NOT verified", cp_verify, backup / cp_verify, backup_peak);
  std::fflush(stdout);
  return 0;
}

}  // namespace
}  // namespace veldor::bench

int main() {
  try {
    return veldor::bench::Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "folder_check_bench: %s\n", e.what());
    return 1;
  }
}
