#pragma once
// A value of the dBASE world: character, numeric, date, logical, or nil.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "platform/common/date.h"

namespace veldor {

enum class ValueType : uint8_t { kNil, kCharacter, kNumeric, kDate, kLogical };

// The one-letter type code of the dBASE world: "C", "N", "D", "L", "U" (nil).
char TypeLetter(ValueType t);

// A number as the tables hold it: an IEEE double and the count of decimals it
// is shown with (taken from the field it came from, or from the arithmetic).
struct Number {
  double value = 0;
  int decimals = 0;
  bool operator==(const Number&) const = default;
};

// A value held by a field, a variable or an expression result. Character
// values are code page 850 bytes.
class Value {
 public:
  Value() = default;  // nil
  static Value Str(std::string s) { return Value(Storage(std::in_place_index<1>, std::move(s))); }
  static Value Num(double v, int decimals = 0) { return Value(Storage(std::in_place_index<2>, Number{v, decimals})); }
  static Value Dat(Date d) { return Value(Storage(std::in_place_index<3>, d)); }
  static Value Bool(bool b) { return Value(Storage(std::in_place_index<4>, b)); }

  ValueType type() const { return static_cast<ValueType>(v_.index()); }
  bool is_nil() const { return v_.index() == 0; }
  bool is_str() const { return v_.index() == 1; }
  // Nil, or a character value of blanks only: an entry left empty.
  bool blank() const;
  bool is_num() const { return v_.index() == 2; }
  bool is_date() const { return v_.index() == 3; }
  bool is_bool() const { return v_.index() == 4; }

  // Accessors require the matching type (checked: a wrong type throws
  // std::bad_variant_access, which callers treat as a programming error).
  const std::string& str() const { return std::get<1>(v_); }
  std::string& str() { return std::get<1>(v_); }
  double num() const { return std::get<2>(v_).value; }
  int decimals() const { return std::get<2>(v_).decimals; }
  Date date() const { return std::get<3>(v_); }
  bool logical() const { return std::get<4>(v_); }

  bool operator==(const Value&) const = default;

 private:
  using Storage = std::variant<std::monostate, std::string, Number, Date, bool>;
  explicit Value(Storage v) : v_(std::move(v)) {}
  Storage v_;
};

}  // namespace veldor
