// veldor-demo: writes the demo data set, every table, memo and index file of
// the catalogue, into a folder (created when missing).
//
//   veldor-demo DIR [--customers N] [--seed N] [--date YYYYMMDD]
//
// The password of the data set is 1234. The same options give the same
// bytes: dates follow the working date (--date, or a fixed default), never
// the clock. Errors go to stderr in one line; exit status 1.

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/common/date.h"
#include "tools/dataset/dataset.h"

namespace {

using veldor::Date;
namespace dataset = veldor::dataset;

constexpr std::string_view kUsage = "usage: veldor-demo DIR [--customers N] [--seed N] [--date YYYYMMDD]\n";

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

uint64_t Whole(std::string_view option, std::string_view text) {
  uint64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty())
    throw UsageError(std::string(option) + ": '" + std::string(text) + "' is not a whole number");
  return v;
}

int Run(int argc, char** argv) {
  std::string dir;
  dataset::DatasetOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (a.starts_with("--")) {
      if (i + 1 >= argc) throw UsageError(std::string(a) + " needs a value");
      const std::string_view v = argv[++i];
      if (a == "--customers") {
        o.customers = int64_t(std::min<uint64_t>(Whole(a, v), uint64_t(INT64_MAX)));
        if (o.customers < 1 || o.customers > dataset::kMaxCustomers)
          throw UsageError("--customers must be between 1 and " + std::to_string(dataset::kMaxCustomers));
      } else if (a == "--seed") {
        o.seed = Whole(a, v);
      } else if (a == "--date") {
        o.reference = Date::FromDtos(v);
        if (v.size() != 8 || o.reference.empty()) throw UsageError("--date: '" + std::string(v) + "' is not YYYYMMDD");
      } else {
        throw UsageError("unknown option " + std::string(a));
      }
    } else if (dir.empty()) {
      dir = a;
    } else {
      throw UsageError("one folder only");
    }
  }
  if (dir.empty()) throw UsageError("no folder given");
  std::filesystem::create_directories(dir);
  const dataset::DatasetSummary s = dataset::BuildDataset(dir, o);
  int64_t customers = 0;
  for (const dataset::TableCount& t : s.tables)
    if (t.file == "CLIENT") customers = t.records;
  std::cout << "veldor-demo: " << customers << " customers, " << s.tables.size() << " tables, " << s.indexes.size()
            << " indexes in " << dir << " (working date " << s.reference.Dmy() << ", password "
            << dataset::kDemoPassword << ")\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const UsageError& e) {
    std::cerr << "veldor-demo: " << e.what() << "\n" << kUsage;
  } catch (const std::exception& e) {
    std::cerr << "veldor-demo: " << e.what() << "\n";
  }
  return 1;
}
