#pragma once
// Code page 850, the byte encoding of every text in the tables and the program.
//
// Source files are UTF-8; French literals become code page 850 bytes at
// compile time through the _cp850 literal:  "Modifier"_cp850, "Matériel"_cp850.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace veldor {
namespace cp850 {

// Unicode code point of bytes 0x80..0xFF.
inline constexpr std::array<char32_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C,
    0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6,
    0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0};

// Screen glyphs of bytes 0x01..0x1F (a text screen shows these as symbols).
inline constexpr std::array<char32_t, 31> kLowGlyphs = {0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8,
                                                        0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA,
                                                        0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191,
                                                        0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
inline constexpr char32_t kDelGlyph = 0x2302;  // byte 0x7F on screen

// Code point of byte b as text: bytes below 0x80 are ASCII (controls stay controls).
constexpr char32_t ToUnicode(uint8_t b) { return b < 0x80 ? char32_t(b) : kHigh[b - 0x80]; }

// Code point of byte b as drawn on a text screen: 0x01..0x1F and 0x7F are symbols.
constexpr char32_t ToGlyph(uint8_t b) {
  if (b >= 0x01 && b <= 0x1F) return kLowGlyphs[b - 1];
  if (b == 0x7F) return kDelGlyph;
  return ToUnicode(b);
}

// Byte of code point c, or -1 when code page 850 has no such character.
// Screen glyphs of the control bytes map back to those bytes.
constexpr int FromUnicode(char32_t c) {
  if (c < 0x80) return int(c);
  for (size_t i = 0; i < kHigh.size(); ++i)
    if (kHigh[i] == c) return int(0x80 + i);
  for (size_t i = 0; i < kLowGlyphs.size(); ++i)
    if (kLowGlyphs[i] == c) return int(1 + i);
  if (c == kDelGlyph) return 0x7F;
  return -1;
}

// Text conversions for the edges of the program (terminal, JSON, PDF).
std::string ToUtf8(std::string_view cp850_text);
// Characters that have no code page 850 byte become '?'; bad UTF-8 too.
std::string FromUtf8(std::string_view utf8_text);
// Appends the UTF-8 form of code point c to out.
void AppendUtf8(std::string& out, char32_t c);

// Decodes the UTF-8 character at s[i] and advances i past it; returns
// kBadUtf8 (and advances one byte) for a malformed sequence.
inline constexpr char32_t kBadUtf8 = 0xFFFFFFFF;
constexpr char32_t DecodeUtf8(std::string_view s, size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  char32_t c;
  int extra;
  if (b0 < 0x80) {
    c = b0;
    extra = 0;
  } else if ((b0 & 0xE0) == 0xC0) {
    c = b0 & 0x1F;
    extra = 1;
  } else if ((b0 & 0xF0) == 0xE0) {
    c = b0 & 0x0F;
    extra = 2;
  } else if ((b0 & 0xF8) == 0xF0) {
    c = b0 & 0x07;
    extra = 3;
  } else {
    ++i;
    return kBadUtf8;
  }
  const size_t start = i++;
  for (int k = 0; k < extra; ++k, ++i) {
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      i = start + 1;
      return kBadUtf8;
    }
    c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  }
  return c;
}

namespace detail {
template <size_t N>
struct Utf8Literal {
  char text[N];
  consteval Utf8Literal(const char (&s)[N]) {
    for (size_t i = 0; i < N; ++i) text[i] = s[i];
  }
};

template <size_t N>
struct Converted {
  char text[N] = {};
  size_t size = 0;
};

template <size_t N>
consteval Converted<N> Convert(const char (&s)[N]) {
  Converted<N> out;
  const std::string_view text(s, N - 1);
  size_t i = 0;
  while (i < text.size()) {
    const char32_t c = DecodeUtf8(text, i);
    if (c == kBadUtf8) throw "invalid UTF-8 in a _cp850 literal";
    const int byte = FromUnicode(c);
    if (byte < 0) throw "character outside code page 850 in a _cp850 literal";
    out.text[out.size++] = static_cast<char>(byte);
  }
  return out;
}

template <Utf8Literal S>
inline constexpr auto kConverted = Convert(S.text);
}  // namespace detail

}  // namespace cp850

inline namespace literals {
// "Matériel"_cp850 is the code page 850 byte string of the UTF-8 literal.
template <cp850::detail::Utf8Literal S>
constexpr std::string_view operator""_cp850() {
  return {cp850::detail::kConverted<S>.text, cp850::detail::kConverted<S>.size};
}
}  // namespace literals

}  // namespace veldor
