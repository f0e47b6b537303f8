#pragma once
// A compiled dBASE expression: index keys, filters, conditions, relations.

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/value.h"
#include "platform/store/expr_env.h"

namespace veldor::store {

// An expression that cannot be compiled, or that fails while it is evaluated
// (a type mismatch, an unknown variable). The message names the expression
// text and the 1-based position of the fault, for example
//   expression "CLINOM = " : operand expected at position 10
class ExprError : public std::runtime_error {
 public:
  ExprError(std::string_view text, int position, const std::string& what);
  int position() const { return position_; }  // 1-based; text length + 1 = at the end

 private:
  int position_;
};

namespace expr_detail {
struct Program;  // the compiled tree (expr_tree.h)
}

// A dBASE expression compiled once into a tree and evaluated per record.
//
// Fields are bound when the expression is compiled: a bare name is a field of
// the home area when that area has one of that name, `alias->name` a field of
// the aliased area; `M->name` and `MEMVAR->name` always name a variable. Any
// other name is a variable, looked up by name at every evaluation. Functions
// are the built-in ones, then those the application registered in the
// environment; both are bound at compile time.
//
// Copies share one immutable tree, so an Expr is cheap to copy and may be
// evaluated by several owners; it holds no state between evaluations.
class Expr {
 public:
  Expr() = default;  // the empty expression; Eval must not be called on it

  // Compiles text against env. home_area is the area whose fields bare names
  // refer to, and whose record RECNO() and DELETED() report.
  // Throws ExprError for a syntax error, an unknown function or aliased field,
  // a wrong argument count, or a type error visible without data.
  static Expr Compile(std::string_view text, ExprEnv& env, int home_area);

  // The value for the current records of env.
  // Requires !empty(). Throws ExprError on a type error found only at run
  // time, or on a variable that does not exist.
  Value Eval(ExprEnv& env) const;

  // The logical result; false when the result is not logical.
  // Throws like Eval.
  bool EvalBool(ExprEnv& env) const;

  // Every field the expression reads, in the order of the text (repeats
  // included); none for the empty expression.
  std::vector<FieldRef> Fields() const;

  bool empty() const { return program_ == nullptr; }
  // The source text; empty for the empty expression.
  const std::string& text() const;

 private:
  std::shared_ptr<const expr_detail::Program> program_;
};

}  // namespace veldor::store
