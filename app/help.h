#pragma once
// The help screens reached by F1.

#include <string_view>

#include "session/session.h"

namespace veldor {

// The help of the routine `procedure` at position `line`, about the
// variable `variable` (empty outside the memo editors). Returns true after
// a help text or an editor command, false when the topic menu is left.
bool HELP_ME(Session& s, std::string_view procedure, int line, std::string_view variable);

}  // namespace veldor
