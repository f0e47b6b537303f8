#include "protection/keys.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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

// The step of RANDOM from seed s: the fraction of √s, the seeds whose
// root has no fraction at four decimals (√0, √1...) stepped past.
double RootFraction(double s) {
  double root = std::sqrt(s);
  while (Fraction(root * 10000) == 0) root = std::sqrt(s += 1);
  return Fraction(root);
}

// RootFraction of every whole seed below 10,000, and the whole seed the
// step after it starts from, computed once.
struct RootFractions {
  static constexpr int kSeeds = 10000;
  RootFractions() {
    for (int s = 0; s < kSeeds; ++s) {
      of[s] = RootFraction(s);
      next[s] = static_cast<uint16_t>(Seed(of[s]));
    }
  }
  // The whole seed of the step after fraction f: its first four decimals.
  // A fraction is below 1, but its product may round up to 10,000.
  static int Seed(double f) { return std::min(static_cast<int>(f * 10000), kSeeds - 1); }
  double of[kSeeds];
  uint16_t next[kSeeds];
};

}  // namespace

std::string RANDOM(double seed, int length, int range) {
  if (length <= 0) return {};
  if (seed < 0) return std::string(static_cast<size_t>(length), '\0');
  // After the first step every seed is four decimals of a fraction, a whole
  // number below 10,000, whose fraction and next seed the table holds: a pad
  // costs one root and a walk through the table, which a full scan that
  // unscrambles every record feels. The character of a step is worked out
  // beside the walk, not on its way (fractions are positive: truncation is
  // the conversion to int).
  static const RootFractions kSteps;
  std::string out(static_cast<size_t>(length), '\0');
  const double f = RootFraction(seed);
  out[0] = static_cast<char>(static_cast<int>(f * range) + 1);
  int s = RootFractions::Seed(f);
  for (int i = 1; i < length; ++i) {
    out[static_cast<size_t>(i)] = static_cast<char>(static_cast<int>(kSteps.of[s] * range) + 1);
    s = kSteps.next[s];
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
  while (i < p.size() && p[i] >= '0' && p[i] <= '9') {
    v = v * 10 + (p[i++] - '0');
    any = true;
  }
  if (i < p.size() && p[i] == '.') {
    ++i;
    double scale = 0.1;
    while (i < p.size() && p[i] >= '0' && p[i] <= '9') {
      v += (p[i++] - '0') * scale;
      scale /= 10;
      any = true;
    }
  }
  return any ? sign * v : 0;
}

}  // namespace veldor
