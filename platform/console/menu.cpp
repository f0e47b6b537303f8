/*
 * Runs a light-bar menu: all prompts are drawn once, then a loop shows the highlighted prompt's
 * message, puts the cursor on that prompt and waits for a key. A move repaints only the old and
 * new prompt. Esc, Enter, a click on a prompt or a matching first character ends the loop with a
 * 1-based number or 0. The lambdas read cur, so cur changes only after the old prompt is drawn
 * plain.
 */
#include "platform/console/menu.h"

#include <algorithm>

#include "platform/console/centre.h"
#include "platform/console/guards.h"
#include "platform/console/picture.h"

namespace veldor::console {
namespace {

uint8_t FirstChar(const std::string& text) {
  const size_t i = text.find_first_not_of(' ');
  // Leading blanks are skipped, so " Supprimer" answers to S; an all-blank prompt gives 0.
  return i == std::string::npos ? 0 : UpperCp850(uint8_t(text[i]));
}

}  // namespace

int MenuTo(Console& con, const std::vector<MenuPrompt>& prompts, int start, MenuMessage message) {
  const int n = int(prompts.size());
  if (n == 0) return 0;
  int cur = (start >= 1 && start <= n) ? start - 1 : 0;
  size_t shown_message = 0;  // length of the message on screen, to blank it
  auto draw = [&](int i, bool lit) {
    con.Say(prompts[i].row, prompts[i].col, prompts[i].text, lit ? con.Enhanced() : con.Standard());
  };
  auto show_message = [&] {
    if (message.row < 0) return;
    const std::string& m = prompts[cur].message;
    // Padding to the wider of the old and new length wipes a longer earlier message: "change it"
    // (9) replaced by "print it" (8) gets one trailing blank.
    const size_t width = std::max(m.size(), shown_message);
    if (message.centre) {
      con.Say(message.row, 0, std::string(Screen::kCols, ' '));
      // The centred form blanks the whole row first, so it needs no padding; a negative column is
      // raised to 0.
      con.Say(message.row, std::max(0, CentredCol(int(m.size()))), m);
    } else {
      con.Say(message.row, 0, m + std::string(width - m.size(), ' '));
    }
    shown_message = m.size();
  };
  {
    const BurstGuard burst(con);
    for (int i = 0; i < n; ++i) draw(i, i == cur);
  }
  for (;;) {
    show_message();
    con.SetPos(prompts[cur].row, prompts[cur].col);
    const int k = con.WaitKey(0);
    int next = cur;
    switch (k) {
      case key::kEsc: return 0;
      case key::kEnter: return cur + 1;
      case key::kUp:
      case key::kLeft: next = cur > 0 ? cur - 1 : (con.settings().wrap ? n - 1 : cur); break;
      case key::kDown:
      case key::kRight: next = cur < n - 1 ? cur + 1 : (con.settings().wrap ? 0 : cur); break;
      case key::kHome: next = 0; break;
      case key::kEnd: next = n - 1; break;
      case key::kLeftClick:
        for (int i = 0; i < n; ++i) {
          const MenuPrompt& p = prompts[i];
          // A click counts only on the prompt's row, from its column to its last character;
          // elsewhere it changes nothing.
          if (con.MouseRow() == p.row && con.MouseCol() >= p.col && con.MouseCol() < p.col + int(p.text.size())) {
            draw(cur, false);
            draw(i, true);
            return i + 1;
          }
        }
        break;
      default:
        if (k >= 32 && k <= 255) {
          const uint8_t c = UpperCp850(uint8_t(k));
          for (int i = 0; i < n; ++i) {
            // The search starts at the first prompt, not at the bar, and the first match wins.
            if (FirstChar(prompts[i].text) == c) {
              draw(cur, false);
              draw(i, true);
              cur = i;
              show_message();
              return i + 1;
            }
          }
        }
        break;
    }
    if (next != cur) {
      draw(cur, false);
      draw(next, true);
      cur = next;
    }
  }
}

}  // namespace veldor::console
