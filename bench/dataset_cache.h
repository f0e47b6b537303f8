#pragma once
// The data sets of the benchmarks, built once and kept between runs.
//
// Building a million customers takes minutes, and every run of the
// benchmarks wants the same ones. A data set is kept in a folder of the
// build tree named after everything its bytes depend on: the builder's
// options and the libraries that wrote them (a changed builder or store
// gives a new name, so a stale set is never used). A benchmark opens the
// kept tables in place and writes only to its own scratch folder (the
// local drive); the size and time of every kept file are noted when the set
// is built and checked at each use, and a set found changed is built again.
// An interrupted build leaves only a temporary folder, removed by the next.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tools/dataset/dataset.h"

namespace veldor::bench {

namespace cache_detail {

// FNV-1a, 64 bits.
inline uint64_t Mix(uint64_t h, std::string_view bytes) {
  for (const char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

// What a folder's files look like now: one line per file, name, size and
// modification time.
inline std::string Inventory(const std::filesystem::path& dir) {
  std::vector<std::string> lines;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (!e.is_regular_file() || e.path().filename() == "STAMP") continue;
    const auto time = std::filesystem::last_write_time(e.path()).time_since_epoch().count();
    lines.push_back(e.path().filename().string() + " " + std::to_string(e.file_size()) + " " +
                    std::to_string(static_cast<long long>(time)));
  }
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

inline std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace cache_detail

// The folder holding the data set `options` describes, built there first
// when it is not kept yet or was changed since. Benchmarks must not write
// to it. Says on stdout whether it was built or found.
inline std::filesystem::path KeptDataset(const dataset::DatasetOptions& options) {
  namespace fs = std::filesystem;
  using cache_detail::Mix;
  uint64_t h = 1469598103934665603ull;
  std::string key =
      std::to_string(options.customers) + "/" + std::to_string(options.seed) + "/" + options.reference.Dtos() + "/";
  for (const auto& [field, width] : options.widths) key += field + "=" + std::to_string(width) + ",";
  h = Mix(h, key);
  // The libraries that write the bytes, as the benchmark was linked with.
  std::istringstream libs(VELDOR_BENCH_DATASET_LIBS);
  for (std::string lib; std::getline(libs, lib, '|');) h = Mix(h, cache_detail::ReadAll(lib));
  char name[64];
  std::snprintf(name, sizeof name, "customers-%lld-%016llx", static_cast<long long>(options.customers),
                static_cast<unsigned long long>(h));
  const fs::path root = VELDOR_BENCH_DATA_DIR;
  const fs::path dir = root / name;
  std::error_code ec;
  if (fs::exists(dir / "STAMP", ec) && cache_detail::ReadAll(dir / "STAMP") == cache_detail::Inventory(dir)) {
    std::printf("data set of %lld customers kept from an earlier run\n", static_cast<long long>(options.customers));
    std::fflush(stdout);
    return dir;
  }
  fs::remove_all(dir, ec);
  // Sets of other keys are stale: only the current one is worth the disk.
  if (fs::exists(root, ec))
    for (const auto& e : fs::directory_iterator(root))
      if (e.path().filename().string().rfind("customers-" + std::to_string(options.customers) + "-", 0) == 0 ||
          e.path().filename().string().rfind("building-", 0) == 0)
        fs::remove_all(e.path(), ec);
  const fs::path temp = root / ("building-" + std::string(name));
  fs::create_directories(temp);
  std::printf("building %lld customers...\n", static_cast<long long>(options.customers));
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  dataset::BuildDataset(temp.string(), options);
  {
    std::ofstream stamp(temp / "STAMP", std::ios::binary);
    stamp << cache_detail::Inventory(temp);
  }
  fs::rename(temp, dir);
  std::printf("built in %.1f s, kept for the next runs\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  std::fflush(stdout);
  return dir;
}

}  // namespace veldor::bench
