#include "platform/printer/find_browse.h"

#include <algorithm>
#include <optional>

#include "platform/console/guards.h"
#include "platform/console/keys.h"
#include "platform/printer/record_order.h"
#include "platform/store/expr.h"

namespace veldor::printer {
namespace {

namespace key = console::key;
using console::Screen;

constexpr int kMinWidth = 20, kMinHeight = 6;  // frame, heading, rule, one row, footer, frame
constexpr char kColumnBar = '\xB3';            // │ between columns
constexpr char kRule = '\xC4';                 // ─ under the headings
constexpr char kRuleCross = '\xC5';            // ┼ where a column bar meets the rule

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
  FindBrowse(console::Console& con, store::Workspace& ws, const std::vector<FindColumn>& columns,
             FindBrowseSize size, std::string_view title, const FindBrowseOptions& options)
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
    area_.Goto(entries_.empty() ? 0 : entries_[size_t(cur_)].recno);
    con_.Restore(under);
    return chosen;
  }

 private:
  // Returns true when the list ends.
  bool Handle(int k, bool* chosen) {
    const int last = int(entries_.size()) - 1;
    switch (k) {
      case key::kEsc: return true;
      case key::kEnter:
        *chosen = !entries_.empty();
        return true;
      case key::kUp: return Move(cur_ - 1);
      case key::kDown: return Move(cur_ + 1);
      case key::kPgUp: return Page(-rows_);
      case key::kPgDn: return Page(rows_);
      case key::kHome: case key::kCtrlPgUp: return Move(0);
      case key::kEnd: case key::kCtrlPgDn: return Move(last);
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
      if (std::optional<std::string> found = Seek(search_ + char(k))) search_ = std::move(*found);
      else con_.Tone(440, 1);
    }
    return false;
  }

  bool Move(int to) {
    search_.clear();
    cur_ = std::clamp(to, 0, std::max(int(entries_.size()) - 1, 0));
    return false;
  }

  // Scrolls the list a page, the bar keeping its row where it can.
  bool Page(int delta) {
    const int row = cur_ - first_;
    const int last_first = std::max(int(entries_.size()) - rows_, 0);
    const int first = std::clamp(first_ + delta, 0, last_first);
    Move(first == first_ ? cur_ + delta : first + row);
    first_ = first;
    return false;
  }

  // Puts the bar on the first entry whose key begins with text (as typed,
  // then in capitals) and gives the text that matched; nothing when none
  // does. An index order seeks it; record order compares the first column's
  // texts, leading blanks ignored.
  std::optional<std::string> Seek(const std::string& text) {
    for (const std::string& want : {text, Upper(text)}) {
      if (sort_col_ >= 0) {
        if (!area_.Seek(Value::Str(want), false)) continue;
        for (size_t i = 0; i < entries_.size(); ++i)
          if (entries_[i].recno == area_.RecNo()) {
            cur_ = int(i);
            return want;
          }
        continue;  // a record added since the list was read
      }
      for (size_t i = 0; i < entries_.size(); ++i) {
        std::string_view k = entries_[i].key;
        k.remove_prefix(std::min(k.find_first_not_of(' '), k.size()));
        if (k.starts_with(want)) {
          cur_ = int(i);
          return want;
        }
      }
    }
    return std::nullopt;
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

  // Re-reads the list in the order of column c's index (record order for
  // -1), keeping the bar on the same record. False, the list unchanged, when
  // the index cannot be read.
  bool SortBy(int c) {
    const int64_t keep = entries_.empty() ? 0 : entries_[size_t(cur_)].recno;
    auto natural = [&] {
      if (exprs_.empty()) return std::string();
      const Value v = exprs_[0].Eval(ws_);
      return v.is_str() ? v.str() : DC_XTOC(v);
    };
    std::optional<std::vector<OrderEntry>> loaded =
        LoadOrder(ws_, area_, c < 0 ? std::string_view() : std::string_view(columns_[size_t(c)].index_tag), natural);
    if (!loaded) return false;
    const int offset = cur_ - first_;
    entries_ = std::move(*loaded);
    sort_col_ = c;
    search_.clear();
    cur_ = 0;
    for (size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].recno == keep) cur_ = int(i);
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
    first_ = std::clamp(first_, 0, std::max(int(entries_.size()) - rows_, 0));
    const int inner = right_ - left_ - 1;
    const console::BurstGuard burst(con_);
    for (int r = 0; r < rows_; ++r) {
      const int i = first_ + r;
      std::string line(size_t(inner), ' ');
      if (i < int(entries_.size())) {
        area_.Goto(entries_[size_t(i)].recno);
        for (size_t c = 0; c < columns_.size(); ++c) {
          std::string cell;
          try {
            cell = CellText(exprs_[c].Eval(ws_), col_w_[c]);
          } catch (const store::ExprError&) {
            cell = std::string(size_t(col_w_[c]), '?');
          }
          const size_t at = size_t(col_x_[c] - left_ - 1);
          line.replace(at, size_t(col_w_[c]), cell);
          if (c + 1 < columns_.size() && at + size_t(col_w_[c]) < line.size()) line[at + size_t(col_w_[c])] = kColumnBar;
        }
      }
      con_.Say(DataTop() + r, left_ + 1, line, i == cur_ && !entries_.empty() ? con_.Enhanced() : con_.Standard());
    }
    const FindBrowseTexts& t = options_.texts;
    std::string footer = " " + t.order + (sort_col_ >= 0 ? columns_[size_t(sort_col_)].sort_description : "") +
                         "  " + t.search + search_;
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
  std::vector<OrderEntry> entries_;
  int sort_col_ = -1;               // the column whose index orders the list; -1 = record order
  int cur_ = 0;                     // entry under the bar
  int first_ = 0;                   // entry on the first data row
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
