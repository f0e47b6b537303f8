/*
 * Runs a scrolling pick list: cur is the highlighted item and first the item on the rectangle's
 * top row. Each pass scrolls first so cur is visible, redraws every row, waits for a key and moves
 * cur through find, which skips items can rejects. Inside the loop only Enter and Esc return.
 */
#include "platform/console/picklist.h"

#include <algorithm>

#include "platform/console/guards.h"
#include "platform/console/picture.h"

namespace veldor::console {

int PickList(Console& con, int top, int left, int bottom, int right, const std::vector<std::string>& items,
             const std::vector<bool>& selectable, int initial) {
  const int n = int(items.size());
  const int height = bottom - top + 1, width = right - left + 1;
  if (height <= 0 || width <= 0) return 0;
  // Indexes outside the list are never choosable; items past the end of selectable are.
  auto can = [&](int i) { return i >= 0 && i < n && (size_t(i) >= selectable.size() || selectable[i]); };
  // The nearest item that can be chosen from i in direction step, or -1.
  auto find = [&](int i, int step) {
    for (; i >= 0 && i < n; i += step)
      if (can(i)) return i;
    return -1;
  };
  // With no items cur clamps to 0, can(0) fails both ways and the call returns 0.
  int cur = std::clamp(initial - 1, 0, std::max(n - 1, 0));
  if (!can(cur)) cur = find(cur, 1) >= 0 ? find(cur, 1) : find(cur, -1);
  if (cur < 0) return 0;
  // Ten items, height 4, initial 8: cur 7 and first clamp(5, 0, 6) = 5; initial 3 fits the first
  // screenful, so first is 0.
  int first = std::clamp(cur - height / 2, 0, std::max(0, n - height));
  if (cur < height) first = 0;

  auto draw = [&] {
    const BurstGuard burst(con);
    for (int r = 0; r < height; ++r) {
      const int i = first + r;
      std::string text = i < n ? items[i] : std::string();
      text.resize(width, ' ');
      const uint8_t a = i == cur ? con.Enhanced() : (i < n && !can(i)) ? con.Unselected() : con.Standard();
      con.Say(top + r, left, text, a);
    }
    con.SetPos(top + cur - first, left);
  };
  for (;;) {
    if (cur < first) first = cur;
    if (cur >= first + height) first = cur - height + 1;
    draw();
    const int k = con.WaitKey(0);
    int next = cur;
    switch (k) {
      case key::kEsc: return 0;
      case key::kEnter: return cur + 1;
      case key::kUp: next = find(cur - 1, -1); break;
      case key::kDown: next = find(cur + 1, 1); break;
      case key::kHome:
      case key::kCtrlPgUp: next = find(0, 1); break;
      case key::kEnd:
      case key::kCtrlPgDn: next = find(n - 1, -1); break;
      case key::kPgUp:
        // PgUp looks forward from a page above toward cur; if nothing choosable lies there it
        // takes the nearest item above. first moves a page up and the loop top corrects it.
        next = find(std::max(cur - height, 0), 1);
        if (next >= cur || next < 0) next = find(cur - 1, -1);
        if (next >= 0) first = std::max(0, first - height);
        break;
      case key::kPgDn:
        next = find(std::min(cur + height, n - 1), -1);
        if (next <= cur) next = find(cur + 1, 1);
        if (next >= 0) first = std::min(std::max(0, n - height), first + height);
        break;
      default:
        if (k >= 32 && k <= 255) {
          const uint8_t c = UpperCp850(uint8_t(k));
          // The search starts after the bar and wraps round; step n reaches the bar's own item
          // last.
          for (int step = 1; step <= n; ++step) {
            const int i = (cur + step) % n;
            const size_t p = items[i].find_first_not_of(' ');
            if (can(i) && p != std::string::npos && UpperCp850(uint8_t(items[i][p])) == c) {
              next = i;
              break;
            }
          }
        }
        break;
    }
    // find gives -1 when nothing choosable lies that way, so the bar stays.
    if (next >= 0) cur = next;
  }
}

}  // namespace veldor::console
