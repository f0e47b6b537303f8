#include <gtest/gtest.h>

#include "protection/protection.h"

namespace veldor {
namespace {

// A password of many digits is a key beyond what adding 1 changes, or no
// finite number at all: it is refused, it does not hang the login.
TEST(PasswordMatches, HugeNumbersEnd) {
  const std::string check = RANDOM(1234, kCheckLength, kPadRange);
  EXPECT_FALSE(PasswordMatches("99999999999999999999", check));
  EXPECT_FALSE(PasswordMatches(std::string(400, '9'), check));
  for (const char c : RANDOM(1e20, 30, kPadRange)) {
    EXPECT_GE(c, 1);
    EXPECT_LE(c, kPadRange);
  }
}

TEST(PasswordMatches, LeadingNumberAgainstTheExactCheckValue) {
  const std::string check = RANDOM(1234, kCheckLength, kPadRange);
  const std::string zeros(6, '\0');
  struct Case {
    std::string_view password;
    std::string check;
    bool accepted;
  };
  const Case cases[] = {
      {"1234", check, true},
      {"1234abc", check, true},  // text after the number is ignored
      {" 1234", check, true},    // leading blanks, as VAL reads them
      {"1234.0", check, true},
      {"1235", check, false},
      {"", check, false},               // empty costs an attempt, even where 0 would match
      {"abc", RANDOM(0, 6, 31), true},  // no leading number is the key 0
      {"", RANDOM(0, 6, 31), false},
      {"1234", check + " ", false},  // a padded check value never matches
      {"1234", check.substr(0, 5), false},
      {"-1", zeros, true},  // any negative key meets the code-0 check value
      {"-42.5", zeros, true},
      {"1", zeros, false},
  };
  for (const Case& c : cases) EXPECT_EQ(PasswordMatches(c.password, c.check), c.accepted) << "'" << c.password << "'";
}

}  // namespace
}  // namespace veldor
