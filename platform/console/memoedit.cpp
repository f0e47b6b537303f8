/*
 * Edits or draws a block of text in a screen rectangle. The text is held as lines, each marked as
 * ending in a soft break (a wrap inside a paragraph) or a hard one. Parse splits the incoming
 * bytes into such lines and expands tabs, the constructor wraps every line to the line length, and
 * Serialize joins the lines again with the matching break strings. Editor::Run repeats Follow,
 * Draw and one key. Each edit changes lines_ and the cursor, and PushWrap pushes any overflow onto
 * the lines below. MemoLines wraps text by the same rules without an editor.
 */
#include "platform/console/memoedit.h"

#include <algorithm>

#include "platform/console/guards.h"

namespace veldor::console {
namespace {

// One line of the editor; soft tells whether it ends in a soft break (the
// next line continues the same paragraph).  The last line's flag is unused.
struct Line {
  std::string text;
  bool soft = false;
};

// Starts with one empty line, so empty text yields a single empty line. "\r\n" and a lone "\n" end
// a line hard and "\x8D\n" ends it soft. A '\r' or '\x8D' not followed by '\n' stays in the text.
// A tab pads to the next multiple of the tab width: at column 3 with width 4 it adds one blank.
std::vector<Line> Parse(std::string_view text, int tab_width) {
  std::vector<Line> lines(1);
  const int tab = std::max(tab_width, 1);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool pair = i + 1 < text.size() && text[i + 1] == '\n';
    if ((c == '\r' && pair) || (c == '\x8D' && pair) || c == '\n') {
      lines.back().soft = c == '\x8D';
      lines.emplace_back();
      if (c != '\n') ++i;
    } else if (c == '\t') {
      std::string& t = lines.back().text;
      t.append(tab - t.size() % tab, ' ');
    } else {
      lines.back().text += c;
    }
  }
  return lines;
}

// No break is written after the last line, which is why that line's soft flag never matters.
std::string Serialize(const std::vector<Line>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    out += lines[i].text;
    if (i + 1 < lines.size()) out += lines[i].soft ? kSoftBreak : kHardBreak;
  }
  return out;
}

// Where a line longer than width is cut: after its last blank that leaves at
// most width characters, or at width when the first word alone is longer.
size_t CutPoint(const std::string& text, int width) {
  const size_t sp = text.rfind(' ', size_t(width) - 1);
  return (sp != std::string::npos && sp > 0) ? sp + 1 : size_t(width);
}

// A paragraph's text cut into lines of at most width characters.
std::vector<std::string> WrapParagraph(std::string text, int width) {
  std::vector<std::string> out;
  while (int(text.size()) > width) {
    const size_t cut = CutPoint(text, width);
    out.push_back(text.substr(0, cut));
    text.erase(0, cut);
  }
  out.push_back(text);
  return out;
}

// The editing state: lines, cursor and the first line shown.
class Editor {
 public:
  // Height and width are at least 1. The line length is line_length when it is positive, otherwise
  // the rectangle's width. shown_ is taken after every line has been wrapped, so it holds the text
  // in the form the editor first drew it.
  Editor(Console& con, std::string_view text, int top, int left, int bottom, int right, MemoOptions o)
      : con_(con),
        top_(top),
        left_(left),
        height_(std::max(bottom - top + 1, 1)),
        width_(std::max(right - left + 1, 1)),
        options_(o),
        length_(o.line_length > 0 ? o.line_length : std::max(right - left + 1, 1)),
        lines_(Parse(text, o.tab_width)) {
    for (int i = 0; i < int(lines_.size()); ++i) PushWrap(i);
    row_ = col_ = 0;
    shown_ = Serialize(lines_);
  }

  // Gives back original when Esc is pressed, or when the save key finds the text as it was first
  // shown.
  std::string Run(std::string_view original);
  void Draw();

 private:
  std::string& Text() { return lines_[row_].text; }
  int Len() const { return int(lines_[row_].text.size()); }
  void PushWrap(int i);
  void Insert(char c);
  void Backspace();
  void Delete();
  void DeleteLine();
  void DeleteWordRight();
  void SplitLine();
  void Reformat();
  void WordLeft();
  void Follow();
  void Tidy();

