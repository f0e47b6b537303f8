// The customer menu's actions owned by subsystems not yet in the program.
// Each body becomes one call of the routine named in menu_entries.h.

#include "customers/menu_entries.h"

namespace veldor::customers::menu_entries {

void CommentEditor(Session& s) { (void)s; }

void OrdersInProgress(Session& s) { (void)s; }

void NewOrder(Session& s) { (void)s; }

void EventHistory(Session& s) { (void)s; }

}  // namespace veldor::customers::menu_entries
