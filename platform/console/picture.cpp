/*
 * Provides the code page 850 case and letter tests and the picture machinery. Parse splits a
 * picture into function flags and a template, and Transform formats a value through it by type.
 * Numbers go through FormatNumber, which rounds to the template's decimal places and fills digit
 * positions right to left; the other types are written directly. The S column limit is applied
 * last, to every type but nil.
 */
#include "platform/console/picture.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "platform/common/cp850.h"

namespace veldor::console {
namespace {

// Upper case of every byte, built once at compile time from the code page
// table: a Latin-1 small letter moves up by 0x20 when its capital exists in
// code page 850 (the small y with diaeresis has none and stays).
constexpr std::array<uint8_t, 256> MakeUpperTable() {
  std::array<uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    t[b] = uint8_t(b);
    if (b >= 'a' && b <= 'z') t[b] = uint8_t(b - 32);
    if (b >= 0x80) {
      const char32_t c = cp850::ToUnicode(uint8_t(b));
      // Unicode small letters U+00E0 to U+00FE, skipping the division sign U+00F7; a capital with
      // no byte in the code page gives a negative up and the byte stays.
      if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {
        const int up = cp850::FromUnicode(c - 0x20);
        if (up >= 0) t[b] = uint8_t(up);
      }
    }
  }
  return t;
}
constexpr std::array<uint8_t, 256> kUpper = MakeUpperTable();

}  // namespace

uint8_t UpperCp850(uint8_t b) { return kUpper[b]; }

bool IsLetterCp850(uint8_t b) {
  if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) return true;
  if (b < 0x80) return false;
  const char32_t c = cp850::ToUnicode(b);
  // The Latin-1 letter block U+00C0 to U+00FF without the multiplication and division signs, plus
  // the dotless i.
  return (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7) || c == 0x0131;
}

bool IsMaskChar(char c) {
  switch (c) {
    case '9':
    case '#':
    case '!':
    case 'X':
    case 'x':
    case 'A':
    case 'a':
    case 'N':
    case 'n':
    case 'L':
    case 'l':
    case 'Y':
    case 'y': return true;
    default: return false;
  }
}

// Function letters run from after "@" to the first blank: "@!S17 XXXX" gives upper, scroll 17 and
// template "XXXX"; "@Z" leaves the template empty.
Picture Picture::Parse(std::string_view picture) {
  Picture p;
  if (!picture.empty() && picture[0] == '@') {
    size_t i = 1;
    while (i < picture.size() && picture[i] != ' ') {
      const char c = picture[i];
      if (c == '!') {
        p.upper = true;
      } else if (c == 'Z' || c == 'z') {
        p.blank_zero = true;
      } else if (c == 'K' || c == 'k') {
        p.clear_first = true;
      } else if (c == 'S' || c == 's') {
        int n = 0;
        while (i + 1 < picture.size() && picture[i + 1] >= '0' && picture[i + 1] <= '9') {
          n = n * 10 + (picture[++i] - '0');
          if (n > 1000) n = 1000;  // wider than any screen: the cap only avoids overflow
        }
        p.scroll = n;
      }
      ++i;
    }
    if (i < picture.size()) ++i;  // the blank between function and template
    p.mask = std::string(picture.substr(i));
  } else {
    p.mask = std::string(picture);
  }
  return p;
}

std::string NumberMask(int width, int decimals) {
  if (decimals < 0) decimals = 0;
  // Width 0 with 2 decimals becomes 13, giving "9999999999.99"; a width too small for the point
  // and decimals, such as 3 with 2, gives "999".
  if (width <= 0) width = 10 + (decimals > 0 ? decimals + 1 : 0);
  if (decimals > 0 && width >= decimals + 2) {
    return std::string(width - decimals - 1, '9') + "." + std::string(decimals, '9');
  }
  return std::string(width, '9');
}

