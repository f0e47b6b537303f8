/*
 * Turns a Value into the fixed-width bytes of an index key, and picks a new index's width and
 * decimals from one sample value. EncodeKey dispatches by type and sends numbers through
 * EncodeNumber, so that byte order follows numeric order.
 */
#include "platform/store/ntx_key.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace veldor::store {

NtxKeySpec KeySpecOf(const Value& v, int numeric_width) {
  switch (v.type()) {
    case ValueType::kCharacter: return {std::clamp(static_cast<int>(v.str().size()), 1, kNtxMaxKeySize), 0};
    case ValueType::kDate: return {8, 0};
    case ValueType::kLogical: return {1, 0};
    case ValueType::kNumeric: {
      int width = numeric_width > 0 ? numeric_width : kNtxDefaultNumericWidth;
      const int dec = std::clamp(v.decimals(), 0, 15);
      // When no width is known, the decimals add their digits and the point: 2 decimals give 10 +
      // 3 = 13.
      if (numeric_width <= 0 && dec > 0) width += dec + 1;
      return {std::clamp(width, 1, kNtxMaxKeySize), dec};
    }
    case ValueType::kNil: break;
  }
  return {0, 0};
}

namespace {

std::string EncodeNumber(double x, int key_size, int decimals) {
  // Leaves at least 2 characters, for a leading digit and the point.
  decimals = std::clamp(decimals, 0, std::max(0, key_size - 2));
  // Infinities become ±1e300, which then clamp to the widest magnitude; NaN fails x < 0, so it
  // goes to the positive side.
  if (!std::isfinite(x)) x = x < 0 ? -1e300 : 1e300;
  // Round first so that a negative value that rounds to zero is plain zero.
  const double scale = std::pow(10.0, decimals);
  double rounded = std::round(std::fabs(x) * scale) / scale;
  const bool negative = x < 0 && rounded != 0;
  char buf[400];
  int len = std::snprintf(buf, sizeof buf, "%0*.*f", key_size, decimals, rounded);
  std::string out;
  if (len < 0 || len > key_size) {
    // Too wide: the widest magnitude the key can hold keeps the order.
    out.assign(static_cast<size_t>(key_size), '9');
    // With size 6 and 2 decimals, the clamp gives "999.99".
    if (decimals > 0 && key_size > decimals) out[static_cast<size_t>(key_size - decimals - 1)] = '.';
  } else {
    out.assign(buf, static_cast<size_t>(len));
  }
  if (negative) {
    for (char& c : out)
      if (c >= '0' && c <= '9') c = static_cast<char>(0x5C - c);
  }
  return out;
}

}  // namespace

std::string EncodeKey(const Value& v, int key_size, int decimals) {
  const auto size = static_cast<size_t>(std::max(key_size, 0));
  std::string out;
  switch (v.type()) {
    case ValueType::kCharacter: out = v.str().substr(0, size); break;
    case ValueType::kDate: out = v.date().Dtos(); break;
    case ValueType::kLogical: out.assign(1, v.logical() ? 'T' : 'F'); break;
    case ValueType::kNumeric: return EncodeNumber(v.num(), key_size, decimals);
    case ValueType::kNil: break;
  }
  out.resize(size, ' ');
  return out;
}

}  // namespace veldor::store
