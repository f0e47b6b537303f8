#include "app/help.h"

#include "toolkit/toolkit.h"

namespace veldor {

// F1 shows nothing yet, as if the topic menu had been left at once.
bool HELP_ME(Session&, std::string_view, int, std::string_view) {
  toolkit::Pending("HELP_ME");
  return false;
}

}  // namespace veldor