namespace {

bool IsDigitPos(char c) { return c == '9' || c == '#'; }

std::string FormatNumber(double v, int decimals_in_value, const std::string& mask_in, bool blank_zero) {
  // Decimal places come from the template's digit positions after its point, not from the value:
  // 3.14159 under "99.9" becomes " 3.1".
  const std::string mask = mask_in.empty() ? NumberMask(0, decimals_in_value) : mask_in;
  if (blank_zero && v == 0) return std::string(mask.size(), ' ');
  const size_t point = mask.find('.');
  int decimals = 0;
  if (point != std::string::npos) {
    for (size_t i = point + 1; i < mask.size(); ++i) decimals += IsDigitPos(mask[i]) ? 1 : 0;
  }
  if (!std::isfinite(v)) v = 0;
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string text = buf;
  // -0.004 with two decimals prints "-0.00", which becomes "0.00".
  if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) {
    text.erase(0, 1);  // a negative that rounds to zero shows no sign
  }
  const size_t dot = text.find('.');
  std::string int_part = text.substr(0, dot);
  std::string dec_part = dot == std::string::npos ? "" : text.substr(dot + 1);
  std::string out = mask;
  const size_t int_end = point == std::string::npos ? mask.size() : point;
  int room = 0;
  for (size_t i = 0; i < int_end; ++i) room += IsDigitPos(mask[i]) ? 1 : 0;
  // "0.50" is shown ".50" when the template leaves no room for the zero.
  if (int(int_part.size()) > room && (int_part == "0" || int_part == "-0")) {
    int_part.assign(int_part == "-0" ? 1 : 0, '-');  // the sign stays
  }
  // Too many integer digits turn every digit position into "*", keeping literals: 12345 under
  // "999" gives "***".
  if (int(int_part.size()) > room) {
    for (char& c : out)
      if (IsDigitPos(c)) c = '*';
    return out;
  }
  // Integer part: right to left over the digit positions; a literal between
  // digits (the thousands comma) shows only when digits stand on its left.
  int k = int(int_part.size()) - 1;
  // 1234 under "9,999" fills 4, 3, 2, writes the comma because "1" is still left, then 1; 12 gives
  // "   12" with the comma blanked.
  for (int i = int(int_end) - 1; i >= 0; --i) {
    if (IsDigitPos(mask[i])) {
      out[i] = k >= 0 ? int_part[k--] : ' ';
    } else if (mask[i] == ',') {
      out[i] = k >= 0 && int_part[k] != '-' ? ',' : ' ';
    }
  }
  if (point != std::string::npos) {
    size_t d = 0;
    for (size_t i = point + 1; i < mask.size(); ++i) {
      if (IsDigitPos(mask[i])) out[i] = d < dec_part.size() ? dec_part[d++] : '0';
    }
  }
  return out;
}

}  // namespace

std::string Transform(const Value& value, std::string_view picture) {
  const Picture p = Picture::Parse(picture);
  std::string out;
  switch (value.type()) {
    case ValueType::kNil: return "NIL";
    case ValueType::kNumeric: out = FormatNumber(value.num(), value.decimals(), p.mask, p.blank_zero); break;
    case ValueType::kDate:
      out = value.date().Dmy();
      // An empty date under Z keeps its shown width but is all blanks.
      if (p.blank_zero && value.date().empty()) out = std::string(out.size(), ' ');
      break;
    case ValueType::kLogical: {
      // A "Y" or "y" anywhere in the template switches to Y/N.
      const bool yn = p.mask.find_first_of("Yy") != std::string::npos;
      out.assign(1, value.logical() ? (yn ? 'Y' : 'T') : (yn ? 'N' : 'F'));
      break;
    }
    case ValueType::kCharacter: {
      const std::string& s = value.str();
      if (p.mask.empty()) {
        out = s;
        if (p.upper)
          for (char& c : out) c = char(UpperCp850(uint8_t(c)));
      } else {
        // The result always has the template's length; value characters are taken by index, so a
        // literal position replaces the value's character there: "abcde" under "XX-XX" gives
        // "ab-de", and a short value is padded with blanks.
        out.resize(p.mask.size());
        for (size_t i = 0; i < p.mask.size(); ++i) {
          const char m = p.mask[i];
          if (!IsMaskChar(m)) {
            out[i] = m;
            continue;
          }
          char c = i < s.size() ? s[i] : ' ';
          if (p.upper || m == '!') c = char(UpperCp850(uint8_t(c)));
          out[i] = c;
        }
      }
      break;
    }
  }
  // S3 cuts "ABCDEF" to "ABC"; nil has already returned before this.
  if (p.scroll > 0 && int(out.size()) > p.scroll) out.resize(p.scroll);
  return out;
}

}  // namespace veldor::console
