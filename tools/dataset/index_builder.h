#pragma once
// Builds the index files of one table of the catalogue from the table file,
// with the catalogue's key expressions, in one sequential read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/store/ntx_build.h"
#include "toolkit/catalogue.h"

namespace veldor::dataset {

// What one index build produced.
struct IndexBuilt {
  std::string path;      // the .NTX file written
  uint64_t entries = 0;  // keys written: one per record
};

// Reads DIR/FILE.DBF once and writes DIR/TAG.NTX for every index of `def`,
// each key evaluated from the catalogue's key expression. Records marked
// deleted keep their keys, so that recalling one needs no index change, and
// navigation skips them. `memory_budget` is
// shared by the builders of the table (each spills to temporary files past
// its part). Throws StoreError for an unreadable table and ExprError for a
// key expression that does not suit the table.
std::vector<IndexBuilt> BuildTableIndexes(const std::string& dir, const toolkit::TableDef& def,
                                          size_t memory_budget = store::kNtxSortBudget);

}  // namespace veldor::dataset
