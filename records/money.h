#pragma once
// Money as a careful accountant counts it: an exact fraction of integers,
// rounded to a number of decimals half away from zero only where an amount
// is shown or stored.
//
// The tables store amounts as decimal text, and a binary double holds most
// of them only approximately: 2.675 is 2.67499999... as a double, so
// rounding the double gives 2.67 where the decimal value gives 2.68. Every
// amount the order screens show or store goes through this type instead.

#include <cstdint>
#include <string>

namespace veldor::records {

class Decimal {
 public:
  Decimal() = default;
  // The whole number n.
  static Decimal Whole(int64_t n) { return Decimal(n, 1); }
  // n / 10^decimals exactly: Scaled(206, 3) is 0.206.
  static Decimal Scaled(int64_t n, int decimals);
  // The decimal a field with `decimals` decimals holds, given the double a
  // read of it gave (the nearest double to that decimal): 1.005 read from
  // a field of 3 decimals is exactly 1005/1000.
  static Decimal FromStored(double stored, int decimals = 2);

  Decimal operator+(const Decimal& o) const;
  Decimal operator-(const Decimal& o) const;
  Decimal operator*(const Decimal& o) const;
  // A division by zero yields 0, as everywhere in the system.
  Decimal operator/(const Decimal& o) const;
  Decimal operator-() const { return Decimal(-num_, den_); }
  Decimal& operator+=(const Decimal& o) { return *this = *this + o; }

  bool operator==(const Decimal& o) const { return num_ == o.num_ && den_ == o.den_; }
  bool operator<(const Decimal& o) const;
  bool operator>(const Decimal& o) const { return o < *this; }
  bool operator<=(const Decimal& o) const { return !(o < *this); }
  bool operator>=(const Decimal& o) const { return !(*this < o); }
  bool IsZero() const { return num_ == 0; }
  Decimal Abs() const { return num_ < 0 ? -*this : *this; }

  // Rounded to `decimals` decimals, half away from zero.
  Decimal Round(int decimals = 2) const;
  // The value rounded to `decimals` as an integer count of 10^-decimals
  // (Units(2) of 1.235 is 124).
  int64_t Units(int decimals = 2) const;
  // The nearest double of the value rounded to `decimals`: what is written
  // to a field of that many decimals, whose text is then exact.
  double ToDouble(int decimals = 2) const;
  // Rounded to `decimals` and written right-aligned in `width` characters,
  // as the system's STR does; asterisks when it does not fit.
  std::string Format(int width, int decimals = 2) const;
  // Whether the value rounded to `decimals` fits a numeric field of
  // `width` characters with that many decimals.
  bool Fits(int width, int decimals) const;

 private:
  Decimal(__int128 num, __int128 den);
  __int128 num_ = 0;  // the sign lives here
  __int128 den_ = 1;  // always > 0, and prime to num_
};

}  // namespace veldor::records
