/*
 * Converts between code page 850 bytes and UTF-8 text, one character at a time, through the code
 * page's code point tables.
 */
#include "platform/common/cp850.h"

namespace veldor::cp850 {

void AppendUtf8(std::string& out, char32_t c) {
  // Writes one to four UTF-8 bytes depending on the size of the code point: é (U+00E9) takes two.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string ToUtf8(std::string_view text) {
  std::string out;
  // This is only a starting capacity: bytes above 0x7F grow to two or three UTF-8 bytes.
  out.reserve(text.size() + text.size() / 4);
  for (char ch : text) AppendUtf8(out, ToUnicode(static_cast<uint8_t>(ch)));
  return out;
}

std::string FromUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const char32_t c = DecodeUtf8(s, i);
    // Malformed sequences and unmappable code points each become one '?'. DecodeUtf8 moves i
    // forward at least one byte on every path, so the loop ends.
    const int byte = c == kBadUtf8 ? -1 : FromUnicode(c);
    out += byte < 0 ? '?' : static_cast<char>(byte);
  }
  return out;
}

}  // namespace veldor::cp850
