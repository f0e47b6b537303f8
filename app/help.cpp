#include "app/help.h"

namespace veldor {

// THE HELP SCREENS ARE A LATER ISSUE: the context box, the topic menu and
// the topic texts go here. Until then F1 shows nothing, as if the topic
// menu had been left at once.
bool HELP_ME(Session&, std::string_view, int, std::string_view) { return false; }

}  // namespace veldor
