#pragma once
// The orders of a work area by their index tags.

#include <string>
#include <string_view>

#include "platform/store/workspace.h"

namespace veldor::printer {

// The number of the order of area whose index file is named tag (any case,
// extension ".NTX"); 0 when the area has no such order.
int OrderOfTag(store::WorkArea& area, std::string_view tag);

// The tag of order n of area: its index file's name without extension, in
// capitals; "" for 0 or a number with no order.
std::string TagOfOrder(store::WorkArea& area, int n);

}  // namespace veldor::printer
