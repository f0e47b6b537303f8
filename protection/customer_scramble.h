#pragma once
// Which customer fields are stored scrambled, under which pad, and the
// field-by-field scrambling of one customer record. Pure functions over field
// values: the record routines of the application and the data-set builder
// share them, so the two can never disagree on a stored byte.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace veldor {

// Length of the fixed pad over the first characters of name and town.
inline constexpr int kFixedPadLength = 5;
// Length of the per-record pad; scrambled characters past it stay in clear.
inline constexpr int kRecordPadLength = 30;
// Range of the pad characters (codes 1..31).
inline constexpr int kPadRange = 31;

// How one customer field is stored.
enum class PadKind : uint8_t {
  kFixedThenRecord,  // positions 1-5 under the fixed pad, from 6 the per-record pad
  kRecord,           // the per-record pad from position 1
};

// One scrambled field of the customer table.
struct ScrambledField {
  std::string_view name;  // field name, upper case
  PadKind pad;
};

// The scrambled fields of the customer table: CLINOM and CLIVILLE with the
// fixed pad first, the twelve others under the per-record pad.
std::span<const ScrambledField> CustomerScrambledFields();

// The scrambled field named `name` (case-insensitive), or nullptr when the
// field is stored in clear.
const ScrambledField* FindScrambledField(std::string_view name);

// The two pads of one record under one key.
struct CustomerPads {
  std::string fixed;   // RANDOM(key, 5, 31)
  std::string record;  // RANDOM(RecordSeed(key, recno), 30, 31)
};

// The pads of record `recno` (from 1) under `key`. A negative key gives pads
// of code 0, which leave every text unchanged.
CustomerPads MakeCustomerPads(double key, int64_t recno);

// The stored form of `value` for field `f`, same length. Under
// kFixedThenRecord the per-record pad starts again at its first character
// on position 6 of the field.
std::string ScrambleCustomerField(const ScrambledField& f, std::string_view value, const CustomerPads& pads);
// The clear form of a stored value; the inverse of ScrambleCustomerField.
std::string UnscrambleCustomerField(const ScrambledField& f, std::string_view value, const CustomerPads& pads);

// A field value handed to the record functions by name.
struct NamedText {
  std::string_view name;
  std::string value;  // full field width, trailing blanks included
};

// Scrambles, in place, every value whose name is a scrambled field; other
// values are left as they are. The caller checks and sets CLISCRAMBL.
void ScrambleCustomerFields(std::span<NamedText> fields, double key, int64_t recno);
// The mirror of ScrambleCustomerFields.
void UnscrambleCustomerFields(std::span<NamedText> fields, double key, int64_t recno);

}  // namespace veldor
