#include "platform/printer/win_ansi.h"

#include "platform/common/cp850.h"

namespace veldor::printer {
namespace {

// WinAnsi byte (or ASCII stand-in) of one Unicode character of code page 850.
char WinAnsiOf(char32_t c) {
  if (c < 0x20 || c == 0x7F) return ' ';
  if (c < 0x7F) return char(c);
  if (c >= 0xA0 && c <= 0xFF) return char(c);  // Latin-1 half: same bytes
  switch (c) {
    case 0x0192: return char(0x83);  // ƒ
    case 0x0131: return 'i';         // dotless i
    case 0x2017: return '=';         // double low line
    case 0x2500:
    case 0x2504: return '-';
    case 0x2550: return '=';
    case 0x2502:
    case 0x2551: return '|';
    case 0x2591:
    case 0x2592:
    case 0x2593:
    case 0x2588:
    case 0x2584:
    case 0x2580:
    case 0x25A0: return '#';
    default: break;
  }
  // Every other character code page 850 holds above 0x7F is a frame corner,
  // tee or crossing.
  if (c >= 0x2500 && c <= 0x257F) return '+';
  return '?';
}

}  // namespace

std::string ToWinAnsi(std::string_view cp850_text) {
  std::string out;
  out.reserve(cp850_text.size());
  for (unsigned char b : cp850_text) out.push_back(WinAnsiOf(cp850::ToUnicode(b)));
  return out;
}

char AsciiFold(unsigned char b) {
  const char32_t c = cp850::ToUnicode(b);
  if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return char(c);
  if (c >= 'A' && c <= 'Z') return char(c - 'A' + 'a');
  // Latin-1 letters 0xC0..0xFF, upper and lower case alike.
  static constexpr char kLatin1[] = "aaaaaaaceeeeiiiidnooooo-ouuuuyts";
  if (c == 0xFF) return 'y';  // the one lower-case letter whose upper case is elsewhere
  if (c >= 0xC0 && c <= 0xFF) {
    const char f = kLatin1[(c - 0xC0) & 0x1F];
    return f == '-' ? 0 : f;
  }
  if (c == 0x0131) return 'i';
  return 0;
}

}  // namespace veldor::printer
