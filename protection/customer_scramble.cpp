/*
 * Applies the key pads to customer field values, choosing the pad layout by field name.
 * MakeCustomerPads builds the fixed pad from the key alone and the record pad from RecordSeed of
 * key and record number. Apply either puts the whole value under the record pad, or puts the first
 * five characters under the fixed pad and starts the record pad again on the rest. The span
 * functions build the pads once per record and rewrite only the values whose names
 * FindScrambledField knows.
 */
#include "protection/customer_scramble.h"

#include <array>
#include <cctype>

#include "protection/keys.h"

namespace veldor {
namespace {

constexpr auto kFixed = PadKind::kFixedThenRecord;
constexpr auto kRec = PadKind::kRecord;

// FindScrambledField scans this list in order.
constexpr std::array kFields = {
    ScrambledField{"CLINOM", kFixed},   ScrambledField{"CLIVILLE", kFixed}, ScrambledField{"CLIRUE", kRec},
    ScrambledField{"CLIADS", kRec},     ScrambledField{"CLISIRET", kRec},   ScrambledField{"CLICONTACT", kRec},
    ScrambledField{"CLICONTAC2", kRec}, ScrambledField{"CLIPHONE", kRec},   ScrambledField{"CLIPHONED", kRec},
    ScrambledField{"CLIPHONEV", kRec},  ScrambledField{"CLIFAX", kRec},     ScrambledField{"CLIBNCPT", kRec},
    ScrambledField{"CNTRL", kRec},      ScrambledField{"CLIEMAIL", kRec},
};

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string Apply(const ScrambledField& f, std::string_view value, const CustomerPads& pads, bool scramble) {
  // Both shift functions share one signature, so a single pointer picks the direction.
  auto shift = scramble ? SCRAMBLE : UNSCRAMBLE;
  if (f.pad == PadKind::kRecord) return shift(value, pads.record);
  // For a 2-character value head is 2 and the record pad gets an empty tail. For 40 characters, 5
  // go under the fixed pad, the record pad restarts at character 6, and characters 36-40 stay in
  // clear past its 30.
  const size_t head = std::min(value.size(), size_t(kFixedPadLength));
  return shift(value.substr(0, head), pads.fixed) + shift(value.substr(head), pads.record);
}

void ApplyAll(std::span<NamedText> fields, double key, int64_t recno, bool scramble) {
  // Computed once for the whole record, not per field.
  const CustomerPads pads = MakeCustomerPads(key, recno);
  for (NamedText& t : fields)
    if (const ScrambledField* f = FindScrambledField(t.name)) t.value = Apply(*f, t.value, pads, scramble);
}

}  // namespace

std::span<const ScrambledField> CustomerScrambledFields() { return kFields; }

const ScrambledField* FindScrambledField(std::string_view name) {
  for (const ScrambledField& f : kFields)
    if (SameName(f.name, name)) return &f;
  return nullptr;
}

CustomerPads MakeCustomerPads(double key, int64_t recno) {
  return {RANDOM(key, kFixedPadLength, kPadRange), RANDOM(RecordSeed(key, recno), kRecordPadLength, kPadRange)};
}

std::string ScrambleCustomerField(const ScrambledField& f, std::string_view value, const CustomerPads& pads) {
  return Apply(f, value, pads, true);
}

std::string UnscrambleCustomerField(const ScrambledField& f, std::string_view value, const CustomerPads& pads) {
  return Apply(f, value, pads, false);
}

void ScrambleCustomerFields(std::span<NamedText> fields, double key, int64_t recno) {
  ApplyAll(fields, key, recno, true);
}

void UnscrambleCustomerFields(std::span<NamedText> fields, double key, int64_t recno) {
  ApplyAll(fields, key, recno, false);
}

}  // namespace veldor
