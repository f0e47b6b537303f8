#include "platform/printer/find_browse.h"

#include <algorithm>
#include <optional>

#include "platform/console/guards.h"
#include "platform/console/keys.h"
#include "platform/printer/record_order.h"
#include "platform/store/expr.h"
#include "platform/store/ntx_key.h"

namespace veldor::printer {
namespace {

namespace key = console::key;
using console::Screen;

constexpr int kMinWidth = 20, kMinHeight = 6;  // frame, heading, rule, one row, footer, frame
constexpr char kColumnBar = '\xB3';            // │ between columns
constexpr char kRule = '\xC4';                 // ─ under the headings
constexpr char kRuleCross = '\xC5';            // ┼ where a column bar meets the rule
// The list reads its window and this many pages beyond it, each way it
// reads, and lets go of what lies more than kPagesKept pages from it.
constexpr int kPagesAhead = 2;
constexpr int kPagesKept = 8;

std::string Fit(std::string text, int width) {
  text.resize(size_t(std::max(width, 0)), ' ');
  return text;
}

// A value as a cell of width characters: text cut or padded, numbers on the
// right, dates day first, logicals T or F.
std::string CellText(const Value& v, int width) {
  switch (v.type()) {
    case ValueType::kNumeric: {
      const std::string n = DC_XTOC(v);
      if (int(n.size()) > width) return std::string(size_t(width), '*');
      return std::string(size_t(width) - n.size(), ' ') + n;
    }
    case ValueType::kLogical: return Fit(v.logical() ? "T" : "F", width);
    case ValueType::kNil: return Fit({}, width);
    default: return Fit(DC_XTOC(v), width);
  }
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

class FindBrowse {
 public:
  FindBrowse(console::Console& con, store::Workspace& ws, const std::vector<FindColumn>& columns, FindBrowseSize size,
             std::string_view title, const FindBrowseOptions& options)
      : con_(con), ws_(ws), area_(ws.Current()), columns_(columns), title_(title), options_(options) {
    for (const FindColumn& c : columns_) exprs_.push_back(store::Expr::Compile(c.value, ws_, area_.number()));
    const int width = std::clamp(size.width, kMinWidth, Screen::kCols);
    const int height = std::clamp(size.height, kMinHeight, Screen::kRows);
    top_ = (Screen::kRows - height) / 2;
    left_ = (Screen::kCols - width) / 2;
    bottom_ = top_ + height - 1;
    right_ = left_ + width - 1;
    rows_ = height - 5;
    int x = left_ + 1;
    for (const FindColumn& c : columns_) {
      const int w = std::min(std::max(c.width, int(c.heading.size())), std::max(right_ - x, 0));
      col_x_.push_back(x);
      col_w_.push_back(w);
      x += w + 1;
    }
  }

  bool Run() {
    const Screen::Saved under = con_.Save(top_, left_, bottom_, right_);
    const console::ColorGuard colors(con_);
    const console::CursorGuard cursor(con_, false);
    if (!options_.colors.empty()) con_.SetColor(options_.colors);
    con_.SetMouse(true);
    DrawFrame();
    OpenFirstOrder();
    bool chosen = false;
    for (bool done = false; !done;) {
      Draw();
      const int k = con_.WaitKey(0);
      done = Handle(k, &chosen);
    }
    // The caller's seeks go on in the order it had; the bar's record stays.
    area_.SetOrder(entry_order_);
    area_.Goto(recs_.empty() ? 0 : recs_[size_t(cur_)]);
    con_.Restore(under);
    return chosen;
  }

 private:
  // Returns true when the list ends.
  bool Handle(int k, bool* chosen) {
    const int last = int(recs_.size()) - 1;
    switch (k) {
      case key::kEsc: return true;
      case key::kEnter: *chosen = !recs_.empty(); return true;
      case key::kUp: return Move(cur_ - 1);
      case key::kDown: return Move(cur_ + 1);
      case key::kPgUp: return Page(-rows_);
      case key::kPgDn: return Page(rows_);
      case key::kHome:
      case key::kCtrlPgUp: return LoadTop();
      case key::kEnd:
      case key::kCtrlPgDn: return LoadBottom();
      case key::kTab: {
        const int n = int(columns_.size());
        for (int i = 1; i <= n; ++i) {
          const int c = ((sort_col_ < 0 ? -1 : sort_col_) + i + n) % n;
          if (!columns_[size_t(c)].index_tag.empty() && c != sort_col_ && SortBy(c)) return false;
        }
        con_.Tone(440, 1);
        return false;
      }
      case key::kBackspace:
        if (!search_.empty()) {
          search_.pop_back();
          if (!search_.empty()) Seek(search_);
        }
        return false;
      case key::kRightClick: {
        const int c = ColumnAt(con_.MouseRow(), con_.MouseCol());
        if (c < 0 || columns_[size_t(c)].index_tag.empty() || (c != sort_col_ && !SortBy(c))) con_.Tone(440, 1);
        return false;
      }
      case key::kLeftClick: {
        const int row = con_.MouseRow() - DataTop();
        if (row >= 0 && row < rows_ && first_ + row <= last && con_.MouseCol() > left_ && con_.MouseCol() < right_)
          Move(first_ + row);
        return false;
      }
      default: break;
    }
    if (k >= 32 && k <= 255) {
      // The footer shows the text as it was found (in capitals when only
      // they matched), so that the next key goes on from it.
      if (std::optional<std::string> found = Seek(search_ + char(k)))
        search_ = std::move(*found);
      else
        con_.Tone(440, 1);
    }
    return false;
  }

  bool Move(int to) {
    search_.clear();
    to += Ensure(to, to + 1);
    cur_ = std::clamp(to, 0, std::max(int(recs_.size()) - 1, 0));
    return false;
  }

  // Scrolls the list a page, the bar keeping its row where it can.
  bool Page(int delta) {
    Ensure(first_ + delta, first_ + delta + rows_);
    const int row = cur_ - first_;
    const int last_first = std::max(int(recs_.size()) - rows_, 0);
    const int first = std::clamp(first_ + delta, 0, last_first);
    Move(first == first_ ? cur_ + delta : first + row);
    first_ = first;
    return false;
  }

  // Puts the bar on the first record whose key begins with text (as typed,
  // then in capitals) and gives the text that matched; nothing when none
  // does. An index order seeks it; record order compares the first column's
  // texts, leading blanks ignored.
  std::optional<std::string> Seek(const std::string& text) {
    for (const std::string& want : {text, Upper(text)}) {
      if (sort_col_ >= 0) {
        if (!area_.Seek(Value::Str(want), false)) continue;
        const int64_t r = area_.RecNo();
        Show(r, !recs_.empty() && !Holds(r) && KeyBefore(recs_.back(), want));
        return want;
      }
      for (area_.GoTop(); !area_.Eof(); area_.Skip()) {
        std::string k = NaturalKey();
        std::string_view v = k;
        v.remove_prefix(std::min(v.find_first_not_of(' '), v.size()));
        if (v.starts_with(want)) {
          const int64_t r = area_.RecNo();
          Show(r, !recs_.empty() && r > recs_.back());
          return want;
        }
      }
    }
    return std::nullopt;
  }

  // --- the records read --------------------------------------------------
  // recs_ is a run of consecutive records of the order around the window;
  // cur_ and first_ are places in it. What lies beyond the run is read by
  // key from the index (or in record order) when the window comes near it.

  bool Holds(int64_t r) const { return std::find(recs_.begin(), recs_.end(), r) != recs_.end(); }

  // True when record r's key in the controlling order sorts before every
  // key beginning with want: a record sought lies after r.
  bool KeyBefore(int64_t r, const std::string& want) {
    const store::Order& o = area_.OrderAt(area_.IndexOrd());
    area_.Goto(r);
    const std::string key = store::EncodeKey(o.key.Eval(ws_), o.index.key_size(), o.index.header().decimals);
    const int c = key.compare(0, want.size(), want);
    return o.index.descending() ? c > 0 : c < 0;
  }

  // The bar on record r, found by a search: within the run it just moves;
  // elsewhere the run is read again around it, and r comes on the last row
  // when it lies after the run (`after`), on the first when before, as a
  // move there would show it.
  void Show(int64_t r, bool after) {
    if (Holds(r)) {
      cur_ = int(std::find(recs_.begin(), recs_.end(), r) - recs_.begin());
      return;
    }
    LoadAround(r, rows_);
    first_ = after ? cur_ - rows_ + 1 : cur_;
    first_ = std::max(first_, 0);
  }

  int Span() const { return rows_ * (1 + kPagesAhead); }

  // Appends up to n records that follow the run (from the top when empty).
  void ReadDown(int n) {
    if (at_bottom_) return;
    if (recs_.empty()) {
      area_.GoTop();
    } else {
      area_.Goto(recs_.back());
      area_.Skip(1);
    }
    for (int i = 0;; ++i) {
      if (area_.Eof()) {
        at_bottom_ = true;
        return;
      }
      recs_.push_back(area_.RecNo());
      if (i + 1 >= n) return;
      area_.Skip(1);
    }
  }

  // Puts up to n records that precede the run before it; returns how many,
  // by which the places of cur_ and first_ moved.
  int ReadUp(int n) {
    if (at_top_ || recs_.empty()) return 0;
    area_.Goto(recs_.front());
    area_.Skip(-1);
    std::vector<int64_t> before;
    for (int i = 0;; ++i) {
      if (area_.Bof()) {
        at_top_ = true;
        break;
      }
      before.push_back(area_.RecNo());
      if (i + 1 >= n) break;
      area_.Skip(-1);
    }
    recs_.insert(recs_.begin(), before.rbegin(), before.rend());
    const int shift = int(before.size());
    cur_ += shift;
    first_ += shift;
    return shift;
  }

  // Reads what the places lo..hi-1 need, where the order goes that far, and
  // a few pages beyond; returns how far the places moved.
  int Ensure(int lo, int hi) {
    int shift = 0;
    if (lo < 0) shift = ReadUp(-lo + rows_ * kPagesAhead);
    if (hi + shift > int(recs_.size())) ReadDown(hi + shift - int(recs_.size()) + rows_ * kPagesAhead);
    return shift;
  }

  // Lets go of the records far from the window.
  void Trim() {
    const int keep = rows_ * kPagesKept;
    if (const int drop = first_ - keep; drop > 0) {
      recs_.erase(recs_.begin(), recs_.begin() + drop);
      cur_ -= drop;
      first_ -= drop;
      at_top_ = false;
    }
    if (const int end = first_ + rows_ + keep; end < int(recs_.size())) {
      recs_.resize(size_t(end));
      at_bottom_ = false;
    }
  }

  bool LoadTop() {
    search_.clear();
    recs_.clear();
    at_top_ = true;
    at_bottom_ = false;
    ReadDown(Span());
    cur_ = first_ = 0;
    return false;
  }

  bool LoadBottom() {
    search_.clear();
    recs_.clear();
    at_top_ = false;
    at_bottom_ = true;
    area_.GoBottom();
    if (area_.Eof()) {
      at_top_ = true;
    } else {
      recs_.push_back(area_.RecNo());
      ReadUp(Span());
    }
    cur_ = first_ = std::max(int(recs_.size()) - 1, 0);
    return false;
  }

  // True when record r is one the order walks (visible, in the index).
  bool InOrder(int64_t r) {
    if (r == 0) return false;
    area_.Goto(r);
    if (area_.Eof()) return false;
    area_.Skip(-1);
    if (!area_.Bof()) area_.Skip(1);
    return !area_.Eof() && area_.RecNo() == r;
  }

  // Reads the run around record r, `before` records and a few pages before
  // it, the window and a few pages after, with the bar on r; from the top,
  // the bar on the first record, when the order does not walk r.
  void LoadAround(int64_t r, int before) {
    if (!InOrder(r)) {
      LoadTop();
      return;
    }
    recs_.assign(1, r);
    at_top_ = at_bottom_ = false;
    cur_ = first_ = 0;
    ReadDown(Span());
    ReadUp(before + rows_ * kPagesAhead);
  }

  // The first column's text of the current record: what record order
  // searches.
  std::string NaturalKey() {
    if (exprs_.empty()) return {};
    const Value v = exprs_[0].Eval(ws_);
    return v.is_str() ? v.str() : DC_XTOC(v);
  }

  // The order asked for, else the area's controlling order when a column
  // sorts on it, else the first column with an index.
  void OpenFirstOrder() {
    const std::string asked = store::UpperName(options_.order_tag);
    const std::string current = TagOfOrder(area_, entry_order_);
    int want = -1, first = -1;
    for (size_t i = 0; i < columns_.size(); ++i) {
      const std::string tag = store::UpperName(columns_[i].index_tag);
      if (tag.empty()) continue;
      if (first < 0) first = int(i);
      if (want < 0 && tag == (asked.empty() ? current : asked)) want = int(i);
    }
    if (want < 0 && asked.empty()) want = first;
    if (want < 0 || !SortBy(want)) SortBy(-1);
    cur_ = first_ = 0;
  }

  // Reads the list again in the order of column c's index (record order
  // for -1), keeping the bar on the same record and row. False, the list
  // unchanged, when the area has no order of that index.
  bool SortBy(int c) {
    const int64_t keep = recs_.empty() ? 0 : recs_[size_t(cur_)];
    const int n = c < 0 ? 0 : OrderOfTag(area_, columns_[size_t(c)].index_tag);
    if (c >= 0 && n == 0) return false;
    const int offset = cur_ - first_;
    area_.SetOrder(n);
    sort_col_ = c;
    search_.clear();
    LoadAround(keep, offset);
    first_ = std::max(cur_ - offset, 0);
    return true;
  }

  int DataTop() const { return top_ + 3; }

  int ColumnAt(int row, int col) const {
    if (row != top_ + 1) return -1;
    for (size_t i = 0; i < columns_.size(); ++i)
      if (col >= col_x_[i] && col < col_x_[i] + col_w_[i]) return int(i);
    return -1;
  }

  void DrawFrame() {
    const console::BurstGuard burst(con_);
    con_.Box(top_, left_, bottom_, right_, std::string(console::Console::kDouble) + " ");
    const int inner = right_ - left_ - 1;
    std::string caption = " ";  // appended: a prefixed temporary trips GCC 12's overlap check at -O3
    caption.append(title_, 0, size_t(std::max(inner - 2, 0))).append(" ");
    con_.Say(top_, left_ + 1 + std::max((inner - int(caption.size())) / 2, 0), caption);
    std::string heading(size_t(inner), ' '), rule(size_t(inner), kRule);
    for (size_t i = 0; i < columns_.size(); ++i) {
      const size_t at = size_t(col_x_[i] - left_ - 1);
      heading.replace(at, size_t(col_w_[i]), Fit(columns_[i].heading, col_w_[i]));
      if (i + 1 < columns_.size() && at + size_t(col_w_[i]) < heading.size()) {
        heading[at + size_t(col_w_[i])] = kColumnBar;
        rule[at + size_t(col_w_[i])] = kRuleCross;
      }
    }
    con_.Say(top_ + 1, left_ + 1, heading);
    con_.Say(top_ + 2, left_ + 1, rule);
  }

  void Draw() {
    if (cur_ < first_) first_ = cur_;
    if (cur_ >= first_ + rows_) first_ = cur_ - rows_ + 1;
    Ensure(first_, first_ + rows_);
    first_ = std::clamp(first_, 0, std::max(int(recs_.size()) - rows_, 0));
    Trim();
    const int inner = right_ - left_ - 1;
    const console::BurstGuard burst(con_);
    for (int r = 0; r < rows_; ++r) {
      const int i = first_ + r;
      std::string line(size_t(inner), ' ');
      if (i < int(recs_.size())) {
        area_.Goto(recs_[size_t(i)]);
        for (size_t c = 0; c < columns_.size(); ++c) {
          std::string cell;
          try {
            cell = CellText(exprs_[c].Eval(ws_), col_w_[c]);
          } catch (const store::ExprError&) {
            cell = std::string(size_t(col_w_[c]), '?');
          }
          const size_t at = size_t(col_x_[c] - left_ - 1);
          line.replace(at, size_t(col_w_[c]), cell);
          if (c + 1 < columns_.size() && at + size_t(col_w_[c]) < line.size())
            line[at + size_t(col_w_[c])] = kColumnBar;
        }
      }
      con_.Say(DataTop() + r, left_ + 1, line, i == cur_ && !recs_.empty() ? con_.Enhanced() : con_.Standard());
    }
    const FindBrowseTexts& t = options_.texts;
    std::string footer = " " + t.order + (sort_col_ >= 0 ? columns_[size_t(sort_col_)].sort_description : "") + "  " +
                         t.search + search_;
    const std::string hint = t.switch_hint + " ";
    footer = Fit(footer, inner);
    if (footer.find_last_not_of(' ') + 2 + hint.size() <= size_t(inner))
      footer.replace(size_t(inner) - hint.size(), hint.size(), hint);
    con_.Say(bottom_ - 1, left_ + 1, footer);
  }

  console::Console& con_;
  store::Workspace& ws_;
  store::WorkArea& area_;
  int entry_order_ = area_.IndexOrd();  // the area's controlling order on entry
  const std::vector<FindColumn>& columns_;
  std::vector<store::Expr> exprs_;
  std::string title_;
  const FindBrowseOptions& options_;
  int top_ = 0, left_ = 0, bottom_ = 0, right_ = 0;
  int rows_ = 0;                    // data rows shown
  std::vector<int> col_x_, col_w_;  // screen column and width of each column
  std::vector<int64_t> recs_;       // consecutive records of the order around the window
  bool at_top_ = true;              // recs_ begins with the order's first record
  bool at_bottom_ = true;           // recs_ ends with the order's last record
  int sort_col_ = -1;               // the column whose index orders the list; -1 = record order
  int cur_ = 0;                     // place in recs_ of the record under the bar
  int first_ = 0;                   // place in recs_ of the record on the first data row
  std::string search_;
};

}  // namespace

bool DC_FINDBROWSE(console::Console& con, store::Workspace& ws, const std::vector<FindColumn>& columns,
                   FindBrowseSize size, std::string_view title, const FindBrowseOptions& options) {
  return FindBrowse(con, ws, columns, size, title, options).Run();
}

std::vector<int> DC_FINDBROWSESORT(Printer& printer, std::vector<int> setting) {
  std::swap(printer.header_sort(), setting);
  return setting;
}

}  // namespace veldor::printer
