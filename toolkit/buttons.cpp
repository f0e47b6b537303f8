// Push-button bars and the pop-up menu of a code table.

#include <algorithm>

#include "platform/common/blanks.h"
#include "platform/console/centre.h"
#include "platform/console/keys.h"
#include "platform/console/menu.h"
#include "platform/console/picklist.h"
#include "platform/console/picture.h"
#include "platform/store/error.h"
#include "session/guards.h"
#include "toolkit/toolkit.h"

namespace veldor::toolkit {
namespace {

// The raised face gets a lower half block right after its last column and a row of upper half
// blocks below it, shifted one column right, both drawn in the colour in force.
constexpr char kHalfLower = '\xDC';                          // code 220, the shadow beside a button
constexpr char kHalfUpper = '\xDF';                          // code 223, the shadow under it
// These pauses are waited with InKey after the press and after the release. The keys read there
// are discarded.
constexpr double kPressedPause = 0.3, kReleasedPause = 0.1;  // seconds
// Button_Horizon draws the current button in the first colour and every other button in the
// second.
constexpr std::string_view kSelectedColour = "W+/R", kOtherColour = "N/N+";
// Rules the line under the menu title.
constexpr char kDoubleLine = '\xCD';

// Gives sizes as int for column arithmetic, which may go negative.
int Len(std::string_view s) { return int(s.size()); }

// Where a pop-up code menu sits on the screen.
struct MenuFrame {
  int left, right;  // frame columns
  int text_col;     // column of the lines
};

// A width wider than the screen takes the whole row, with the text placed from a fixed 80-column
// formula. Otherwise the frame is centred and the text starts 8 columns inside its left edge. For
// example, width 41 gives frame 19..60 and text at 27.
MenuFrame FrameFor(int width) {
  if (width > console::Screen::kCols) return {0, console::Screen::kCols - 1, (80 - (width - 10)) / 2};
  const console::Span span = console::CentredFrame(width, 0);
  return {span.left, span.right, span.left + 8};
}

}  // namespace

// The face is the label with one blank on each side, and its colour is the standard slot of
// `colour` or the console's standard. Drawing pressed blanks n + 3 cells on both rows from c + 2,
// which covers the raised face, its right shadow and its lower shadow, then draws the face one
// column right with no shadow. The function always returns true.
bool Button_Push(Session& s, int row, int col, int offset, std::string_view label,
                 std::optional<std::string_view> colour, bool pressed) {
  const int n = Len(label);
  const int c = col + offset;
  const uint8_t face = colour ? s.con.colors().Parse(*colour)[console::ColorSet::kStandard] : s.con.Standard();
  std::string text = " ";  // appended: a prefixed temporary trips GCC 12's overlap check at -O3
  text.append(label).append(" ");
  if (!pressed) {
    s.con.Say(row, c + n + 4, std::string(1, kHalfLower));
    s.con.Say(row + 1, c + 3, std::string(n + 2, kHalfUpper));
    s.con.Say(row, c + 2, text, face);
  } else {
    s.con.Say(row, c + 2, std::string(n + 3, ' '));
    s.con.Say(row + 1, c + 2, std::string(n + 3, ' '));
    s.con.Say(row, c + 3, text, face);
  }
  return true;
}

// Returns the 1-based number of the accepted button, or 0 for an empty list without reading a key.
// The guards give back the colour and cursor even when InKey throws.
int Button_Horizon(Session& s, int row, int col, int selected, const std::vector<std::string>& labels) {
  const int count = int(labels.size());
  if (count == 0) return 0;
  const console::ColorGuard colour_kept(s.con);
  const console::CursorGuard hidden(s.con, false);
  const std::string colour = s.con.Color();
  const size_t slash = colour.find('/');
  // The shadow is black on the background of the colour in force. For example, "W/B,N/W" gives
  // "N/B,N/W". A colour without '/' is used as it is.
  const std::string shadow = slash == std::string::npos ? colour : "N/" + colour.substr(slash + 1);

  // Each button's trigger is the upper-cased first non-blank character of its label, or 0 for a
  // blank label. std::find takes the first match, so " Abandon", " bis", "Bof" answer "b" with 2.
  std::vector<uint8_t> triggers;
  for (const std::string& label : labels) {
    const std::string_view t = Trim(label);
    triggers.push_back(t.empty() ? 0 : console::UpperCp850(uint8_t(t[0])));
  }
  // Out-of-range selections are clamped, so 7 with two labels starts on 2.
  int current = std::clamp(selected, 1, count);

  // pressed_button: the one drawn pressed (0: none).
  auto draw_all = [&](int pressed_button) {
    const console::BurstGuard burst(s.con);
    s.con.SetColor(shadow);
    int offset = 0;
    for (int x = 1; x <= count; ++x) {
      const std::string_view face = x == current ? kSelectedColour : kOtherColour;
      Button_Push(s, row, col, offset, labels[x - 1], face, x == pressed_button);
      // The next offset is this label's length plus 4, times its index, not a running sum. A, BB,
      // CCC give offsets 0, 5 and 12.
      offset = (Len(labels[x - 1]) + 4) * x;
    }
  };

  draw_all(0);
  for (;;) {
    const int k = s.con.InKey(0);
    if (k == console::key::kEnter || k == ' ') break;
    if (k == console::key::kLeft || k == console::key::kRight) {
      // Left from the first button wraps to the last, and Right from the last wraps to the first.
      current = k == console::key::kLeft ? (current == 1 ? count : current - 1) : (current == count ? 1 : current + 1);
      draw_all(0);
      continue;
    }
    // A printable key matching a trigger accepts that button without Enter. Any other key is
    // ignored and the loop keeps reading.
    if (k >= 32 && k <= 255) {
      const auto it = std::find(triggers.begin(), triggers.end(), console::UpperCp850(uint8_t(k)));
      if (it != triggers.end()) {
        current = int(it - triggers.begin()) + 1;
        break;
      }
    }
  }

  // Shows the press: the whole bar with the choice pressed, a pause, then only that button redrawn
  // raised, then a shorter pause.
  draw_all(current);
  s.con.InKey(kPressedPause);
  // The offset of button x is the one the bar's drawing loop gives it.
  const int offset = current == 1 ? 0 : (Len(labels[current - 2]) + 4) * (current - 1);
  s.con.SetColor(shadow);
  {
    const console::BurstGuard burst(s.con);
    Button_Push(s, row, col, offset, labels[current - 1], kSelectedColour, false);
  }
  s.con.InKey(kReleasedPause);
  return current;
}

// The current area must hold character fields CODE and LIBELLE, else a StoreError naming the file
// is thrown before anything is drawn. Lines follow record order under a return line. The result is
// the chosen record's CODE, with the record pointer left on it, or two blanks for the return line
// or Esc.
std::string KVOMENU(Session& s, std::string_view title, std::string_view current_code, bool flat_screen) {
  store::WorkArea& table = s.ws.Current();
  const int code_pos = table.FieldPos("CODE"), label_pos = table.FieldPos("LIBELLE");
  if (code_pos < 0 || label_pos < 0 || table.Fields()[code_pos].type != 'C' || table.Fields()[label_pos].type != 'C')
    throw store::StoreError(table.path(), "a code table needs the character fields CODE and LIBELLE");

  // The caller's order comes back however the menu ends.
  struct OrderKeeper {
    store::WorkArea& table;
    int order;
    ~OrderKeeper() {
      if (order > 0) table.SetOrder(order);
    }
  } keeper{table, table.IndexOrd()};
  int64_t start_rec = 0;
  // Only an active index can locate current_code. Natural order is then set so the lines follow
  // record numbers. Without an index, the menu starts on the return line.
  if (keeper.order > 0) {
    table.Seek(Value::Str(std::string(current_code)));
    if (table.Found()) start_rec = table.RecNo();
    table.SetOrder(0);
  }
  const int code_len = table.Fields()[code_pos].len;
  const int label_len = table.Fields()[label_pos].len;
  const int line_len = code_len + 3 + label_len;

  // Record numbers of the lines after the return line: deleted records are
  // invisible, so line and record number may part.
  std::vector<int64_t> recnos;
  std::vector<std::string> lines;
  std::string back(kReturnLine);
  // The return line is padded to the code lines' length so the highlight has the same width.
  back.resize(std::max<size_t>(back.size(), size_t(line_len)), ' ');
  lines.push_back(back);
  int start = 1;
  for (table.GoTop(); !table.Eof(); table.Skip(1)) {
    recnos.push_back(table.RecNo());
    if (table.RecNo() == start_rec) start = int(recnos.size()) + 1;
    lines.push_back(table.FieldGet(code_pos).str() + " - " + table.FieldGet(label_pos).str());
  }

  s.con.ClearScreen();
  const int width = 16 + std::max(Len(title), line_len);
  const MenuFrame frame = FrameFor(width);
  const int n = int(recnos.size());
  // With fewer than 18 codes the title goes on row 3, otherwise on row 1 to leave room.
  const int title_row = n < 18 ? 3 : 1;
  const int last_row = console::Screen::kRows - 1;
  // The frame holds title, separator, return line, n codes and the bottom edge: 3 codes give 3 + 3
  // + 3 = 9. It is clipped at the last screen row.
  const int frame_bottom = std::min(title_row + n + 3, last_row);

  {
    const console::BurstGuard burst(s.con);
    s.con.Box(title_row - 1, frame.left, frame_bottom, frame.right, console::Console::kDouble);
    s.con.Say(title_row + 1, frame.left + 1, std::string(std::max(0, frame.right - frame.left - 1), kDoubleLine));
    HLON(s);
    s.con.Say(title_row, console::CentredCol(Len(title)), title);
    HLOFF(s, flat_screen);
  }

  int choice;
  // When every line fits, each becomes a fixed prompt. With 18 codes, 1 + 18 + 3 = 22 still fits.
  if (title_row + n + 3 <= last_row) {
    std::vector<console::MenuPrompt> prompts;
    for (int i = 0; i < int(lines.size()); ++i) prompts.push_back({title_row + 2 + i, frame.text_col, lines[i], ""});
    choice = console::MenuTo(s.con, prompts, start);
  } else {
    // Too many codes for the frame: the lines scroll inside it.
    choice = console::PickList(s.con, title_row + 2, frame.text_col, last_row - 1, frame.text_col + line_len - 1, lines,
                               {}, start);
  }

  // Choice 0 (Esc) and choice 1 (return line) both leave the two blanks. Choice c ≥ 2 maps to
  // recnos[c - 2].
  std::string result = "  ";
  if (choice >= 2) {
    table.Goto(recnos[choice - 2]);
    result = table.FieldGet(code_pos).str();
  }
  return result;
}

}  // namespace veldor::toolkit