  Console& con_;
  int top_, left_, height_, width_;
  MemoOptions options_;
  int length_;
  std::vector<Line> lines_;
  int row_ = 0, col_ = 0;  // cursor: line index and column in it
  int first_ = 0;          // first line shown
  int shift_ = 0;          // first column shown (lines longer than the rectangle)
  // The text as the editor first showed it: wrapping, tabs and line ends
  // made its own. Saving it unchanged gives back the bytes that came in.
  std::string shown_;
};

// Cuts line i while it is longer than the line length. When the line is soft, the tail goes in
// front of the next line of the same paragraph; otherwise the tail becomes a new line with i's old
// soft flag, and i turns soft. The loop then checks the next line, which may now be too long, and
// stops at the first line that fits. Example: length 10, cursor at column 11, cut at 6: the cursor
// moves to the next row at column 5.
void Editor::PushWrap(int i) {
  while (i < int(lines_.size()) && int(lines_[i].text.size()) > length_) {
    const size_t cut = CutPoint(lines_[i].text, length_);
    std::string tail = lines_[i].text.substr(cut);
    lines_[i].text.resize(cut);
    if (lines_[i].soft && i + 1 < int(lines_.size())) {
      lines_[i + 1].text.insert(0, tail);
    } else {
      lines_.insert(lines_.begin() + i + 1, Line{std::move(tail), lines_[i].soft});
      lines_[i].soft = true;
    }
    if (row_ == i && col_ >= int(cut) && col_ > 0) {
      ++row_;
      col_ -= int(cut);
    }
    ++i;
  }
}

// Overwrites only in overwrite mode and inside the text. The insert flag lives in the console
// settings that the Ins key toggles, so the mode is shared beyond this editor.
void Editor::Insert(char c) {
  if (con_.settings().insert || col_ >= Len())
    Text().insert(size_t(col_), 1, c);
  else
    Text()[col_] = c;
  ++col_;
  PushWrap(row_);
}

// At column 0 after a soft break, the break is only a wrap, so the character before it goes
// instead. After a hard break the two lines join: the cursor lands at the join, the joined line
// takes the lower line's flag, and it is rewrapped.
void Editor::Backspace() {
  if (col_ > 0) {
    Text().erase(size_t(--col_), 1);
    return;
  }
  if (row_ == 0) return;
  Line& prev = lines_[row_ - 1];
  if (prev.soft && !prev.text.empty()) {  // the break is only a wrap: delete the character before it
    prev.text.pop_back();
    --row_;
    col_ = int(prev.text.size());
    return;
  }
  col_ = int(prev.text.size());
  prev.text += lines_[row_].text;
  prev.soft = lines_[row_].soft;
  lines_.erase(lines_.begin() + row_);
  --row_;
  PushWrap(row_);
}

// The mirror of Backspace. At the end of a soft line it deletes the first character of the next
// line. Otherwise it pulls the next line up, takes that line's flag, and rewraps.
void Editor::Delete() {
  if (col_ < Len()) {
    Text().erase(size_t(col_), 1);
    return;
  }
  if (row_ + 1 >= int(lines_.size())) return;
  Line& next = lines_[row_ + 1];
  if (lines_[row_].soft && !next.text.empty()) {
    next.text.erase(0, 1);
    return;
  }
  Text() += next.text;
  lines_[row_].soft = next.soft;
  lines_.erase(lines_.begin() + row_ + 1);
  PushWrap(row_);
}

// The last remaining line is cleared, not erased, so lines_ is never empty. No rewrap follows.
void Editor::DeleteLine() {
  if (lines_.size() == 1) {
    lines_[0].text.clear();
  } else {
    lines_.erase(lines_.begin() + row_);
    if (row_ >= int(lines_.size())) row_ = int(lines_.size()) - 1;
  }
  col_ = 0;
}

// Removes the rest of the word under the cursor and the blanks after it: "ab cd" at column 0
// becomes "cd". At the end of the line it joins lines as Delete does.
void Editor::DeleteWordRight() {
  if (col_ >= Len()) {
    Delete();
    return;
  }
  std::string& t = Text();
  size_t end = size_t(col_);
  while (end < t.size() && t[end] != ' ') ++end;
  while (end < t.size() && t[end] == ' ') ++end;
  t.erase(size_t(col_), end - size_t(col_));
}

// The tail keeps the line's old soft flag and the current line becomes a hard end. The tail is not
// rewrapped here.
void Editor::SplitLine() {
  Line tail{Text().substr(size_t(col_)), lines_[row_].soft};
  Text().resize(size_t(col_));
  lines_[row_].soft = false;
  lines_.insert(lines_.begin() + row_ + 1, std::move(tail));
  ++row_;
  col_ = 0;
}

