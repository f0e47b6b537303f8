// The event history of a customer and the zoom on one event.

#include "events/events.h"
#include "toolkit/toolkit.h"

namespace veldor::events {

void EV(Session& s) { toolkit::Pending("EV"); (void)s; }

void ZEV(Session& s) { toolkit::Pending("ZEV"); (void)s; }

}  // namespace veldor::events
