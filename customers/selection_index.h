#pragma once
// The customer table's three index files as the selection reads them.
//
// TEMPORARY: work areas carry no index orders yet, so the selection reads
// CLIREF, CLINOM and CLICP straight from their NTX files beside the customer
// table, keeps the keys of the records it appends in them, and relates the
// result table to CLIENT through a reference lookup. Each of these becomes
// the work area's own call (SetOrder, Seek, the order-driven relation) once
// it has orders; nothing else in the selection depends on how.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session/session.h"

namespace veldor::customers::selection_detail {

// The customer orders, numbered as the table opens them.
enum class CustomerOrder { kReference = 1, kName = 2, kPostalCode = 3 };

// The index file of `order` for the customer table open in `client`.
std::string IndexPath(Session& s, CustomerOrder order);

// Record numbers, in index order, of the entries whose key begins with
// `prefix` (every entry when it is empty), deleted records included: the
// caller reads each record anyway. Throws StoreError naming a missing or
// damaged file.
std::vector<int64_t> IndexRange(Session& s, store::WorkArea& client, CustomerOrder order,
                                std::string_view prefix);

// The first visible record whose whole reference is `ref` (blank-padded to
// the key width); nullopt when there is none.
std::optional<int64_t> FindReference(Session& s, store::WorkArea& client, std::string_view ref);

// Enters the current record of `client` in its three index files under the
// keys their own key expressions give now. Entries already there are kept.
void IndexCurrentRecord(Session& s, store::WorkArea& client);

// Relates the table open in `parent` to CLIENT on its CLIREF field, so that
// each move of the parent positions CLIENT on that customer.
void RelateToClient(Session& s, store::WorkArea& parent, store::WorkArea& client);

}  // namespace veldor::customers::selection_detail
