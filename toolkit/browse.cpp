// The browse over one key range (all the orders of a customer, all his
// events...) and its vertical scroll bar.

#include <algorithm>
#include <cmath>

#include "platform/console/browse.h"
#include "platform/console/keys.h"
#include "session/guards.h"
#include "toolkit/toolkit.h"

namespace veldor::toolkit {
namespace {

constexpr std::string_view kHeadSep = "\xCD\xCB\xCD";  // ═╦═
constexpr std::string_view kColSep = " \xB3 ";         // " │ "
constexpr double kEndTone = 125;                       // Hz, sounded at either end of the range
constexpr int kCellPair = 3, kCurrentCellPair = 4;     // colour pairs of the cells

// Writes one character of the bar's colour.
void Put(Session& s, const ScrollBar& bar, int row, uint8_t ch) {
  const uint8_t a = s.con.colors().Parse(bar.colour)[console::ColorSet::kStandard];
  s.con.Say(row, bar.col, std::string(1, char(ch)), a);
}

}  // namespace

long TbSkipWhil(Session& s, long n, const std::function<bool()>& condition, WhileRange& range) {
  store::WorkArea& t = s.ws.Current();
  // Standing on a record, the table is not empty; the record count is read
  // from the file only when it could be.
  if (n == 0 || (t.Eof() && t.LastRec() == 0)) {
    t.Skip(0);
    return 0;
  }
  long moved = 0;
  if (n > 0 && !t.Eof()) {
    for (long i = 0; i < n; ++i) {
      t.Skip(1);
      if (t.Eof() || !condition()) {
        t.Skip(-1);
        range.pos = range.size;
        break;
      }
      ++moved;
      ++range.pos;
    }
  } else if (n < 0) {
    for (long i = 0; i < -n; ++i) {
      t.Skip(-1);
      if (t.Bof()) {
        range.pos = 1;
        break;
      }
      if (!condition()) {
        t.Skip(1);
        range.pos = 1;
        break;
      }
      --moved;
      --range.pos;
    }
  }
  return moved;
}

void TbWhileTop(Session& s, const Value& key, WhileRange& range) {
  s.ws.Current().Seek(key);
  range.pos = 1;
}

void TbWhileBot(Session& s, const Value& key, WhileRange& range) {
  store::WorkArea& t = s.ws.Current();
  const int order = t.IndexOrd();
  const bool descending = order > 0 && t.OrderAt(order).index.descending();
  // The first key past the range in the order's own direction: the key's
  // last character one code higher (lower on a descending index), carried
  // over characters that have no code past them.
  std::string past = key.is_str() ? key.str() : std::string();
  const char edge = descending ? '\x00' : '\xFF';
  while (!past.empty() && past.back() == edge) past.pop_back();
  if (!past.empty()) {
    past.back() = char(uint8_t(past.back()) + (descending ? -1 : 1));
    t.Seek(Value::Str(past), true);
  } else {
    t.GoBottom();
    t.Skip(1);
  }
  t.Skip(-1);
  range.pos = range.size;
}

ScrollBar ScrollBarNew(int top, int col, int bottom, std::string_view colour, int start) {
  return ScrollBar{top, col, bottom, col, std::string(colour), start};
}

ScrollBar& ScrollBarDisplay(Session& s, ScrollBar& bar) {
  const console::BurstGuard burst(s.con);
  Put(s, bar, bar.top, kArrowUp);
  Put(s, bar, bar.bottom, kArrowDown);
  for (int r = bar.top + 1; r < bar.bottom; ++r) Put(s, bar, r, kTrack);
  return bar;
}

ScrollBar& ScrollBarUpdate(Session& s, ScrollBar& bar, long current, long total, bool force) {
  const int height = bar.bottom - bar.top - 1;
  total = std::max(total, 1L);
  current = std::clamp(current, 1L, total);
  int pos = int(std::floor(double(current) / double(total) * height + 0.5));
  pos = std::max(pos, 1);
  if (current == 1) pos = 1;
  if (current >= total) pos = height;
  if (pos != bar.pos || force) {
    const console::BurstGuard burst(s.con);
    Put(s, bar, bar.top + bar.pos, kTrack);
    Put(s, bar, bar.top + pos, kThumb);
    bar.pos = pos;
  }
  return bar;
}

int BrowseWaitKey(Session& s, console::Browse& browse, ScrollBar& bar, bool& vertical_move,
                  const std::function<std::pair<long, long>()>& position) {
  int k = 0;
  {
    const console::BurstGuard burst(s.con);
    while (k == 0 && !browse.stable()) {
      browse.Stabilize();
      k = s.con.PollKey();
    }
  }
  if (browse.stable() && k == 0) {
    if (vertical_move && (browse.hit_top() || browse.hit_bottom())) s.con.Tone(kEndTone, 0);
    vertical_move = false;
    {
      const console::BurstGuard burst(s.con);
      browse.RefreshCurrent();
      browse.ForceStable();
      const auto [current, total] = position();
      ScrollBarUpdate(s, bar, current, total);
    }
    k = s.con.InKey(0);
  }
  return k;
}

namespace {

// How many records from the first whose key begins with key meet condition
// without a break. The records of the key range are read under one index
// lock in file order (a long range lies scattered over a large table); a
// condition wider than the key goes on record by record past the range.
long CountWhile(store::WorkArea& t, const Value& key, const std::function<bool()>& condition) {
  long n = 0;
  bool holding = true;
  int64_t last = 0;
  t.EvalKeyRange(key, [&] {
    if (holding && (holding = condition())) {
      ++n;
      last = t.RecNo();
    }
  });
  if (holding && last != 0) {
    t.Goto(last);
    for (t.Skip(1); !t.Eof() && condition(); t.Skip(1)) ++n;
  }
  return n;
}

}  // namespace

int64_t RA_BRWSWHL(Session& s, const std::vector<BrowseColumnDef>& columns, const std::function<bool()>& condition,
                   const Value& key, const BrowseWhileLayout& layout) {
  store::WorkArea& t = s.ws.Current();
  t.Seek(key);
  if (!t.Found() || t.LastRec() == 0) return -1;

  // The size of the range only places the scroll bar's thumb, and a long
  // range takes a while to count: it is counted when first needed (a move
  // off the first record, the end of the range reached), not before the
  // first screen. Until then the thumb stands on the first of several.
  WhileRange range;
  range.size = 2;
  // A list shown again comes back on the record the user left it on; its
  // place in the range is found by walking up to it, no further.
  long start_pos = 1;
  if (layout.start != 0) {
    const int64_t first = t.RecNo();
    for (long n = 1; !t.Eof() && condition(); t.Skip(1), ++n)
      if (t.RecNo() == layout.start) {
        start_pos = n;
        break;
      }
    t.Goto(first);
  }
  range.pos = 1;
  bool counted = false;
  const auto count = [&] {
    if (counted) return;
    counted = true;
    const int64_t at = t.RecNo();
    range.size = CountWhile(t, key, condition);
    t.Goto(at);
  };

  const console::ColorGuard colour(s.con);
  const console::CursorGuard cursor(s.con);
  s.con.SetColor(layout.colours);
  const int top = layout.top, left = layout.left, bottom = layout.bottom, right = layout.right;

  console::RowSource source;
  source.skip = [&](long n) {
    const long moved = TbSkipWhil(s, n, condition, range);
    if (!counted && n > 0 && moved < n) {  // the end of the range
      count();
      range.pos = range.size;
    }
    return moved;
  };
  source.go_top = [&] { TbWhileTop(s, key, range); };
  source.go_bottom = [&] {
    count();
    TbWhileBot(s, key, range);
    // A condition wider than the key (the postal-code list runs to the end
    // of the order) goes on past the last record beginning with it.
    for (t.Skip(1); !t.Eof() && condition(); t.Skip(1)) {
    }
    t.Skip(-1);
    // A key one code past that another station's change made to miss (or a
    // non-character key): the range is walked from its top, never left.
    if (!condition()) {
      TbWhileTop(s, key, range);
      for (t.Skip(1); !t.Eof() && condition(); t.Skip(1)) {
      }
      t.Skip(-1);
      range.pos = range.size;
    }
  };
  console::Browse browse(s.con, top + 1, left + 1, bottom - 1, right - 2, std::move(source));
  browse.SetColors(layout.colours);
  browse.set_head_sep(std::string(kHeadSep));
  browse.set_col_sep(std::string(kColSep));
  for (const BrowseColumnDef& c : columns) {
    console::BrowseColumn column;
    column.heading = c.heading;
    column.value = c.value;
    column.color_block = [](const Value&) { return std::pair<int, int>{kCellPair, kCurrentCellPair}; };
    browse.AddColumn(std::move(column));
  }
  if (layout.frozen != 0) browse.set_freeze(layout.frozen);

  console::Screen::Saved under;
  std::optional<std::string_view> foot;
  if (layout.bottom_text) foot = *layout.bottom_text;
  WIN(s, top, left, bottom, right, under, layout.title, foot);
  s.con.SetCursor(false);

  ScrollBar bar = ScrollBarNew(top + 1, right, bottom - 1);
  ScrollBarDisplay(s, bar);
  {
    const console::BurstGuard burst(s.con);
    for (long i = 1; i < start_pos; ++i) {
      browse.Down();
      browse.ForceStable();
    }
  }
  ScrollBarUpdate(s, bar, range.pos, range.size, true);

  int64_t result = 0;
  bool vertical_move = false;  // the last key moved up or down: an end hit sounds
  for (;;) {
    const int k = BrowseWaitKey(s, browse, bar, vertical_move, [&] {
      if (range.pos != 1) count();
      return std::pair<long, long>(range.pos, range.size);
    });
    if (k == console::key::kEsc) break;
    if (k == console::key::kEnter || k == console::key::kF9) {
      browse.ForceStable();  // the record under the bar is the current one
      result = t.RecNo();
      break;
    }
    if (console::ApplyKey(browse, k)) {
      vertical_move = k == console::key::kUp || k == console::key::kDown || k == console::key::kPgUp ||
                      k == console::key::kPgDn || k == console::key::kCtrlPgUp || k == console::key::kCtrlPgDn;
    }
  }

  WOUT(s, top, left, bottom, right, under);
  return result;
}

console::RowSource RecordOrderRows(store::WorkArea& t) {
  console::RowSource source;
  source.skip = [&t](long n) {
    long moved = 0;
    for (; moved < n; ++moved) {
      t.Skip(1);
      if (t.Eof()) {
        t.Skip(-1);
        break;
      }
    }
    for (; moved > n; --moved) {
      t.Skip(-1);
      if (t.Bof()) break;
    }
    return moved;
  };
  source.go_top = [&t] { t.GoTop(); };
  source.go_bottom = [&t] { t.GoBottom(); };
  source.empty = [&t] { return t.LastRec() == 0; };
  return source;
}

}  // namespace veldor::toolkit
