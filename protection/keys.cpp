#include "protection/keys.h"

#include <cmath>

namespace veldor {
namespace {

double Fraction(double x) { return x - std::trunc(x); }

std::string Shift(std::string_view text, std::string_view pad, int sign) {
  std::string out(text);
  const size_t n = std::min(text.size(), pad.size());
  for (size_t i = 0; i < n; ++i) {
    const int code = static_cast<unsigned char>(text[i]) + sign * static_cast<unsigned char>(pad[i]);
    out[i] = static_cast<char>(static_cast<unsigned char>(code & 0xFF));
  }
  return out;
}

}  // namespace

std::string RANDOM(double seed, int length, int range) {
  if (length <= 0) return {};
  if (seed < 0) return std::string(static_cast<size_t>(length), '\0');
  std::string out;
  out.reserve(static_cast<size_t>(length));
  double s = seed;
  for (int i = 0; i < length; ++i) {
    // √0 and √1 have no fraction at four decimals: step past such seeds.
    // One square root a step: the pads of a full scan spend their time here.
    double root = std::sqrt(s);
    while (Fraction(root * 10000) == 0) root = std::sqrt(s += 1);
    const double f = Fraction(root);
    out += static_cast<char>(static_cast<int>(std::trunc(f * range)) + 1);
    s = std::trunc(f * 10000);
  }
  return out;
}

double RecordSeed(double key, int64_t recno) {
  if (key < 0) return key;
  double s = key + static_cast<double>(recno) * 10000;
  while (s > 9999) s /= 7;
  return s;
}

std::string SCRAMBLE(std::string_view text, std::string_view pad) { return Shift(text, pad, +1); }
std::string UNSCRAMBLE(std::string_view text, std::string_view pad) { return Shift(text, pad, -1); }

double PasswordKey(std::string_view p) {
  size_t i = 0;
  while (i < p.size() && p[i] == ' ') ++i;
  double sign = 1;
  if (i < p.size() && (p[i] == '-' || p[i] == '+')) sign = p[i++] == '-' ? -1 : 1;
  double v = 0;
  bool any = false;
  while (i < p.size() && p[i] >= '0' && p[i] <= '9') { v = v * 10 + (p[i++] - '0'); any = true; }
  if (i < p.size() && p[i] == '.') {
    ++i;
    double scale = 0.1;
    while (i < p.size() && p[i] >= '0' && p[i] <= '9') { v += (p[i++] - '0') * scale; scale /= 10; any = true; }
  }
  return any ? sign * v : 0;
}

}  // namespace veldor
