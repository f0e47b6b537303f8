#pragma once
// The compiled form of an expression, shared by the parser and the evaluator.
// Not for use outside the expr_* files.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/value.h"
#include "platform/store/expr_env.h"

namespace veldor::store::expr_detail {

// Longest string an expression may build: the classic 64 KB string limit,
// which also keeps a hostile SPACE(1E9) from exhausting memory.
inline constexpr size_t kMaxString = 65535;

enum class Op : uint8_t {
  kLiteral,   // literal
  kField,     // field
  kVariable,  // name
  kBuiltin,   // builtin(kids...)
  kUser,      // user(kids...)
  kIif,       // kids[0] ? kids[1] : kids[2], only the chosen branch evaluated
  kNeg,       // -kids[0]
  kNot,       // .NOT. kids[0]
  kAnd,       // short-circuit
  kOr,        // short-circuit
  kAdd,
  kSub,
  kMul,
  kDiv,
  kMod,
  kPow,
  kEq,       // =   (EXACT rule)
  kExactEq,  // ==  (whole strings, blanks significant)
  kNe,       // <> # !=
  kLt,
  kLe,
  kGt,
  kGe,
  kContains,  // $   left is a substring of right
  // The comparison `cmp` of kids[0] with kids[1], one of which (the lazy
  // side) is a call with a lazy form: a generated text, or a combination
  // whose key is a generated text. Its characters are worked out only up to
  // the one that decides; the result is that of the plain comparison.
  kLazyCompare,
};

struct Node;
class Evaluator;

// A built-in function. Arguments arrive evaluated and type-checked against
// the descriptor, and may be moved from (UPPER reuses its argument's buffer).
using BuiltinFn = Value (*)(std::span<Value> args, Evaluator& ev, const Node& call);

// Describes one built-in function for the parser and the evaluator.
struct Builtin {
  std::string_view name;  // upper case
  int min_args;
  int max_args;
  const char* arg_types;  // one letter per argument: C N D L, or * for any
  ValueType result;       // kNil when it depends on the arguments
  BuiltinFn fn;           // nullptr for IIF, which is its own node
  bool pure = true;       // depends on its arguments alone: folded when they are constant
};

// The built-in whose name is `name` (case-insensitive), or whose name begins
// with `name` when it has four letters or more and no other built-in shares
// that beginning (the classic four-letter abbreviation); nullptr otherwise.
const Builtin* FindBuiltin(std::string_view name);

// One node of the tree. Children are held by value: a tree is built once and
// never changed, so the nodes of a branch sit together in memory.
struct Node {
  Op op = Op::kLiteral;
  int pos = 1;                         // 1-based position of the node in the text
  ValueType type = ValueType::kNil;    // type when known at compile time, else kNil
  Value literal;                       // kLiteral
  FieldRef field;                      // kField
  std::string name;                    // kVariable, kBuiltin, kUser: name as written
  const Builtin* builtin = nullptr;    // kBuiltin
  const ExprFunction* user = nullptr;  // kUser; owned by the environment
  std::vector<Node> kids;              // operands and arguments, in order
  // kLazyCompare: the comparison, which kid is the lazy side, and copies of
  // the lazy forms of its calls (combine.combine null when the lazy side is
  // the generated text itself, else the combination whose kids[1] generates).
  Op cmp = Op::kEq;
  bool lazy_left = false;
  ExprLazyForm generate;
  ExprLazyForm combine;
};

// A compiled expression.
struct Program {
  std::string text;   // source text
  int home_area = 0;  // area of bare field names, RECNO() and DELETED()
  Node root;
};

// Evaluates nodes of one program against one environment.
class Evaluator {
 public:
  Evaluator(const Program& program, ExprEnv& env) : program_(program), env_(env) {}

  Value Eval(const Node& n);
  // Throws the ExprError of the program's text at the node's position.
  [[noreturn]] void Fail(const Node& n, const std::string& what) const;
  // Fails with the type mismatch of operand types l and r.
  [[noreturn]] void Mismatch(const Node& n, ValueType l, ValueType r) const;

  ExprEnv& env() { return env_; }
  int home_area() const { return program_.home_area; }
  bool exact() { return env_.Exact(); }

 private:
  Value Binary(const Node& n);
  Value CallUser(const Node& n);
  // The comparison n.op (or `op`) of two evaluated operands.
  Value Compare(const Node& n, Op op, const Value& l, const Value& r);
  Value LazyCompare(const Node& n);

  const Program& program_;
  ExprEnv& env_;
};

// Compares two strings by the rule of `=` and the ordering operators:
// negative, zero or positive. With exact, trailing blanks of both sides are
// ignored and the strings compare byte by byte (unsigned), a shorter string
// before a longer one it begins. Without exact, a left string that begins with
// the right one compares equal (so an empty right string always does).
int CompareStrings(std::string_view left, std::string_view right, bool exact);

// Whether a comparison operator (= == <> < <= > >=).
bool IsComparison(Op op);

// Rounds half away from zero to `decimals` places, guarding against the
// binary representation (2.675 is stored as 2.67499...).
double RoundHalfAway(double v, int decimals);

// `v` as an integer in [lo, hi]: truncated, clamped, NaN gives 0. Every
// conversion of an expression number to an integer goes through here, so that
// no value can reach an undefined conversion.
int64_t ClampToInt(double v, int64_t lo, int64_t hi);

}  // namespace veldor::store::expr_detail
