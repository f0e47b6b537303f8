#pragma once
// The help screens reached by F1: the memo editors' commands, or the place
// help was asked from and the topics with their texts.

#include <string_view>

#include "session/session.h"

namespace veldor {

// The help of the routine `procedure` at position `line` (the caller's own
// step number), about the variable `variable` (empty outside the memo
// editors; an alias prefix "CLIENT->" is dropped).
//
// In a memo editor (procedure "T_COMMENT" or "ED_MEMO", or variable
// "COMMENTAIR"): a menu of the editor's commands in a window "AIDE" at rows
// 15-22, columns 48-79; the chosen command is put in the type-ahead buffer
// as the editor's keys (Ctrl-W Esc, Esc Esc, Ctrl-Y, Ctrl-T, Ctrl-B; none
// to go on editing or after Esc). Returns true.
//
// Elsewhere: an alarm naming the place (routine, line right-aligned in 10,
// variable), then the six topics in a window at rows 10-20, columns 4-44;
// the chosen topic's lines stand at column 3 in a window across the screen
// from row 22 - lines to row 23 until Esc. Returns true after a text, false
// when the topic menu is left with Esc.
//
// The cursor is put back where it was, and the screen as it was.
bool HELP_ME(Session& s, std::string_view procedure, int line, std::string_view variable);

}  // namespace veldor
