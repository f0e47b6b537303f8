// The built-in functions of the expression language.
//
// Each follows the tolerant habits of the classic dBASE functions: positions
// and lengths out of range give a shorter or empty result, never an error.
// UPPER and LOWER change only the letters a-z, as the classic functions do,
// so that index keys built by other tools over accented names stay the same.

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/store/expr.h"
#include "platform/store/expr_tree.h"

namespace veldor::store::expr_detail {
namespace {

using Args = std::span<Value>;

// Only the space character is stripped, never tabs. For the right side, find_last_not_of gives
// npos on an all-blank string, and npos + 1 wraps to 0, so the whole string is erased. For the
// left side, npos is clamped to size, which erases everything. Example: "  ab " with both sides
// set first becomes "  ab" and then "ab".
std::string Trimmed(std::string s, bool left, bool right) {
  if (right) s.erase(s.find_last_not_of(' ') + 1);
  if (left) s.erase(0, std::min(s.find_first_not_of(' '), s.size()));
  return s;
}

// The length argument of SPACE, REPLICATE and friends, checked against the
// longest string an expression may build.
size_t Length(double n, size_t unit, Evaluator& ev, const Node& call) {
  // A count above the limit is clamped to one past kMaxString rather than down to a legal length,
  // so it still fails the check below. A negative count becomes 0, which gives an empty string.
  const int64_t count = ClampToInt(n, 0, static_cast<int64_t>(kMaxString) + 1);
  // count * unit is the byte length of the result, so REPLICATE("ab", 3) checks 3 * 2 = 6 against
  // kMaxString; the error is reported against the call node under the function's name.
  if (static_cast<uint64_t>(count) * unit > kMaxString) ev.Fail(call, call.name + ": string too long");
  return static_cast<size_t>(count);
}

// n right-aligned in width characters with dec decimals, rounded half away
// from zero; width asterisks when it does not fit.
std::string FormatNumber(double n, int64_t width, int64_t dec) {
  // A width of zero or less gives the empty string, not asterisks.
  if (width <= 0) return {};
  dec = std::clamp<int64_t>(dec, 0, 15);
  // Rounding is done here, before printing, so the printed digits follow RoundHalfAway and not the
  // rounding of %f.
  const double v = RoundHalfAway(n, static_cast<int>(dec));
  char buf[512];  // %f of the largest double with 15 decimals needs about 330
  // A zero result, negative zero included, is printed as 0.0, so "-0.00" never appears.
  const int len = std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(dec), v == 0 ? 0.0 : v);
  // Example: 123.456 with width 5 and 2 decimals prints "123.46", which is 6 characters, so the
  // result is "*****". The same number with width 8 gives "  123.46".
  if (len < 0 || len > width) return std::string(static_cast<size_t>(width), '*');
  return std::string(static_cast<size_t>(width - len), ' ') + std::string(buf, static_cast<size_t>(len));
}

// STR and STRZERO: (number [, width [, decimals]]). Without a width, 10; with
// a width but no decimals, none.
std::string StrOf(Args a) {
  // The width is clamped to 0..255; a width of 0 yields the empty string through FormatNumber.
  const int64_t width = a.size() > 1 ? ClampToInt(a[1].num(), 0, 255) : 10;
  // With only the number given, its own decimals are kept. So STR(1.5) is "1.5" padded on the left
  // to 10 characters, while STR(1.5, 4) rounds to "   2".
  const int64_t dec = a.size() > 2 ? ClampToInt(a[2].num(), 0, 15) : (a.size() > 1 ? 0 : a[0].decimals());
  return FormatNumber(a[0].num(), width, dec);
}

// A negative start counts from the end: for "hello", start -2 gives 5 - 2 + 1 = 4, which yields
// "lo". A start at or below -size becomes 1, a start of 0 is treated as 1, and a start past the
// end gives "". The length is cut to what remains, so SUBSTR("hello", 2, 10) gives len min(5, 4) =
// 4, which is "ello".
Value FnSubstr(Args a, Evaluator&, const Node&) {
  const std::string& s = a[0].str();
  const auto size = static_cast<int64_t>(s.size());
  int64_t start = ClampToInt(a[1].num(), -size - 1, size + 1);
  if (start < 0) start = std::max<int64_t>(size + start + 1, 1);  // counted from the end
  if (start == 0) start = 1;
  if (start > size) return Value::Str({});
  int64_t len = a.size() > 2 ? ClampToInt(a[2].num(), 0, size) : size;
  len = std::min(len, size - start + 1);
  return Value::Str(s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(len)));
}

