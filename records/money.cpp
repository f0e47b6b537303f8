#include "records/money.h"

#include <cmath>

namespace veldor::records {
namespace {

// For a positive b, returns the gcd of |a| and b; it gives 1 only when both are zero, so dividing
// by it is always defined.
__int128 Gcd(__int128 a, __int128 b) {
  if (a < 0) a = -a;
  while (b != 0) {
    const __int128 t = a % b;
    a = b;
    b = t;
  }
  return a == 0 ? 1 : a;
}

__int128 Pow10(int n) {
  __int128 p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

}  // namespace

// A zero denominator gives 0/1 and the sign moves to num_: for 6/-4, num becomes -6 and den 4, Gcd
// gives 2, and the stored value is -3/2.
Decimal::Decimal(__int128 num, __int128 den) {
  if (den == 0) {
    num = 0;
    den = 1;
  }
  if (den < 0) {
    num = -num;
    den = -den;
  }
  const __int128 g = Gcd(num, den);
  num_ = num / g;
  den_ = den / g;
}

Decimal Decimal::Scaled(int64_t n, int decimals) { return Decimal(n, Pow10(decimals)); }

Decimal Decimal::FromStored(double stored, int decimals) {
  return Decimal(static_cast<__int128>(std::llround(stored * double(Pow10(decimals)))), Pow10(decimals));
}

Decimal Decimal::operator+(const Decimal& o) const { return Decimal(num_ * o.den_ + o.num_ * den_, den_ * o.den_); }
Decimal Decimal::operator-(const Decimal& o) const { return Decimal(num_ * o.den_ - o.num_ * den_, den_ * o.den_); }
Decimal Decimal::operator*(const Decimal& o) const { return Decimal(num_ * o.num_, den_ * o.den_); }
Decimal Decimal::operator/(const Decimal& o) const {
  if (o.num_ == 0) return Decimal();
  return Decimal(num_ * o.den_, den_ * o.num_);
}
// Cross-multiplication keeps the order only because both denominators are positive.
bool Decimal::operator<(const Decimal& o) const { return num_ * o.den_ < o.num_ * den_; }

int64_t Decimal::Units(int decimals) const {
  const __int128 scaled = num_ * Pow10(decimals);
  const __int128 mag = scaled < 0 ? -scaled : scaled;
  // Half away from zero: add half the denominator to the magnitude.
  const __int128 q = (2 * mag + den_) / (2 * den_);
  return static_cast<int64_t>(scaled < 0 ? -q : q);
}

Decimal Decimal::Round(int decimals) const { return Decimal(Units(decimals), Pow10(decimals)); }

double Decimal::ToDouble(int decimals) const {
  // The text's own conversion gives the nearest double of the decimal.
  return std::stod(Format(40, decimals));
}

std::string Decimal::Format(int width, int decimals) const {
  const int64_t units = Units(decimals);
  const uint64_t mag = units < 0 ? uint64_t(0) - uint64_t(units) : uint64_t(units);
  // Built by appending: GCC 12 at -O3 reports false overlaps for inserts.
  const std::string raw = std::to_string(mag);
  // Zeros are added so that at least one digit comes before the point: Units -5 at two decimals
  // gives digits "005" and text "-0.05".
  std::string digits(raw.size() <= size_t(decimals) ? size_t(decimals) + 1 - raw.size() : 0, '0');
  digits += raw;
  std::string text;
  if (units < 0) text += '-';
  text.append(digits, 0, digits.size() - size_t(decimals));
  if (decimals > 0) {
    text += '.';
    text.append(digits, digits.size() - size_t(decimals), size_t(decimals));
  }
  if (int(text.size()) > width) return std::string(size_t(width), '*');
  std::string out(size_t(width) - text.size(), ' ');
  out += text;
  return out;
}

bool Decimal::Fits(int width, int decimals) const { return Format(width, decimals).find('*') == std::string::npos; }

}  // namespace veldor::records
