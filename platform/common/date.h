#pragma once
// A calendar date as the tables know it: a day number, or the empty date.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace veldor {

// A day of the Gregorian calendar, or the empty date (which sorts first).
// Stored as a day count so that date arithmetic is plain integer arithmetic.
class Date {
 public:
  Date() = default;  // the empty date

  // The date of year/month/day; the empty date when it does not exist.
  static Date FromYmd(int year, int month, int day);
  // "YYYYMMDD" as stored in a D field. Blanks or "00000000" give the empty
  // date; so does any text that is not a real date.
  static Date FromDtos(std::string_view text);
  // Day-first text "dd/mm/yy" or "dd/mm/yyyy" as typed by a user. A two-digit
  // year of 80 and above is 19yy, below 80 it is 20yy. Empty or invalid text
  // gives the empty date.
  static Date FromDmy(std::string_view text);
  // Days since 1970-01-01 (may be negative).
  static Date FromDays(int64_t days) {
    Date d;
    d.days_ = days + kEpochShift;
    return d;
  }

  bool empty() const { return days_ == 0; }
  int year() const;
  int month() const;
  int day() const;
  // 0 = Sunday ... 6 = Saturday; 0 for the empty date.
  int weekday() const;
  int64_t days() const { return days_ - kEpochShift; }  // days since 1970-01-01

  std::string Dtos() const;  // "YYYYMMDD", or eight blanks when empty
  std::string Dmy() const;   // "dd/mm/yy", or "  /  /  " when empty

  // Adding days to the empty date leaves it empty.
  Date operator+(int64_t n) const { return empty() ? *this : FromDays(days() + n); }
  Date operator-(int64_t n) const { return *this + (-n); }
  // Difference in days; 0 when either side is empty.
  int64_t operator-(const Date& o) const { return (empty() || o.empty()) ? 0 : days_ - o.days_; }

  auto operator<=>(const Date&) const = default;
  bool operator==(const Date&) const = default;

 private:
  // Shifts day numbers so that 0 can stand for "empty" while every real date
  // from year 1 onwards is positive.
  static constexpr int64_t kEpochShift = 719468 + 1;
  int64_t days_ = 0;  // 0 = empty, else days since 1970-01-01 + kEpochShift
};

}  // namespace veldor