Value FnLeft(Args a, Evaluator&, const Node&) {
  // n is clamped to the string length, so LEFT("abc", 10) is "abc" and a negative n gives "".
  const int64_t n = ClampToInt(a[1].num(), 0, static_cast<int64_t>(a[0].str().size()));
  // The argument string is cut in place and moved out as the result, so no copy is made.
  a[0].str().resize(static_cast<size_t>(n));
  return std::move(a[0]);
}

Value FnRight(Args a, Evaluator&, const Node&) {
  const std::string& s = a[0].str();
  // Because n never exceeds the size, the substr start stays in range: RIGHT("abc", 2) starts at 1
  // and gives "bc".
  const int64_t n = ClampToInt(a[1].num(), 0, static_cast<int64_t>(s.size()));
  return Value::Str(s.substr(s.size() - static_cast<size_t>(n)));
}

Value FnDtos(Args a, Evaluator&, const Node&) { return Value::Str(a[0].date().Dtos()); }
Value FnDtoc(Args a, Evaluator&, const Node&) { return Value::Str(a[0].date().Dmy()); }
Value FnCtod(Args a, Evaluator&, const Node&) { return Value::Dat(Date::FromDmy(a[0].str())); }

// Leading blanks, a sign, digits, a point and digits; whatever follows is
// ignored and text without digits is 0. The decimals are those written.
Value FnVal(Args a, Evaluator&, const Node&) {
  // Trace for "  -12.50xyz": start is 2, the sign is skipped, the digits "12" are read, then
  // ".50", so decimals is 2. text is "12.50", the sign is applied afterwards, and the result is
  // -12.5 with 2 decimals.
  const std::string& s = a[0].str();
  size_t i = s.find_first_not_of(' ');
  // An empty or all-blank string gives 0 with no decimals.
  if (i == std::string::npos) return Value::Num(0, 0);
  const size_t start = i;
  if (s[i] == '-' || s[i] == '+') ++i;
  const size_t digits = i;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  int decimals = 0;
  if (i < s.size() && s[i] == '.') {
    const size_t frac = ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    // Decimals are capped at 15, the same bound FormatNumber uses.
    decimals = static_cast<int>(std::min<size_t>(i - frac, 15));
  }
  // text starts after the sign, so from_chars never sees one; the sign is applied from s[start]
  // below.
  std::string text = s.substr(digits, i - digits);
  // A lone sign, a lone point or text like "abc" leaves no digits and gives 0, keeping any
  // decimals counted.
  if (text.empty() || text == ".") return Value::Num(0, decimals);
  double v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);  // digits only: cannot fail but by range
  if (s[start] == '-') v = -v;
  // A parsed "-0" gives +0 rather than negative zero.
  return Value::Num(v == 0 ? 0.0 : v, decimals);
}

Value FnStr(Args a, Evaluator&, const Node&) { return Value::Str(StrOf(a)); }

Value FnStrzero(Args a, Evaluator&, const Node&) {
  // Example STRZERO(-5, 4): StrOf gives "  -5". Blanking the minus gives "   5", the blanks become
  // zeros to give "0005", and the minus is put in front to give "-005".
  std::string s = StrOf(a);
  // An overflow string of asterisks is returned unchanged, not zero-filled.
  if (!s.empty() && s.front() == '*') return Value::Str(std::move(s));
  const size_t minus = s.find('-');
  if (minus != std::string::npos) s[minus] = ' ';
  for (char& c : s)
    if (c == ' ') c = '0';
  if (minus != std::string::npos) s.front() = '-';
  return Value::Str(std::move(s));
}

// RTRIM and TRIM both map to FnTrim in the table; each of these three moves the argument string
// into Trimmed instead of copying it.
Value FnTrim(Args a, Evaluator&, const Node&) { return Value::Str(Trimmed(std::move(a[0].str()), false, true)); }
Value FnLtrim(Args a, Evaluator&, const Node&) { return Value::Str(Trimmed(std::move(a[0].str()), true, false)); }
Value FnAlltrim(Args a, Evaluator&, const Node&) { return Value::Str(Trimmed(std::move(a[0].str()), true, true)); }

