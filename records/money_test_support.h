#pragma once
// What the tables of money cases share: amounts written as the tests read
// them ("1.005" is exactly 1005/1000, never the nearest double) and shown
// as the screens show them, to the cent.

#include <string>

#include "records/money.h"

namespace veldor::records::testing {

inline Decimal D(const std::string& text) {
  const size_t dot = text.find('.');
  if (dot == std::string::npos) return Decimal::Whole(std::stoll(text));
  const std::string digits = text.substr(0, dot) + text.substr(dot + 1);
  return Decimal::Scaled(std::stoll(digits), int(text.size() - dot - 1));
}

inline std::string Cents(const Decimal& d) {
  const std::string text = d.Format(20, 2);
  return text.substr(text.find_first_not_of(' '));
}

}  // namespace veldor::records::testing
