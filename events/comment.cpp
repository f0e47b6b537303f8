// The customer's comment.

#include "events/events.h"
#include "toolkit/toolkit.h"

namespace veldor::events {

void T_COMMENT(Session& s, CommentMode mode) {
  toolkit::Pending("T_COMMENT");
  (void)s, (void)mode;
}

}  // namespace veldor::events