Value FnUpper(Args a, Evaluator&, const Node&) {
  // The letters are changed in the argument itself, which is then moved out as the result.
  for (char& c : a[0].str())
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return std::move(a[0]);
}

Value FnLower(Args a, Evaluator&, const Node&) {
  for (char& c : a[0].str())
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return std::move(a[0]);
}

Value FnSpace(Args a, Evaluator& ev, const Node& call) {
  // The unit is 1, so only the count itself is checked against kMaxString; SPACE(-3) gives "".
  return Value::Str(std::string(Length(a[0].num(), 1, ev, call), ' '));
}

Value FnReplicate(Args a, Evaluator& ev, const Node& call) {
  const std::string& s = a[0].str();
  // An empty s skips the length check, so REPLICATE("", n) is "" for any n. Otherwise the total
  // s.size() * n is checked before reserve allocates.
  const size_t n = s.empty() ? 0 : Length(a[1].num(), s.size(), ev, call);
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return Value::Str(std::move(out));
}

Value FnEmpty(Args a, Evaluator&, const Node&) {
  const Value& v = a[0];
  switch (v.type()) {
    // A string of only blanks, tabs, CRs and LFs counts as empty, and so does "".
    case ValueType::kCharacter: return Value::Bool(v.str().find_first_not_of(" \t\r\n") == std::string::npos);
    case ValueType::kNumeric: return Value::Bool(v.num() == 0);
    case ValueType::kDate: return Value::Bool(v.date().empty());
    case ValueType::kLogical: return Value::Bool(!v.logical());
    case ValueType::kNil: break;
  }
  // A nil value falls through to here and counts as empty.
  return Value::Bool(true);
}

// The length is in bytes.
Value FnLen(Args a, Evaluator&, const Node&) { return Value::Num(static_cast<double>(a[0].str().size()), 0); }

Value FnAt(Args a, Evaluator&, const Node&) {
  const std::string& needle = a[0].str();
  // An empty needle gives 0, not the 1 that std::string::find would imply.
  if (needle.empty()) return Value::Num(0, 0);
  const size_t at = a[1].str().find(needle);
  // The position is 1-based, with 0 meaning not found: AT("lo", "hello") finds index 3 and returns
  // 4.
  return Value::Num(at == std::string::npos ? 0 : static_cast<double>(at + 1), 0);
}

// DATE, DELETED and RECNO read the environment rather than their arguments, and they carry the
// trailing false in the table that the other entries leave defaulted.
Value FnDate(Args, Evaluator& ev, const Node&) { return Value::Dat(ev.env().Today()); }
Value FnYear(Args a, Evaluator&, const Node&) { return Value::Num(a[0].date().year(), 0); }
Value FnMonth(Args a, Evaluator&, const Node&) { return Value::Num(a[0].date().month(), 0); }
Value FnDay(Args a, Evaluator&, const Node&) { return Value::Num(a[0].date().day(), 0); }

// 1 = Sunday ... 7 = Saturday; 0 for the empty date.
Value FnDow(Args a, Evaluator&, const Node&) {
  const Date d = a[0].date();
  // weekday() + 1 shifts to the 1-based numbering given above; the empty date is tested first so
  // it gives 0.
  return Value::Num(d.empty() ? 0 : d.weekday() + 1, 0);
}

Value FnRecno(Args, Evaluator& ev, const Node&) {
  // The record number is that of the evaluator's home work area.
  return Value::Num(static_cast<double>(ev.env().RecNo(ev.home_area())), 0);
}
Value FnDeleted(Args, Evaluator& ev, const Node&) { return Value::Bool(ev.env().Deleted(ev.home_area())); }

Value FnInt(Args a, Evaluator&, const Node&) {
  const double v = a[0].num();
  // Truncation goes toward zero, so INT(-2.7) is -2. NaN and infinities give 0. Adding 0.0 turns
  // the -0 from trunc(-0.5) into +0.
  return Value::Num(std::isfinite(v) ? std::trunc(v) + 0.0 : 0.0, 0);
}

// The absolute value keeps the decimals of its argument.
Value FnAbs(Args a, Evaluator&, const Node&) { return Value::Num(std::abs(a[0].num()), a[0].decimals()); }

