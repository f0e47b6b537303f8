#pragma once
// The records of a work area in one order, read at once for a list.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store/workspace.h"

namespace veldor::printer {

// One record of an order and the text the list searches it by.
struct OrderEntry {
  std::string key;     // the index key, or the natural order's search text
  int64_t recno = 0;
};

// The visible records of area (the DELETED setting and the filter apply), in
// the order of index tag, or in record order when tag is empty; for record
// order, natural_key gives each record's search text (the area stands on
// the record when it is called). The area's record pointer is left
// anywhere. Returns nullopt when the tag has no index file beside the table
// or the file cannot be opened now; throws StoreError for a damaged one.
//
// The index is read from its NTX file (named after the tag, any case, in the
// table's folder), not through the work area's orders: the list needs only a
// snapshot of (key, record) pairs, and this keeps it usable on any table.
std::optional<std::vector<OrderEntry>> LoadOrder(store::Workspace& ws, store::WorkArea& area,
                                                 std::string_view tag,
                                                 const std::function<std::string()>& natural_key);

// The NTX file of tag beside the table at table_path (names compared in
// any case); empty when there is none.
std::string IndexFileOf(const std::string& table_path, std::string_view tag);

}  // namespace veldor::printer
