#pragma once
// The byte form of an index key: how a Value becomes the fixed-width key
// stored in an NTX file and compared byte by byte.

#include <string>

#include "platform/common/value.h"

namespace veldor::store {

// Width and decimals of the keys of a new index, taken from one evaluated key.
struct NtxKeySpec {
  int size = 0;      // key width in bytes, 1..kNtxMaxKeySize
  int decimals = 0;  // digits after the point of a numeric key, else 0
};

inline constexpr int kNtxMaxKeySize = 250;
// Width of a numeric key whose width is not known from a field: the width
// STR() gives a number by default.
inline constexpr int kNtxDefaultNumericWidth = 10;

// The key spec of the keys the value stands for. Character: its length
// (at least 1, at most kNtxMaxKeySize); date: 8; logical: 1; numeric:
// numeric_width (or the default) with the value's decimals. Nil gives size 0,
// which callers must refuse.
NtxKeySpec KeySpecOf(const Value& v, int numeric_width = 0);

// Encodes v into exactly key_size bytes:
//  - character: the code page 850 bytes, blank-padded or truncated;
//  - date: YYYYMMDD, eight blanks when empty;
//  - logical: 'T' or 'F', blank-padded;
//  - numeric: the magnitude printed with `decimals` decimals, zero-padded on
//    the left to key_size characters; a negative number has every digit c
//    replaced by 0x5C - c so that byte order is numeric order. A number too
//    wide for the key is clamped to the widest magnitude.
//  - nil: key_size blanks.
std::string EncodeKey(const Value& v, int key_size, int decimals);

}  // namespace veldor::store
