#pragma once
// The memo editor: free text edited in a rectangle of the screen.
//
// Memo text is code page 850 with CR LF ("\r\n") between lines typed with
// Enter, and the soft break "\x8D\n" where the editor wrapped a line at the
// line length.  Both show as line breaks; a soft break joins its two lines
// into one paragraph again when the paragraph is reformatted.

#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"

namespace veldor::console {

inline constexpr std::string_view kHardBreak = "\r\n";
inline constexpr std::string_view kSoftBreak = "\x8D\n";

// How MemoEdit works.
struct MemoOptions {
  bool edit = true;     // false: the text is only shown and scrolled; Esc or Ctrl-W return it
  int line_length = 0;  // where lines wrap; 0 = the rectangle's width
  int tab_width = 4;    // Tab moves to the next multiple; tabs in the text become blanks
};

// Edits text in the rectangle (standard colour) and returns the result:
// Ctrl-W returns the edited text, Esc the text as it came in; a text saved
// as it was first shown (however the editor wrapped it) comes back byte for
// byte as it came in, soft breaks, tabs and bare line feeds included.
// Keys: arrows, Home/End (line), Page Up/Down (a rectangle's height),
// Ctrl-Page Up/Down and Ctrl-Home (start and end of the text), Ctrl-Left
// (word left), Ins (insert/overwrite, the console's insert setting), Enter
// (splits the line: a hard break), Backspace and Del (joining lines at
// their ends), Tab, Ctrl-Y (deletes the line), Ctrl-T (deletes the word
// right), Ctrl-B (reformats the paragraph: words pulled up to fill the
// lines).  A line that grows past the line length wraps its last words onto
// the next line with a soft break.  Bound keys run their action.
std::string MemoEdit(Console& con, std::string_view text, int top, int left, int bottom, int right,
                     MemoOptions options = {});

// Draws the first lines of text in the rectangle without waiting, wrapped
// as MemoEdit would show them.
void MemoDraw(Console& con, std::string_view text, int top, int left, int bottom, int right, MemoOptions options = {});

// The text as lines of at most line_length characters: hard breaks end
// lines, soft breaks do not (paragraphs are wrapped again at line_length),
// tabs become blanks up to the next multiple of tab_width, and a word longer
// than a line is cut.  An empty text has no line.
std::vector<std::string> MemoLines(std::string_view text, int line_length, int tab_width = 4);

}  // namespace veldor::console