// The paragraph runs upward while the line above is soft, and downward while the current line is
// soft. offset is the cursor's place in the joined text: lines "abc " (soft) and "de" with the
// cursor at row 1, column 1 give offset 5. The new last line takes the old last line's flag.
void Editor::Reformat() {
  int s = row_, e = row_;
  while (s > 0 && lines_[s - 1].soft) --s;
  while (e + 1 < int(lines_.size()) && lines_[e].soft) ++e;
  std::string joined;
  int offset = 0;
  for (int i = s; i <= e; ++i) {
    if (i == row_) offset = int(joined.size()) + col_;
    joined += lines_[i].text;
  }
  const bool last_soft = lines_[e].soft;
  const std::vector<std::string> parts = WrapParagraph(joined, length_);
  std::vector<Line> fresh;
  for (size_t k = 0; k < parts.size(); ++k) fresh.push_back(Line{parts[k], k + 1 < parts.size() ? true : last_soft});
  lines_.erase(lines_.begin() + s, lines_.begin() + e + 1);
  lines_.insert(lines_.begin() + s, fresh.begin(), fresh.end());
  // The cursor keeps its place in the paragraph's text.
  int i = s;
  // An offset equal to a piece's length moves on to the start of the next piece. The last piece
  // takes whatever offset remains.
  for (size_t k = 0; k < parts.size(); ++k, ++i) {
    const int len = int(parts[k].size());
    if (offset < len || k + 1 == parts.size()) break;
    offset -= len;
  }
  row_ = i;
  col_ = std::min(offset, int(lines_[row_].text.size()));
}

// Skips blanks, then the word before them. If the cursor did not move, as at column 0, it goes to
// the end of the line above.
void Editor::WordLeft() {
  const std::string& t = Text();
  int c = col_;
  while (c > 0 && t[c - 1] == ' ') --c;
  while (c > 0 && t[c - 1] != ' ') --c;
  if (c == col_ && row_ > 0) {
    --row_;
    col_ = Len();
    return;
  }
  col_ = c;
}

// A wrapped line that deletions emptied is dropped: the paragraph goes on
// with the next line.
void Editor::Tidy() {
  // Runs after each deletion key. The cursor stays on the same row index, which now holds the
  // following line, at column 0.
  if (lines_[row_].text.empty() && lines_[row_].soft && row_ + 1 < int(lines_.size())) {
    lines_.erase(lines_.begin() + row_);
    col_ = 0;
  }
}

// Clamping here absorbs the raw row_ changes made by Run, for example PgUp taking row_ below 0.
// Example: height 10, row 15, first 0 makes first 6. Horizontal shifting happens only when lines
// may be longer than the rectangle.
void Editor::Follow() {
  row_ = std::clamp(row_, 0, int(lines_.size()) - 1);
  col_ = std::clamp(col_, 0, Len());
  if (row_ < first_) first_ = row_;
  if (row_ >= first_ + height_) first_ = row_ - height_ + 1;
  if (col_ < shift_) shift_ = col_;
  if (col_ - shift_ >= width_ && length_ > width_) shift_ = col_ - width_ + 1;
}

// The guard is held for the whole redraw. resize both pads and cuts each row to exactly width_
// cells, so old content is overwritten. The cursor column is capped at the last cell.
void Editor::Draw() {
  const BurstGuard burst(con_);
  for (int r = 0; r < height_; ++r) {
    const int i = first_ + r;
    std::string t = i < int(lines_.size()) && shift_ < int(lines_[i].text.size())
                        ? lines_[i].text.substr(size_t(shift_))
                        : std::string();
    t.resize(size_t(width_), ' ');
    con_.Say(top_ + r, left_, t, con_.Standard());
  }
  con_.SetPos(top_ + row_ - first_, left_ + std::min(col_ - shift_, width_ - 1));
}

