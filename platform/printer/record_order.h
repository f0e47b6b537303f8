#pragma once
// The records of a work area in one of its orders, read at once for a list.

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

// The number of the order of area whose index file is named tag (any case,
// extension ".NTX"); 0 when the area has no such order.
int OrderOfTag(store::WorkArea& area, std::string_view tag);

// The tag of order n of area: its index file's name without extension, in
// capitals; "" for 0 or a number with no order.
std::string TagOfOrder(store::WorkArea& area, int n);

// The visible records of area (the DELETED setting and the filter apply), in
// the area's order of index tag, which becomes controlling, or in record
// order (natural order made controlling) when tag is empty; for record
// order, natural_key gives each record's search text (the area stands on
// the record when it is called). The record pointer is left anywhere.
// Returns nullopt, the controlling order unchanged, when the area has no
// order of that tag; throws StoreError for a damaged index.
std::optional<std::vector<OrderEntry>> LoadOrder(store::Workspace& ws, store::WorkArea& area,
                                                 std::string_view tag,
                                                 const std::function<std::string()>& natural_key);

}  // namespace veldor::printer
