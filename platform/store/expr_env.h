#pragma once
// What a compiled expression needs from the world around it.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "platform/common/value.h"

namespace veldor::store {

// A field bound at compile time: work area number and field position.
struct FieldRef {
  int area = 0;   // work area number, 1..250
  int field = 0;  // field position in its table, from 0
};

class ExprEnv;

// What a registered function knows of the evaluation calling it: the
// environment, and the home area whose record RECNO() reports.
struct ExprCall {
  ExprEnv& env;
  int home_area;
};

// A function the application registers for expressions (SCRAMBLE, RANDOM...).
// It receives the evaluated arguments and returns the result. A full scan
// tests its records on several threads at once, each with an environment of
// its own, so a function depends on nothing but its arguments and `call`.
using ExprFunction = std::function<Value(std::span<const Value> args, const ExprCall& call)>;

// The environment an expression is compiled and evaluated against. The
// Workspace implements it; tests may implement it over plain data.
//
// Field names without an alias are looked up in the "home" area given at
// compile time (the area whose filter, key or condition it is). Variables are
// looked up by name at every evaluation, never spliced into expression text.
class ExprEnv {
 public:
  virtual ~ExprEnv() = default;

  // Compile time. Alias empty = the home area. Names are case-insensitive.
  virtual std::optional<FieldRef> FindField(int home_area, std::string_view alias, std::string_view name) = 0;
  // nullptr when no function of that name was registered.
  virtual const ExprFunction* FindFunction(std::string_view name) = 0;

  // Evaluation time.
  virtual Value GetField(FieldRef ref) = 0;
  virtual int64_t RecNo(int area) = 0;
  virtual bool Deleted(int area) = 0;
  // nullopt when no variable of that name exists.
  virtual std::optional<Value> GetVariable(std::string_view name) = 0;
  // The EXACT setting: on = "=" compares whole strings (trailing blanks
  // ignored); off = the left string only has to begin with the right one.
  virtual bool Exact() = 0;
  virtual Date Today() = 0;
};

}  // namespace veldor::store
