/*
 * Holds the blank test (nil, or a string that IsBlank accepts) and the one-letter type codes,
 * where nil and any unlisted type give 'U'.
 */
#include "platform/common/value.h"

#include "platform/common/blanks.h"

namespace veldor {

bool Value::blank() const { return is_nil() || (is_str() && IsBlank(str())); }

char TypeLetter(ValueType t) {
  switch (t) {
    case ValueType::kCharacter: return 'C';
    case ValueType::kNumeric: return 'N';
    case ValueType::kDate: return 'D';
    case ValueType::kLogical: return 'L';
    case ValueType::kNil: break;
  }
  return 'U';
}

}  // namespace veldor
