#include "platform/common/value.h"

namespace veldor {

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
