/*
 * Holds the text of one input field while it is edited: one byte per template position, and a
 * cursor that rests only on editable positions. The constructor writes the value through its
 * picture into buf_ beside a mask_ of template characters, and copies buf_ into start_ for Undo.
 * Each key method then changes buf_ and pos_ through Editable and Accepts. fresh_ lets the first
 * typed character clear the field, and full_ marks a cursor left on the last position. ToValue
 * turns buf_ back into a value of the original type.
 */
#include "platform/console/field_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>

namespace veldor::console {
namespace {

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool IsSign(uint8_t c) { return c == '-' || c == '+'; }

}  // namespace

FieldBuffer::FieldBuffer(const Value& value, std::string_view picture, int width)
    : type_(value.is_nil() ? ValueType::kCharacter : value.type()),
      original_(value),
      picture_(Picture::Parse(picture)) {
  switch (type_) {
    case ValueType::kNil:
    case ValueType::kCharacter: {
      const std::string s = value.is_str() ? value.str() : std::string();
      if (picture_.mask.empty()) {
        // Without a template, a text gets one 'X' per character, widened to width when that is
        // larger: "AB" with width 5 gives "XXXXX".
        mask_.assign(std::max<size_t>(s.size(), size_t(std::max(width, 0))), 'X');
      } else {
        mask_ = picture_.mask;
      }
      buf_.resize(mask_.size());
      for (size_t i = 0; i < mask_.size(); ++i) {
        // Template literals are copied as they stand. Value characters are taken by buffer index,
        // not by a count of editable positions, so "0102" through "99-99" gives "01-2 ".
        if (!IsMaskChar(mask_[i])) {
          buf_[i] = mask_[i];
          continue;
        }
        uint8_t c = i < s.size() ? uint8_t(s[i]) : ' ';
        if (picture_.upper || mask_[i] == '!') c = UpperCp850(c);
        buf_[i] = char(c);
      }
      break;
    }
    case ValueType::kNumeric: {
      mask_ = picture_.mask.empty() ? NumberMask(width, value.decimals()) : picture_.mask;
      const size_t point = mask_.find('.');
      if (point != std::string::npos)
        decimals_ =
            int(std::count_if(mask_.begin() + point + 1, mask_.end(), [](char c) { return c == '9' || c == '#'; }));
      buf_ = Transform(value, std::string(picture_.blank_zero ? "@Z " : "") + mask_);
      break;
    }
    case ValueType::kDate:
      mask_ = "99/99/99";
      buf_ = value.date().Dmy();
      break;
    case ValueType::kLogical:
      mask_.assign(1, picture_.mask.find_first_of("Yy") != std::string::npos ? 'Y' : 'L');
      buf_ = Transform(value, mask_);
      break;
  }
  start_ = buf_;
  pos_ = std::max(FirstEditable(), 0);
}

bool FieldBuffer::Editable(int i) const {
  if (i < 0 || i >= int(mask_.size())) return false;
  const char m = mask_[i];
  // Numbers and dates take typing only at '9' and '#', so points, commas and slashes never move.
  if (type_ == ValueType::kNumeric || type_ == ValueType::kDate) return m == '9' || m == '#';
  return IsMaskChar(m);
}

int FieldBuffer::FirstEditable() const { return NextEditable(-1); }

int FieldBuffer::NextEditable(int i) const {
  for (int j = i + 1; j < int(mask_.size()); ++j)
    if (Editable(j)) return j;
  return -1;
}

int FieldBuffer::PrevEditable(int i) const {
  for (int j = std::min(i, int(mask_.size())) - 1; j >= 0; --j)
    if (Editable(j)) return j;
  return -1;
}

int FieldBuffer::RunEnd(int i) const {
  while (Editable(i + 1)) ++i;
  return i;
}

// *stored gets the byte to keep: upper-cased for logicals, and under the upper function or '!'.
// Text template characters not listed here, such as 'X', accept any byte.
bool FieldBuffer::Accepts(int i, uint8_t ch, uint8_t* stored) const {
  const char m = mask_[i];
  uint8_t c = ch;
  bool ok = false;
  switch (type_) {
    case ValueType::kNumeric: ok = IsDigit(c) || IsSign(c) || (m == '#' && c == ' '); break;
    case ValueType::kDate: ok = IsDigit(c) || c == ' '; break;
    case ValueType::kLogical:
      c = UpperCp850(c);
      ok = m == 'Y' ? (c == 'Y' || c == 'N') : (c == 'Y' || c == 'N' || c == 'T' || c == 'F');
      break;
    default:
      switch (m) {
        case '9': ok = IsDigit(c); break;
        case '#': ok = IsDigit(c) || IsSign(c) || c == ' '; break;
        case 'A':
        case 'a': ok = IsLetterCp850(c); break;
        case 'N':
        case 'n': ok = IsLetterCp850(c) || IsDigit(c); break;
        case 'L':
        case 'l':
          c = UpperCp850(c);
          ok = c == 'Y' || c == 'N' || c == 'T' || c == 'F';
          break;
        case 'Y':
        case 'y':
          c = UpperCp850(c);
          ok = c == 'Y' || c == 'N';
          break;
        default: ok = true; break;
      }
      if (picture_.upper || m == '!') c = UpperCp850(c);
      break;
  }
  *stored = c;
  return ok;
}

void FieldBuffer::Clear() {
  for (int i = 0; i < int(buf_.size()); ++i)
    if (Editable(i)) buf_[i] = ' ';
  pos_ = std::max(FirstEditable(), 0);
  changed_ = true;
}

// Right-aligns the characters typed before the point in its editable positions and moves the
// cursor to the first decimal: under "9999.99", "7   .  " becomes "   7.  ".
void FieldBuffer::Point() {
  const int point = int(mask_.find('.'));
  std::string digits;
  for (int i = 0; i < point; ++i)
    if (Editable(i) && buf_[i] != ' ') digits += buf_[i];
  int k = int(digits.size()) - 1;
  for (int i = point - 1; i >= 0; --i) {
    if (Editable(i)) buf_[i] = k >= 0 ? digits[k--] : ' ';
  }
  const int next = NextEditable(point);
  if (next >= 0) pos_ = next;
  changed_ = true;
}

FieldBuffer::Typed FieldBuffer::Type(uint8_t ch, bool insert) {
  // A field without editable positions, or one whose last position was typed, takes nothing more
  // until a move or Backspace clears full_.
  if (FirstEditable() < 0 || full_) return Typed::kPastEnd;
  if (fresh_) {
    // Only the first key after the buffer was made clears it: any character a number may start
    // with, or, under "K", any character except in a logical.
    const bool number_start = type_ == ValueType::kNumeric && (IsDigit(ch) || IsSign(ch) || ch == '.' || ch == ' ');
    if (number_start || (picture_.clear_first && type_ != ValueType::kLogical)) Clear();
  }
  fresh_ = false;
  if (type_ == ValueType::kNumeric && ch == '.') {
    if (mask_.find('.') == std::string::npos) return Typed::kRefused;
    Point();
    return Typed::kAccepted;
  }
  uint8_t stored = ch;
  if (!Accepts(pos_, ch, &stored)) return Typed::kRefused;
  if (insert) {
    const int end = RunEnd(pos_);
    if (end != pos_) {
      if (buf_[end] != ' ') return Typed::kRefused;  // would push a character out
      for (int i = end; i > pos_; --i) buf_[i] = buf_[i - 1];
    }
  }
  buf_[pos_] = char(stored);
  changed_ = true;
  const int next = NextEditable(pos_);
  // On the last position the cursor stays put and full_ is set, so Backspace then deletes this
  // very character.
  if (next < 0) {
    full_ = true;
    return Typed::kFilled;
  }
  pos_ = next;
  return Typed::kAccepted;
}

void FieldBuffer::Left() {
  // Every move ends fresh_ and full_, so a digit typed after a move overwrites instead of clearing
  // the number.
  fresh_ = full_ = false;
  const int p = PrevEditable(pos_);
  if (p >= 0) pos_ = p;
}

void FieldBuffer::Right() {
  fresh_ = full_ = false;
  const int n = NextEditable(pos_);
  if (n >= 0) pos_ = n;
}

void FieldBuffer::Home() {
  fresh_ = full_ = false;
  pos_ = std::max(FirstEditable(), 0);
}

// Puts the cursor after the last non-blank character: "ABC  " lands on position 3, while "ABC" has
// no position after C and lands on C itself.
void FieldBuffer::End() {
  fresh_ = full_ = false;
  int last = -1;
  for (int i = 0; i < int(buf_.size()); ++i)
    if (Editable(i) && buf_[i] != ' ') last = i;
  if (last < 0) {
    pos_ = std::max(FirstEditable(), 0);
    return;
  }
  const int n = NextEditable(last);
  pos_ = n >= 0 ? n : last;
}

// Steps back over blanks, then back to the start of the word: from position 6 of "one two" it
// lands on 4, and a second time on 0.
void FieldBuffer::WordLeft() {
  fresh_ = full_ = false;
  int p = PrevEditable(pos_);
  while (p >= 0 && buf_[p] == ' ') p = PrevEditable(p);
  while (p >= 0) {
    const int q = PrevEditable(p);
    if (q < 0 || buf_[q] == ' ') break;
    p = q;
  }
  if (p >= 0) pos_ = p;
}

void FieldBuffer::WordRight() {
  fresh_ = full_ = false;
  int p = pos_;
  while (p >= 0 && buf_[p] != ' ') p = NextEditable(p);
  while (p >= 0 && buf_[p] == ' ') p = NextEditable(p);
  if (p >= 0) pos_ = p;
}

void FieldBuffer::Delete() {
  fresh_ = false;
  if (!Editable(pos_)) return;
  const int end = RunEnd(pos_);
  for (int i = pos_; i < end; ++i) buf_[i] = buf_[i + 1];
  buf_[end] = ' ';
  changed_ = true;
}

void FieldBuffer::Backspace() {
  fresh_ = false;
  if (full_) {  // the cursor stands on the last character typed: that one goes
    full_ = false;
    Delete();
    return;
  }
  const int p = PrevEditable(pos_);
  if (p < 0) return;
  pos_ = p;
  Delete();
}

// Deletes at the cursor until a blank comes under it, then deletes blanks unless only blanks
// remain in the run. Each loop is capped at the run's length: "HELLO WORLD" becomes "WORLD      ".
void FieldBuffer::DeleteWordRight() {
  fresh_ = full_ = false;
  if (!Editable(pos_)) return;
  const int run = RunEnd(pos_) - pos_ + 1;
  int guard = run;
  while (guard-- > 0 && buf_[pos_] != ' ') Delete();
  guard = run;
  auto rest_blank = [&] {
    for (int i = pos_; i <= RunEnd(pos_); ++i)
      if (buf_[i] != ' ') return false;
    return true;
  };
  while (guard-- > 0 && buf_[pos_] == ' ' && !rest_blank()) Delete();
}

void FieldBuffer::ClearToEnd() {
  fresh_ = full_ = false;
  for (int i = pos_; i < int(buf_.size()); ++i)
    if (Editable(i)) buf_[i] = ' ';
  changed_ = true;
}

// fresh_ is set false, so typing after Undo overwrites the restored text instead of clearing it.
void FieldBuffer::Undo() {
  buf_ = start_;
  pos_ = std::max(FirstEditable(), 0);
  fresh_ = full_ = false;
  changed_ = false;
}

bool FieldBuffer::Acceptable() const {
  if (type_ != ValueType::kDate) return true;
  // A date of only blanks and slashes is accepted as the empty date. Otherwise Date::FromDmy must
  // give a non-empty date, which "31/02/23" does not.
  if (buf_.find_first_not_of(" /") == std::string::npos) return true;
  return !Date::FromDmy(buf_).empty();
}

namespace {

// The number typed in a buffer: its digits, point and sign; nothing on
// overflow (the asterisks were never typed over).
std::optional<double> TypedNumber(const std::string& buf, const std::string& mask,
                                  const std::function<bool(int)>& editable) {
  // Reads only editable positions and the template's point. A '-' anywhere makes the number
  // negative, '+' is dropped, and no digits give 0. Asterisks, which Transform shows on overflow,
  // give no number.
  std::string t;
  bool negative = false;
  for (int i = 0; i < int(buf.size()); ++i) {
    const char c = buf[i];
    if (!editable(i) && mask[i] != '.') continue;
    if (c == '*') return std::nullopt;
    if (c == '-') negative = true;
    if (IsDigit(uint8_t(c)) || c == '.') t += c;
  }
  const double v = t.empty() ? 0 : std::strtod(t.c_str(), nullptr);
  return negative ? -v : v;
}

}  // namespace

Value FieldBuffer::ToValue() const {
  if (type_ == ValueType::kNumeric) {
    const std::optional<double> v = TypedNumber(buf_, mask_, [this](int i) { return Editable(i); });
    return v ? Value::Num(*v, decimals_) : original_;
  }
  if (type_ == ValueType::kDate) {
    const bool blank = buf_.find_first_not_of(" /") == std::string::npos;
    return Value::Dat(blank ? Date() : Date::FromDmy(buf_));
  }
  if (type_ == ValueType::kLogical) return Value::Bool(!buf_.empty() && (buf_[0] == 'Y' || buf_[0] == 'T'));
  std::string out = buf_;
  if (original_.is_str()) {
    const std::string& before = original_.str();
    // Characters of the original past the template are kept: "ABCDEF" edited through "XX" as "yz"
    // gives "yzCDEF".
    if (before.size() > out.size()) out.append(before, out.size(), std::string::npos);
  }
  return Value::Str(std::move(out));
}

// Slides the scroll window just far enough to keep the cursor inside it, then clamps it to the
// buffer; window_ is mutable so that the const Shown can move it. With "@S3" over "dupont" and the
// cursor on 5, the window starts at 3.
int FieldBuffer::WindowStart() const {
  const int w = picture_.scroll;
  const int n = int(buf_.size());
  if (w <= 0 || w >= n) return 0;
  if (pos_ < window_) window_ = pos_;
  if (pos_ >= window_ + w) window_ = pos_ - w + 1;
  window_ = std::clamp(window_, 0, n - w);
  return window_;
}

std::string FieldBuffer::Shown() const {
  const int w = picture_.scroll;
  if (w <= 0 || w >= int(buf_.size())) return buf_;
  return buf_.substr(WindowStart(), w);
}

}  // namespace veldor::console
