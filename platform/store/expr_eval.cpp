// The evaluator of compiled expressions: operators, comparisons, arithmetic.
//
// A filter runs once per record over whole tables, so this is the hot path:
// nodes are walked by a switch, values move rather than copy, functions are
// bound at compile time, and nothing but the values themselves is allocated.

#include <cmath>
#include <limits>

#include "platform/store/expr.h"
#include "platform/store/expr_tree.h"

namespace veldor::store {
namespace expr_detail {
namespace {

const char* TypeWord(ValueType t) {
  switch (t) {
    case ValueType::kCharacter: return "character";
    case ValueType::kNumeric: return "numeric";
    case ValueType::kDate: return "date";
    case ValueType::kLogical: return "logical";
    case ValueType::kNil: break;
  }
  return "nil";
}

// The day count stays within years 1..9999, the range of a D field.
constexpr int64_t kMinDays = -719162;  // 0001-01-01 from 1970-01-01
constexpr int64_t kMaxDays = 2932896;  // 9999-12-31 from 1970-01-01

bool IsWhole(double v) { return std::isfinite(v) && v == std::trunc(v); }

// A number result with the decimals it is shown with.
Value Num(double v, int decimals) {
  if (!std::isfinite(v)) v = 0;  // overflow shows as 0 rather than as garbage
  if (v == 0) v = 0;             // no negative zero
  return Value::Num(v, decimals);
}

}  // namespace

int64_t ClampToInt(double v, int64_t lo, int64_t hi) {
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(lo)) return lo;
  if (v >= static_cast<double>(hi)) return hi;
  return static_cast<int64_t>(v);
}

double RoundHalfAway(double v, int decimals) {
  if (!std::isfinite(v)) return 0;
  const double scale = std::pow(10.0, decimals);
  const double scaled = v * scale;
  if (!std::isfinite(scaled) || std::abs(scaled) >= 9e15) return v;  // already beyond double's digits
  // The nudge of a few units in the last place turns 267.49999999999997
  // (2.675 * 100) into 267.5 before rounding, as decimal arithmetic would.
  const double r = std::round(scaled * (1 + 4 * std::numeric_limits<double>::epsilon()));
  return r / scale + 0.0;
}

int CompareStrings(std::string_view left, std::string_view right, bool exact) {
  if (exact) {
    while (!left.empty() && left.back() == ' ') left.remove_suffix(1);
    while (!right.empty() && right.back() == ' ') right.remove_suffix(1);
  }
  const size_t n = std::min(left.size(), right.size());
  for (size_t i = 0; i < n; ++i) {
    const auto a = static_cast<unsigned char>(left[i]);
    const auto b = static_cast<unsigned char>(right[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  if (left.size() == right.size()) return 0;
  if (left.size() > right.size()) return exact ? 1 : 0;
  return -1;
}

void Evaluator::Fail(const Node& n, const std::string& what) const { throw ExprError(program_.text, n.pos, what); }

void Evaluator::Mismatch(const Node& n, ValueType l, ValueType r) const {
  Fail(n, std::string("type mismatch: ") + TypeWord(l) + " and " + TypeWord(r));
}

Value Evaluator::Eval(const Node& n) {
  switch (n.op) {
    case Op::kLiteral: return n.literal;
    case Op::kField: return env_.GetField(n.field);
    case Op::kVariable: {
      std::optional<Value> v = env_.GetVariable(n.name);
      if (!v) Fail(n, "variable " + n.name + " does not exist");
      return std::move(*v);
    }
    case Op::kBuiltin: {
      // Every built-in takes at most three arguments.
      Value args[3];
      const size_t count = n.kids.size();
      for (size_t i = 0; i < count; ++i) {
        args[i] = Eval(n.kids[i]);
        const char want = n.builtin->arg_types[i];
        if (want != '*' && TypeLetter(args[i].type()) != want)
          Fail(n.kids[i], n.name + ": argument " + std::to_string(i + 1) + " is " + TypeWord(args[i].type()));
      }
      return n.builtin->fn(std::span<Value>(args, count), *this, n);
    }
    case Op::kUser: return CallUser(n);
    case Op::kIif: {
      const Value cond = Eval(n.kids[0]);
      if (!cond.is_bool()) Fail(n.kids[0], "IIF: the condition is " + std::string(TypeWord(cond.type())));
      return Eval(n.kids[cond.logical() ? 1 : 2]);
    }
    case Op::kNeg: {
      Value v = Eval(n.kids[0]);
      if (!v.is_num()) Fail(n, std::string("numeric operand expected, not ") + TypeWord(v.type()));
      return Num(-v.num(), v.decimals());
    }
    case Op::kNot: {
      const Value v = Eval(n.kids[0]);
      if (!v.is_bool()) Fail(n, std::string(".NOT. needs a logical operand, not ") + TypeWord(v.type()));
      return Value::Bool(!v.logical());
    }
    case Op::kAnd:
    case Op::kOr: {
      const bool is_and = n.op == Op::kAnd;
      const Value l = Eval(n.kids[0]);
      if (!l.is_bool()) Fail(n, std::string("logical operand expected, not ") + TypeWord(l.type()));
      if (l.logical() != is_and) return Value::Bool(!is_and);  // decided by the left side
      const Value r = Eval(n.kids[1]);
      if (!r.is_bool()) Fail(n, std::string("logical operand expected, not ") + TypeWord(r.type()));
      return Value::Bool(r.logical());
    }
    case Op::kLazyCompare: return LazyCompare(n);
    default: return Binary(n);
  }
}

Value Evaluator::CallUser(const Node& n) {
  // A filter calls its functions once per record: their few arguments stay
  // on the stack.
  constexpr size_t kOnStack = 4;
  const size_t count = n.kids.size();
  if (count <= kOnStack) {
    Value args[kOnStack];
    for (size_t i = 0; i < count; ++i) args[i] = Eval(n.kids[i]);
    return (*n.user)(std::span<const Value>(args, count), ExprCall{env_, program_.home_area});
  }
  std::vector<Value> args;
  args.reserve(count);
  for (const Node& k : n.kids) args.push_back(Eval(k));
  return (*n.user)(std::span<const Value>(args), ExprCall{env_, program_.home_area});
}

namespace {

// The outcome of comparison op from the sign c of left against right.
Value Decide(Op op, int c) {
  switch (op) {
    case Op::kEq:
    case Op::kExactEq: return Value::Bool(c == 0);
    case Op::kNe: return Value::Bool(c != 0);
    case Op::kLt: return Value::Bool(c < 0);
    case Op::kLe: return Value::Bool(c <= 0);
    case Op::kGt: return Value::Bool(c > 0);
    default: return Value::Bool(c >= 0);
  }
}

// The characters of a string in order.
class TextCursor {
 public:
  explicit TextCursor(std::string_view s) : s_(s) {}
  size_t size() const { return s_.size(); }
  bool more() const { return i_ < s_.size(); }
  unsigned char Next() { return static_cast<unsigned char>(s_[i_++]); }

 private:
  std::string_view s_;
  size_t i_ = 0;
};

// The characters of a lazy call's result in order, worked out as they are
// read: the generated text itself, or the text combined with it.
class LazyCursor {
 public:
  LazyCursor(const ExprLazyForm& generate, ExprStreamState& state, size_t key_length, const ExprLazyForm* combine,
             std::string_view text)
      : generate_(generate),
        state_(state),
        key_length_(key_length),
        combine_(combine),
        text_(text),
        size_(combine ? text.size() : key_length) {}
  size_t size() const { return size_; }
  bool more() const { return i_ < size_; }
  unsigned char Next() {
    const size_t i = i_++;
    if (combine_ == nullptr) return generate_.next(state_);
    const auto c = static_cast<unsigned char>(text_[i]);
    return i < key_length_ ? combine_->combine(c, generate_.next(state_)) : c;
  }

 private:
  const ExprLazyForm& generate_;
  ExprStreamState& state_;
  size_t key_length_;
  const ExprLazyForm* combine_;
  std::string_view text_;
  size_t size_;
  size_t i_ = 0;
};

// Whether every character still to come is a blank; reads them.
template <class Cursor>
bool BlankRest(Cursor& c) {
  while (c.more())
    if (c.Next() != ' ') return false;
  return true;
}

// CompareStrings over two cursors, reading only as far as the outcome
// needs: up to the first differing character, and past it only to see
// whether the rest is blanks when the EXACT rule ignores trailing blanks.
template <class Left, class Right>
int CompareCursors(Left& l, Right& r, bool exact) {
  const size_t ls = l.size(), rs = r.size();
  const size_t n = std::min(ls, rs);
  for (size_t i = 0; i < n; ++i) {
    const unsigned char a = l.Next(), b = r.Next();
    if (a == b) continue;
    if (exact) {
      // A side blank from here on ends before this place once trimmed.
      if (a == ' ' && BlankRest(l)) return -1;
      if (b == ' ' && BlankRest(r)) return 1;
    }
    return a < b ? -1 : 1;
  }
  if (ls == rs) return 0;
  if (ls > rs) return !exact || BlankRest(l) ? 0 : 1;
  return exact && BlankRest(r) ? 0 : -1;
}

}  // namespace

bool IsComparison(Op op) {
  switch (op) {
    case Op::kEq:
    case Op::kExactEq:
    case Op::kNe:
    case Op::kLt:
    case Op::kLe:
    case Op::kGt:
    case Op::kGe: return true;
    default: return false;
  }
}

Value Evaluator::Compare(const Node& n, Op op, const Value& l, const Value& r) {
  const ValueType lt = l.type();
  if (lt != r.type()) Mismatch(n, lt, r.type());
  int c = 0;
  switch (lt) {
    case ValueType::kCharacter:
      if (op == Op::kExactEq) {
        c = l.str() == r.str() ? 0 : 1;
      } else {
        c = CompareStrings(l.str(), r.str(), env_.Exact());
      }
      break;
    case ValueType::kNumeric: c = l.num() < r.num() ? -1 : (l.num() > r.num() ? 1 : 0); break;
    case ValueType::kDate: c = l.date() < r.date() ? -1 : (l.date() > r.date() ? 1 : 0); break;
    case ValueType::kLogical: c = int(l.logical()) - int(r.logical()); break;
    case ValueType::kNil: break;  // nil equals nil
  }
  return Decide(op, c);
}

// Evaluates the operands in the order of the text, as the plain comparison
// does, then compares against the lazy side a character at a time. Operands
// the lazy forms do not take (a number where a string belongs, arguments
// the generator leaves to the plain call) go the plain way.
Value Evaluator::LazyCompare(const Node& n) {
  const Node& plain = n.kids[n.lazy_left ? 1 : 0];
  const Node& lazy = n.kids[n.lazy_left ? 0 : 1];
  const ExprLazyForm* combine = n.combine.combine != nullptr ? &n.combine : nullptr;
  const Node& gen = combine ? lazy.kids[1] : lazy;
  Value other;
  if (!n.lazy_left) other = Eval(plain);
  // The text of a combination: a literal is read where it stands.
  Value text_value;
  const Value* text = nullptr;
  if (combine) {
    const Node& t = lazy.kids[0];
    if (t.op == Op::kLiteral) {
      text = &t.literal;
    } else {
      text_value = Eval(t);
      text = &text_value;
    }
  }
  constexpr size_t kOnStack = 4;
  Value stack_args[kOnStack];
  std::vector<Value> heap_args;
  const size_t count = gen.kids.size();
  Value* args = stack_args;
  if (count > kOnStack) {
    heap_args.resize(count);
    args = heap_args.data();
  }
  for (size_t i = 0; i < count; ++i) args[i] = Eval(gen.kids[i]);
  if (n.lazy_left) other = Eval(plain);

  const ExprCall call{env_, program_.home_area};
  const std::span<const Value> gen_args(args, count);
  ExprStreamState state;
  size_t key_length = 0;
  if (other.is_str() && (text == nullptr || text->is_str()) && n.generate.start(gen_args, call, state, key_length)) {
    TextCursor plain_side(other.str());
    LazyCursor lazy_side(n.generate, state, key_length, combine, text ? std::string_view(text->str()) : "");
    if (n.cmp == Op::kExactEq && plain_side.size() != lazy_side.size()) return Value::Bool(false);
    const bool exact = n.cmp != Op::kExactEq && env_.Exact();
    const int c =
        n.lazy_left ? CompareCursors(lazy_side, plain_side, exact) : CompareCursors(plain_side, lazy_side, exact);
    return Decide(n.cmp, c);
  }
  Value result = (*gen.user)(gen_args, call);
  if (combine) {
    const Value pair[2] = {*text, std::move(result)};
    result = (*lazy.user)(std::span<const Value>(pair, 2), call);
  }
  return n.lazy_left ? Compare(n, n.cmp, result, other) : Compare(n, n.cmp, other, result);
}

Value Evaluator::Binary(const Node& n) {
  Value l = Eval(n.kids[0]);
  Value r = Eval(n.kids[1]);
  const ValueType lt = l.type();
  const ValueType rt = r.type();
  auto mismatch = [&]() { Mismatch(n, lt, rt); };
  // The day count of a date result stays within the years of a D field.
  auto add_days = [&](Date d, double days) {
    const Date out = d + ClampToInt(days, kMinDays - kMaxDays, kMaxDays - kMinDays);
    if (!out.empty() && (out.days() < kMinDays || out.days() > kMaxDays)) Fail(n, "date out of range");
    return Value::Dat(out);
  };

  switch (n.op) {
    case Op::kEq:
    case Op::kExactEq:
    case Op::kNe:
    case Op::kLt:
    case Op::kLe:
    case Op::kGt:
    case Op::kGe: return Compare(n, n.op, l, r);
    case Op::kContains:
      if (!l.is_str() || !r.is_str()) mismatch();
      return Value::Bool(r.str().find(l.str()) != std::string::npos);
    case Op::kAdd:
      if (l.is_str() && r.is_str()) {
        if (l.str().size() + r.str().size() > kMaxString) Fail(n, "string too long");
        l.str() += r.str();
        return l;
      }
      if (l.is_num() && r.is_num()) return Num(l.num() + r.num(), std::max(l.decimals(), r.decimals()));
      if (l.is_date() && r.is_num()) return add_days(l.date(), r.num());
      if (l.is_num() && r.is_date()) return add_days(r.date(), l.num());
      Mismatch(n, lt, rt);
    case Op::kSub:
      if (l.is_str() && r.is_str()) {
        // The left side's trailing blanks move to the end of the result.
        if (l.str().size() + r.str().size() > kMaxString) Fail(n, "string too long");
        std::string& s = l.str();
        const size_t kept = s.find_last_not_of(' ') + 1;  // npos + 1 == 0
        const size_t blanks = s.size() - kept;
        s.resize(kept);
        s += r.str();
        s.append(blanks, ' ');
        return l;
      }
      if (l.is_num() && r.is_num()) return Num(l.num() - r.num(), std::max(l.decimals(), r.decimals()));
      if (l.is_date() && r.is_num()) return add_days(l.date(), -r.num());
      if (l.is_date() && r.is_date()) return Value::Num(static_cast<double>(l.date() - r.date()), 0);
      Mismatch(n, lt, rt);
    default: break;
  }

  if (!l.is_num() || !r.is_num()) mismatch();
  const double a = l.num();
  const double b = r.num();
  const int dl = l.decimals();
  const int dr = r.decimals();
  switch (n.op) {
    case Op::kMul: return Num(a * b, std::min(dl + dr, 15));
    case Op::kDiv: {
      // Division by zero yields 0: the tables hold many zero quantities.
      if (b == 0) return Num(0, std::max(dl, dr));
      const double q = a / b;
      return Num(q, std::max({dl, dr, IsWhole(q) ? 0 : 2}));
    }
    case Op::kMod:
      if (b == 0) return Num(0, std::max(dl, dr));
      return Num(std::fmod(a, b), std::max(dl, dr));
    default: {  // kPow
      const double p = std::pow(a, b);
      return Num(p, std::max(dl, IsWhole(p) ? 0 : 2));
    }
  }
}

namespace {

void CollectFields(const Node& n, std::vector<FieldRef>& out) {
  if (n.op == Op::kField) out.push_back(n.field);
  for (const Node& k : n.kids) CollectFields(k, out);
}

}  // namespace
}  // namespace expr_detail

std::vector<FieldRef> Expr::Fields() const {
  std::vector<FieldRef> out;
  if (program_) expr_detail::CollectFields(program_->root, out);
  return out;
}

Value Expr::Eval(ExprEnv& env) const {
  expr_detail::Evaluator ev(*program_, env);
  return ev.Eval(program_->root);
}

bool Expr::EvalBool(ExprEnv& env) const {
  const Value v = Eval(env);
  return v.is_bool() && v.logical();
}

}  // namespace veldor::store
