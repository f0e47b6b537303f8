#pragma once
// What the benchmark programs share: SQLite's return codes, timing, the
// result line, and a typist for the screens they drive.

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/console/headless.h"

namespace veldor::bench {

// Throws with SQLite's message when rc is a failure.
inline void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

// Milliseconds f takes.
inline double Ms(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The best of `runs` runs of f, after one run that warms caches.
inline double Best(int runs, const std::function<void()>& f) {
  f();
  double best = 1e300;
  for (int i = 0; i < runs; ++i) best = std::min(best, Ms(f));
  return best;
}

// Starts measuring the peak resident memory of the process again (the
// kernel restarts its high-water mark when 5 is written to clear_refs).
inline void ResetPeakMemory() {
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

// The peak resident memory of the process in MB since the last
// ResetPeakMemory (from its start when never reset); 0 when unknown. Called
// right after our side ran, it is our side's peak, plus whatever the
// process held already (the other side's data among it).
inline double PeakMemoryMb() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  long long kb = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmHWM: %lld kB", &kb) == 1) break;
  std::fclose(f);
  return double(kb) / 1024;
}

// Best(runs, f) for our side, with its peak memory (PeakMemoryMb) in *peak_mb.
inline double BestOurs(int runs, const std::function<void()>& f, double* peak_mb) {
  ResetPeakMemory();
  const double best = Best(runs, f);
  *peak_mb = PeakMemoryMb();
  return best;
}

// The line every comparison prints, with the rows each side found and our
// side's peak memory.
inline void Report(const char* name, double ours, double theirs, int64_t rows_ours, int64_t rows_theirs,
                   double peak_mb) {
  std::printf("bench %s: ours %.2f ms, sqlite %.2f ms, ratio %.2f (%lld rows; sqlite %lld), peak %.1f MB\n", name, ours,
              theirs, theirs > 0 ? ours / theirs : 0.0, static_cast<long long>(rows_ours),
              static_cast<long long>(rows_theirs), peak_mb);
  std::fflush(stdout);
}

// Keys are read only by waits without limit: a timed pause never eats one.
class Typist : public console::HeadlessBackend {
 public:
  Typist() : HeadlessBackend({}, Options{true, false}) {}
  int ReadKey(int timeout_ms) override { return timeout_ms < 0 ? HeadlessBackend::ReadKey(timeout_ms) : 0; }
};

}  // namespace veldor::bench
