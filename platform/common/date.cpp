/*
 * Converts between calendar dates and day counts since 1970-01-01 using the proleptic Gregorian
 * formulas. It also parses and prints the stored "YYYYMMDD" form and the day-first form users
 * type. Every parse goes through FromYmd, which checks that the date exists and returns the empty
 * date otherwise. Reading a part of a date converts its day count back each time.
 */
#include "platform/common/date.h"

#include <cstdio>

namespace veldor {
namespace {

// Days from civil, proleptic Gregorian (Howard Hinnant's public algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so 29 February falls at the end of a year and January and February
  // belong to the year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct Ymd {
  int y;
  int m;
  int d;
};

Ymd CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // Undoes the March start: months 1 and 2 fall in the next civil year.
  return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

// Every fourth year is leap except centuries not divisible by 400: 2024 and 2000 are leap, 1900 is
// not.
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// The value of a part of a date; -1 when a non-digit (other than leading
// blanks) is found, or more digits than any part of a date holds (a year of
// four), which would otherwise overflow.
int Digits(std::string_view s) {
  constexpr int kMaxDigits = 4;
  int v = 0, n = 0;
  bool any = false;
  for (char c : s) {
    if (c == ' ' && !any) continue;
    // A blank after a digit is rejected like any other non-digit.
    if (c < '0' || c > '9' || ++n > kMaxDigits) return -1;
    v = v * 10 + (c - '0');
    any = true;
  }
  return any ? v : -1;
}

}  // namespace

Date Date::FromYmd(int year, int month, int day) {
  // Rejects dates the calendar lacks: 30 February 2023, or a month of 0, gives the empty date.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return Date();
  return FromDays(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)));
}

Date Date::FromDtos(std::string_view text) {
  // Only eight digits pass, so blanks or signs never reach the digit parsing.
  if (text.size() != 8) return Date();
  for (char c : text)
    if (c < '0' || c > '9') return Date();
  return FromYmd(Digits(text.substr(0, 4)), Digits(text.substr(4, 2)), Digits(text.substr(6, 2)));
}

Date Date::FromDmy(std::string_view text) {
  // Accept "dd/mm/yy", "dd/mm/yyyy"; any of '/', '.', '-' as separator.
  int parts[3] = {-1, -1, -1};
  // Holds how many digits were typed in each part, so a two-digit year can be told from a
  // four-digit one.
  int widths[3] = {0, 0, 0};
  size_t i = 0;
  for (int p = 0; p < 3; ++p) {
    size_t start = i;
    while (i < text.size() && text[i] != '/' && text[i] != '.' && text[i] != '-') ++i;
    std::string_view piece = text.substr(start, i - start);
    while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
    parts[p] = Digits(piece);
    size_t lead = 0;
    while (lead < piece.size() && piece[lead] == ' ') ++lead;
    widths[p] = static_cast<int>(piece.size() - lead);
    // Skips the separator. A text with fewer parts leaves empty pieces, which Digits reads as -1.
    if (i < text.size()) ++i;
  }
  if (parts[0] < 0 || parts[1] < 0 || parts[2] < 0) return Date();
  int year = parts[2];
  // A year of two digits or fewer pivots at 80: "01/02/80" is 1980 and "31/12/79" is 2079, while
  // "1975" stays as typed.
  if (widths[2] <= 2) year += year >= 80 ? 1900 : 2000;
  return FromYmd(year, parts[1], parts[0]);
}

int Date::year() const { return empty() ? 0 : CivilFromDays(days()).y; }
int Date::month() const { return empty() ? 0 : CivilFromDays(days()).m; }
int Date::day() const { return empty() ? 0 : CivilFromDays(days()).d; }
int Date::weekday() const {
  if (empty()) return 0;
  const int64_t d = days();  // 1970-01-01 was a Thursday
  // d % 7 is negative before 1970, so 11 is added before the last modulo: day 0 gives 4, a
  // Thursday, and day -1 gives 3.
  return static_cast<int>(((d % 7) + 11) % 7);
}

std::string Date::Dtos() const {
  if (empty()) return std::string(8, ' ');
  const Ymd v = CivilFromDays(days());
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", v.y, v.m, v.d);
  return buf;
}

std::string Date::Dmy() const {
  if (empty()) return "  /  /  ";
  const Ymd v = CivilFromDays(days());
  char buf[16];
  // Only the last two digits of the year are shown: 1996 prints as 96.
  std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", v.d, v.m, v.y % 100);
  return buf;
}

}  // namespace veldor