Value FnRound(Args a, Evaluator&, const Node&) {
  // A non-negative dec rounds to that many decimals. A negative dec rounds to tens, hundreds and
  // so on: ROUND(1250, -2) scales to 12.5, rounds to 13 and gives 1300 with 0 decimals.
  const int dec = static_cast<int>(ClampToInt(a[1].num(), -15, 15));
  if (dec >= 0) return Value::Num(RoundHalfAway(a[0].num(), dec), dec);
  const double scale = std::pow(10.0, -dec);
  return Value::Num(RoundHalfAway(a[0].num() / scale, 0) * scale, 0);
}

// Only two numbers or two dates may be compared; any other pair goes to Mismatch. Ties go to the
// left operand, so its value, including its decimals, is the one returned.
Value MaxMin(Args a, Evaluator& ev, const Node& call, bool max) {
  const Value& l = a[0];
  const Value& r = a[1];
  bool left_wins;
  if (l.is_num() && r.is_num()) {
    left_wins = max ? l.num() >= r.num() : l.num() <= r.num();
  } else if (l.is_date() && r.is_date()) {
    left_wins = max ? l.date() >= r.date() : l.date() <= r.date();
  } else {
    ev.Mismatch(call, l.type(), r.type());
  }
  // The winning argument is moved out with its own type, which is why MAX and MIN list kNil as
  // their result in the table.
  return std::move(a[left_wins ? 0 : 1]);
}

Value FnMax(Args a, Evaluator& ev, const Node& call) { return MaxMin(a, ev, call, true); }
Value FnMin(Args a, Evaluator& ev, const Node& call) { return MaxMin(a, ev, call, false); }

Value FnChr(Args a, Evaluator&, const Node&) {
  const int64_t n = ClampToInt(a[0].num(), INT32_MIN, INT32_MAX);
  // The double modulo maps negative numbers into 0..255: CHR(-1) gives (-1 + 256) % 256 = 255, and
  // CHR(300) gives 44.
  return Value::Str(std::string(1, static_cast<char>(((n % 256) + 256) % 256)));
}

Value FnAsc(Args a, Evaluator&, const Node&) {
  const std::string& s = a[0].str();
  // The first byte is read as unsigned, so the result is 0..255; an empty string gives 0.
  return Value::Num(s.empty() ? 0 : static_cast<unsigned char>(s[0]), 0);
}

// Turns ascending order into descending: each byte c of a string becomes
// (256 - c) mod 256, a number is negated, a date becomes the negated day
// number (the empty date, 0, then sorts after every real date), a logical is
// inverted.
Value FnDescend(Args a, Evaluator&, const Node&) {
  Value& v = a[0];
  switch (v.type()) {
    case ValueType::kCharacter:
      // A byte of 0 stays 0, and every other byte c becomes 256 - c, so the bytes sort in reverse.
      // The string is changed in place and moved out.
      for (char& c : v.str()) c = static_cast<char>((256 - static_cast<unsigned char>(c)) % 256);
      return std::move(v);
    // 0 stays +0 rather than becoming negative zero, and the decimals are kept.
    case ValueType::kNumeric: return Value::Num(v.num() == 0 ? 0.0 : -v.num(), v.decimals());
    case ValueType::kDate: {
      const Date d = v.date();
      // Days since 1970 shifted so that year 1 is day 1: every real date is positive.
      constexpr int64_t kShift = 719163;
      return Value::Num(d.empty() ? 0.0 : -static_cast<double>(d.days() + kShift), 0);
    }
    case ValueType::kLogical: return Value::Bool(!v.logical());
    case ValueType::kNil: break;
  }
  // A nil value is returned unchanged.
  return std::move(v);
}