// In view mode (edit false), Up, Down and PgDn scroll first_ and move the cursor row with it, and
// the editing keys below are ignored.
std::string Editor::Run(std::string_view original) {
  const bool edit = options_.edit;
  for (;;) {
    Follow();
    Draw();
    const int k = con_.WaitKey(0);
    const int last = int(lines_.size()) - 1;
    switch (k) {
      case key::kEsc: return std::string(original);
      // kCtrlEnd has the same code, so Ctrl-End saves as well. Comparing against shown_ makes an
      // unchanged text return the exact bytes that came in, without the editor's wrapping; view
      // mode always does.
      case key::kCtrlW: {
        std::string edited = edit ? Serialize(lines_) : shown_;
        return edited == shown_ ? std::string(original) : edited;
      }
      case key::kUp:
        if (edit)
          --row_;
        else
          first_ = std::max(first_ - 1, 0), row_ = first_;
        break;
      case key::kDown:
        if (edit)
          ++row_;
        else
          first_ = std::clamp(first_ + 1, 0, std::max(last - height_ + 1, 0)), row_ = first_;
        break;
      case key::kLeft:
        if (col_ > 0)
          --col_;
        else if (row_ > 0 && edit)
          --row_, col_ = Len();
        break;
      case key::kRight:
        if (col_ < Len())
          ++col_;
        else if (row_ < last && edit)
          ++row_, col_ = 0;
        break;
      case key::kHome: col_ = 0; break;
      case key::kEnd: col_ = Len(); break;
      // row_ may go below 0 here; the next Follow clamps it.
      case key::kPgUp:
        row_ -= height_;
        first_ = std::max(first_ - height_, 0);
        break;
      case key::kPgDn:
        row_ += height_;
        first_ = std::clamp(first_ + height_, 0, std::max(last - height_ + 1, 0));
        if (!edit) row_ = first_;
        break;
      case key::kCtrlPgUp:
      case key::kCtrlHome:
        row_ = 0;
        col_ = 0;
        break;
      case key::kCtrlPgDn:
        row_ = last;
        col_ = 0;
        if (!edit) first_ = std::max(last - height_ + 1, 0);
        break;
      case key::kCtrlLeft:
        if (edit) WordLeft();
        break;
      case key::kIns: con_.settings().insert = !con_.settings().insert; break;
      default:
        if (!edit) break;
        switch (k) {
          // kCtrlB shares its code with kCtrlRight, so Ctrl-Right reformats the paragraph.
          case key::kEnter: SplitLine(); break;
          case key::kBackspace:
            Backspace();
            Tidy();
            break;
          case key::kDel:
            Delete();
            Tidy();
            break;
          case key::kCtrlY: DeleteLine(); break;
          case key::kCtrlT:
            DeleteWordRight();
            Tidy();
            break;
          case key::kCtrlB: Reformat(); break;
          // Inserts blanks up to the next tab stop: column 5 with width 4 adds three blanks, each
          // through Insert so wrapping applies.
          case key::kTab: {
            const int tab = std::max(options_.tab_width, 1);
            const int n = tab - col_ % tab;
            for (int j = 0; j < n; ++j) Insert(' ');
            break;
          }
          default:
            // Any other code outside 32..255, such as function keys or clicks, does nothing.
            if (k >= 32 && k <= 255) Insert(char(k));
            break;
        }
        break;
    }
  }
}

}  // namespace

// Returns the edited text, or the original bytes after Esc or when nothing changed.
std::string MemoEdit(Console& con, std::string_view text, int top, int left, int bottom, int right,
                     MemoOptions options) {
  Editor editor(con, text, top, left, bottom, right, options);
  return editor.Run(text);
}

// Draws once, with no key read and no Follow, so the view starts at the first line and first
// column.
void MemoDraw(Console& con, std::string_view text, int top, int left, int bottom, int right, MemoOptions options) {
  Editor editor(con, text, top, left, bottom, right, options);
  editor.Draw();
}

// Each paragraph's lines are joined and wrapped again at width. Empty text gives no lines. A final
// empty line left by a trailing break is dropped once other lines exist: "ab\r\n" gives {"ab"},
// while "\r\n" gives {""}.
std::vector<std::string> MemoLines(std::string_view text, int line_length, int tab_width) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  const int width = std::max(line_length, 1);
  const std::vector<Line> lines = Parse(text, tab_width);
  std::string paragraph;
  for (size_t i = 0; i < lines.size(); ++i) {
    paragraph += lines[i].text;
    if (lines[i].soft && i + 1 < lines.size()) continue;
    if (i + 1 == lines.size() && paragraph.empty() && !out.empty()) break;  // text ending in a break
    for (std::string& part : WrapParagraph(paragraph, width)) out.push_back(std::move(part));
    paragraph.clear();
  }
  return out;
}

}  // namespace veldor::console
