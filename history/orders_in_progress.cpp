// The orders in progress of a customer and the zoom on one of them.

#include "history/history.h"
#include "toolkit/toolkit.h"

namespace veldor::history {

void CC(Session& s) { toolkit::Pending("CC"); (void)s; }

void ZCC(Session& s) { toolkit::Pending("ZCC"); (void)s; }

}  // namespace veldor::history
