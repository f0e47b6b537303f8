#pragma once
// What a compiled expression needs from the world around it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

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

// Room for the state of one character generator between two characters. A
// generator keeps there one value of a type of its own, small, trivially
// copyable and destructible, placed by Emplace and reached by As.
class ExprStreamState {
 public:
  template <class T>
  void Emplace(const T& v) {
    Check<T>();
    ::new (static_cast<void*>(bytes_)) T(v);
  }
  template <class T>
  T& As() {
    Check<T>();
    return *std::launder(reinterpret_cast<T*>(bytes_));
  }

 private:
  template <class T>
  static constexpr void Check() {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    static_assert(sizeof(T) <= kSize && alignof(T) <= alignof(std::max_align_t));
  }
  static constexpr size_t kSize = 48;
  alignas(std::max_align_t) std::byte bytes_[kSize];
};

// The lazy form of a registered function with a character result, declared
// when it is registered. A comparison of a string with a call of such a
// function stops at the first character that decides it, and the characters
// after that one are never worked out: a filter comparing a field with a
// text scrambled under a per-record pad then generates a character or two of
// most pads instead of all of them. The lazy form must give exactly the
// characters the function returns; a function has one of the two forms.
struct ExprLazyForm {
  // A generated text. `start` takes the evaluated arguments, sets `length`,
  // the length of the whole result, and readies `state`; `next` then gives
  // the characters of the result from the first on, each once. `start`
  // returns false for arguments it leaves to the plain call.
  bool (*start)(std::span<const Value> args, const ExprCall& call, ExprStreamState& state, size_t& length) = nullptr;
  unsigned char (*next)(ExprStreamState& state) = nullptr;
  // A combination of a text (the first argument, a string) with a key (the
  // second, a call of a generated text): the result is as long as the text;
  // character i is combine(text[i], key[i]) while the key has characters,
  // text[i] after.
  unsigned char (*combine)(unsigned char text, unsigned char key) = nullptr;
};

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
  // The lazy form registered with the function of that name; nullptr when
  // it has none.
  virtual const ExprLazyForm* FindLazyForm(std::string_view /*name*/) { return nullptr; }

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
