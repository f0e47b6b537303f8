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
// root has no fraction at four decimals (√0, √1...) stepped past. A seed
// beyond 2^53, which adding 1 no longer changes, is not stepped (a long
// typed password would otherwise never end the loop), and one that is not
// a number at all counts as fraction 0.
double RootFraction(double s) {
  if (!std::isfinite(s)) return 0;
  double root = std::sqrt(s);
  while (Fraction(root * 10000) == 0 && s + 1 != s) root = std::sqrt(s += 1);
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

// After the first step every seed is four decimals of a fraction, a whole
// number below 10,000, whose fraction and next seed the table holds: a pad
// costs one root and a walk through the table, which a full scan that
// unscrambles every record feels.
const RootFractions& Steps() {
  static const RootFractions kSteps;
  return kSteps;
}

}  // namespace

PadStream::PadStream(double seed, int range) : range_(range), zero_(seed < 0) {
  if (!zero_) first_ = RootFraction(seed);
}

unsigned char PadStream::Next() {
  if (zero_) return 0;
  // Fractions are positive: truncation is the conversion to int. The
  // character of a step is worked out beside the walk, not on its way.
  if (step_ < 0) {
    step_ = RootFractions::Seed(first_);
    return static_cast<unsigned char>(static_cast<int>(first_ * range_) + 1);
  }
  const RootFractions& steps = Steps();
  const int s = step_;
  step_ = steps.next[s];
  return static_cast<unsigned char>(static_cast<int>(steps.of[s] * range_) + 1);
}

std::string RANDOM(double seed, int length, int range) {
  if (length <= 0) return {};
  std::string out(static_cast<size_t>(length), '\0');
  PadStream pad(seed, range);
  for (char& c : out) c = static_cast<char>(pad.Next());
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
