#pragma once
// What the screens of history/ share about a document header.

#include <string>
#include <string_view>

#include "platform/store/workarea.h"

namespace veldor::history {

// A character field of the current record as stored, padding included
// ("" for another type or a field the table lacks).
inline std::string StoredText(store::WorkArea& area, std::string_view field) {
  if (area.FieldPos(field) < 0) return {};
  const Value v = area.FieldGet(field);
  return v.is_str() ? v.str() : std::string();
}

}  // namespace veldor::history