// Sorted by name; IIF has no function because it is evaluated lazily.
constexpr std::array kBuiltins = {
    Builtin{"ABS", 1, 1, "N", ValueType::kNumeric, FnAbs},
    Builtin{"ALLTRIM", 1, 1, "C", ValueType::kCharacter, FnAlltrim},
    Builtin{"ASC", 1, 1, "C", ValueType::kNumeric, FnAsc},
    Builtin{"AT", 2, 2, "CC", ValueType::kNumeric, FnAt},
    Builtin{"CHR", 1, 1, "N", ValueType::kCharacter, FnChr},
    Builtin{"CTOD", 1, 1, "C", ValueType::kDate, FnCtod},
    Builtin{"DATE", 0, 0, "", ValueType::kDate, FnDate, false},
    Builtin{"DAY", 1, 1, "D", ValueType::kNumeric, FnDay},
    Builtin{"DELETED", 0, 0, "", ValueType::kLogical, FnDeleted, false},
    Builtin{"DESCEND", 1, 1, "*", ValueType::kNil, FnDescend},
    Builtin{"DOW", 1, 1, "D", ValueType::kNumeric, FnDow},
    Builtin{"DTOC", 1, 1, "D", ValueType::kCharacter, FnDtoc},
    Builtin{"DTOS", 1, 1, "D", ValueType::kCharacter, FnDtos},
    Builtin{"EMPTY", 1, 1, "*", ValueType::kLogical, FnEmpty},
    Builtin{"IF", 3, 3, "L**", ValueType::kNil, nullptr},
    Builtin{"IIF", 3, 3, "L**", ValueType::kNil, nullptr},
    Builtin{"INT", 1, 1, "N", ValueType::kNumeric, FnInt},
    Builtin{"LEFT", 2, 2, "CN", ValueType::kCharacter, FnLeft},
    Builtin{"LEN", 1, 1, "C", ValueType::kNumeric, FnLen},
    Builtin{"LOWER", 1, 1, "C", ValueType::kCharacter, FnLower},
    Builtin{"LTRIM", 1, 1, "C", ValueType::kCharacter, FnLtrim},
    Builtin{"MAX", 2, 2, "**", ValueType::kNil, FnMax},
    Builtin{"MIN", 2, 2, "**", ValueType::kNil, FnMin},
    Builtin{"MONTH", 1, 1, "D", ValueType::kNumeric, FnMonth},
    Builtin{"RECNO", 0, 0, "", ValueType::kNumeric, FnRecno, false},
    Builtin{"REPLICATE", 2, 2, "CN", ValueType::kCharacter, FnReplicate},
    Builtin{"RIGHT", 2, 2, "CN", ValueType::kCharacter, FnRight},
    Builtin{"ROUND", 2, 2, "NN", ValueType::kNumeric, FnRound},
    Builtin{"RTRIM", 1, 1, "C", ValueType::kCharacter, FnTrim},
    Builtin{"SPACE", 1, 1, "N", ValueType::kCharacter, FnSpace},
    Builtin{"STR", 1, 3, "NNN", ValueType::kCharacter, FnStr},
    Builtin{"STRZERO", 1, 3, "NNN", ValueType::kCharacter, FnStrzero},
    Builtin{"SUBSTR", 2, 3, "CNN", ValueType::kCharacter, FnSubstr},
    Builtin{"TRIM", 1, 1, "C", ValueType::kCharacter, FnTrim},
    Builtin{"UPPER", 1, 1, "C", ValueType::kCharacter, FnUpper},
    Builtin{"VAL", 1, 1, "C", ValueType::kNumeric, FnVal},
    Builtin{"YEAR", 1, 1, "D", ValueType::kNumeric, FnYear},
};

// The first len characters of name are compared, uppercased, with upper. The caller makes sure
// both are at least len long.
bool EqualsUpper(std::string_view name, std::string_view upper, size_t len) {
  for (size_t i = 0; i < len; ++i)
    if (std::toupper(static_cast<unsigned char>(name[i])) != upper[i]) return false;
  return true;
}

}  // namespace

// An exact match, ignoring case, is tried first. Otherwise a name of four or more characters
// matches a longer built-in it is a prefix of, such as SUBS for SUBSTR. Both passes scan the whole
// table, so its sorted order is not relied on here.
const Builtin* FindBuiltin(std::string_view name) {
  for (const Builtin& b : kBuiltins)
    if (b.name.size() == name.size() && EqualsUpper(name, b.name, name.size())) return &b;
  // Names shorter than four characters match only exactly, so "ST" picks no function.
  if (name.size() < 4) return nullptr;
  const Builtin* found = nullptr;
  for (const Builtin& b : kBuiltins) {
    if (b.name.size() > name.size() && EqualsUpper(name, b.name, name.size())) {
      // A prefix shared by two built-ins matches neither, and the caller treats it as unknown.
      if (found) return nullptr;  // ambiguous
      found = &b;
    }
  }
  return found;
}

}  // namespace veldor::store::expr_detail
