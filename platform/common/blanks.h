#pragma once
// Blank padding of fixed-width fields: table fields and entries are padded
// with blanks (code page 850 0x20), never with other white space.

#include <string_view>

namespace veldor {

// Whether a text holds nothing but blanks (an empty text does).
inline bool IsBlank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// Text without its trailing blanks.
inline std::string_view TrimRight(std::string_view s) {
  const size_t last = s.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
}

// Text without its leading and trailing blanks.
inline std::string_view Trim(std::string_view s) {
  const size_t first = s.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : TrimRight(s.substr(first));
}

}  // namespace veldor
