#pragma once
// The light-bar menu: prompts at fixed places, one of them highlighted.

#include <string>
#include <vector>

#include "platform/console/console.h"

namespace veldor::console {

// One prompt of a light-bar menu.
struct MenuPrompt {
  int row = 0, col = 0;
  std::string text;     // cp850
  std::string message;  // shown on the message row while the prompt is highlighted
};

// Where the prompts' messages are shown.
struct MenuMessage {
  int row = -1;         // -1: no messages
  bool centre = false;  // centred on the row instead of starting at column 0
};

// Draws the prompts (standard colour, the highlighted one enhanced) and lets
// the user choose: Up/Left and Down/Right move the bar, Home and End go to
// the first and last prompt; at either end the bar wraps around when the
// wrap setting is on and stays otherwise.  Enter chooses the highlighted
// prompt; a character chooses at once the first prompt whose first non-blank
// character it is (letters in either case); a left click on a prompt chooses
// it.  Bound keys run their action (the menu is a wait state).
// Returns the chosen prompt's number (1-based), or 0 on Esc or with no
// prompts.  start is the prompt highlighted first (out of range: the first).
// The chosen prompt stays highlighted.
int MenuTo(Console& con, const std::vector<MenuPrompt>& prompts, int start = 1, MenuMessage message = {});

}  // namespace veldor::console
