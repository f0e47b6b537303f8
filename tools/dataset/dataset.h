#pragma once
// The data-set builder: writes every table, memo file and index file of the
// catalogue into one folder, filled with a representative's plausible French
// book of customers, prospects, articles, orders, invoices, credit notes,
// events, contacts and disputes. Every customer is stored scrambled under the
// key of the data set's password.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/date.h"
#include "platform/store/ntx_build.h"
#include "tools/dataset/index_builder.h"

namespace veldor::dataset {

// The password of every data set this builder writes, and its key.
inline constexpr std::string_view kDemoPassword = "1234";
inline constexpr double kDemoKey = 1234;
// Customers of a data set when the caller does not say.
inline constexpr int64_t kDefaultCustomers = 500;
// Most customers one data set holds. A reference ends in five digits under
// two owner digits that step every hundred thousand records, which leaves
// room for 9,300,000; a million is the size the builder is made for.
inline constexpr int64_t kMaxCustomers = 9'000'000;

// The working date of a data set when none is given, 2 November 2026. Every
// date of the data set is placed relative to it, never to the clock, so that
// a seed always gives the same bytes.
Date DefaultReferenceDate();

// The representative the data set belongs to.
inline constexpr std::string_view kRepresentative = "0047";  // ATTACH->REGION
inline constexpr std::string_view kOwner = "R07A";           // ATTACH->OWNER

// What to build.
struct DatasetOptions {
  int64_t customers = kDefaultCustomers;        // customers and prospects, 1..kMaxCustomers
  uint64_t seed = 1;                            // the same seed gives the same files
  Date reference;                               // working date; empty = DefaultReferenceDate()
  size_t index_memory = store::kNtxSortBudget;  // sort memory of each table's index build
  // Head office's width of some fields instead of the catalogue's, in every
  // table that has them: its article references are five characters, one
  // fewer than the order lines' ARTICLE.
  std::map<std::string, int, std::less<>> widths = {{"STCOMMREF", 5}};
};

// Records written to one table.
struct TableCount {
  std::string file;  // catalogue file name, upper case
  int64_t records = 0;
};

// What BuildDataset wrote.
struct DatasetSummary {
  Date reference;                   // the working date used
  std::vector<TableCount> tables;   // in catalogue order
  std::vector<IndexBuilt> indexes;  // every index file, in catalogue order
};

// Writes the tables of the catalogue (work files excepted) into `dir`, which
// must exist, as FILE.DBF with FILE.DBT beside tables that have memo fields,
// then every index file as TAG.NTX. Files of those names are replaced.
// Throws std::invalid_argument for options out of range, StoreError when a
// file cannot be written.
DatasetSummary BuildDataset(const std::string& dir, const DatasetOptions& options);

}  // namespace veldor::dataset
