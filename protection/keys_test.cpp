/*
 * Tests of the pad generator and shifts in keys.h. RANDOM is checked against a hand-worked seed
 * and against a direct restatement of its formula over many seeds, plus the step past rootless
 * seeds, the prefix property and negative seeds. The rest cover PadStream's agreement with RANDOM,
 * RecordSeed's division by 7, byte-wise round trips of SCRAMBLE and UNSCRAMBLE, and PasswordKey's
 * reading of a leading number.
 */
#include "protection/keys.h"

#include <gtest/gtest.h>

#include <cmath>

namespace veldor {
namespace {

std::vector<int> Codes(const std::string& s) {
  std::vector<int> v;
  // Bytes as 0-255, so failures print readable codes.
  for (char c : s) v.push_back(static_cast<unsigned char>(c));
  return v;
}

TEST(Random, FollowsTheStepsInDoubleArithmetic) {
  // Seed 1234 by hand: √1234 = 35.12833614..., fraction .12833614 → code
  // trunc(.128*31)+1 = 4, next seed 1283; √1283 = 35.81898937 → .818 → 26.
  const std::string k = RANDOM(1234, 2, 31);
  EXPECT_EQ(Codes(k), (std::vector<int>{4, 26}));
  // A 200-character pad walks far through the step table; every code must stay in 1-31.
  for (unsigned char c : RANDOM(98765, 200, 31)) {
    EXPECT_GE(c, 1);
    EXPECT_LE(c, 31);
  }
}

TEST(Random, EveryStepIsTheDoubleArithmeticOfTheSeedBefore) {
  // The steps in full, as the formula reads, against the routine that looks
  // the later steps up: byte for byte over many seeds, whole and not.
  auto by_formula = [](double s, int length, int range) {
    std::string out;
    for (int i = 0; i < length; ++i) {
      while (std::sqrt(s) * 10000 - std::trunc(std::sqrt(s) * 10000) == 0) s += 1;
      const double f = std::sqrt(s) - std::trunc(std::sqrt(s));
      out += static_cast<char>(static_cast<int>(std::trunc(f * range)) + 1);
      // The next seed is the first four decimals of the fraction, e.g. .12833614 gives 1283.
      s = std::trunc(f * 10000);
    }
    return out;
  };
  // A step of 0.75 mixes whole and fractional seeds, and running past 10,000 covers first seeds
  // outside the table's range.
  for (double seed = 0; seed < 10050; seed += 0.75) ASSERT_EQ(RANDOM(seed, 30, 31), by_formula(seed, 30, 31)) << seed;
  for (int64_t recno = 1; recno < 3000; recno += 7) {
    const double seed = RecordSeed(1234.5, recno);
    // Record seeds under a fractional key with range 255 test a wider code range than 31.
    ASSERT_EQ(RANDOM(seed, 30, 255), by_formula(seed, 30, 255)) << recno;
  }
}

TEST(Random, SeedZeroStepsToTwo) {
  // √0 and √1 give no fraction, so the first character comes from √2.
  EXPECT_EQ(RANDOM(0, 6, 31), RANDOM(2, 6, 31));
  // √2 − 1 ≈ .41421 times 31 is 12.84, so the code is 12 + 1 = 13.
  EXPECT_EQ(RANDOM(0, 1, 31)[0], static_cast<char>(std::trunc((std::sqrt(2.0) - 1) * 31) + 1));
}

TEST(Random, PrefixPropertyAndNegativeSeed) {
  const std::string full = RANDOM(4321.5, 30, 31);
  // k from 0 includes the empty pad.
  for (int k = 0; k <= 30; ++k) EXPECT_EQ(RANDOM(4321.5, k, 31), full.substr(0, static_cast<size_t>(k)));
  EXPECT_EQ(RANDOM(-1, 6, 31), std::string(6, '\0'));
  EXPECT_EQ(RANDOM(5, 0, 31), "");
}

TEST(Random, PadStreamGivesTheSameCharacters) {
  for (const double seed : {0.0, 1.0, 2.0, 1234.0, 4321.5, 9999.0, 98765.0, -3.0}) {
    // With range 0 a non-negative seed gives code 1 on every step, since the fraction times 0
    // truncates to 0.
    for (const int range : {0, 1, 31, 255}) {
      PadStream pad(seed, range);
      std::string made;
      for (int i = 0; i < 40; ++i) made += static_cast<char>(pad.Next());
      EXPECT_EQ(made, RANDOM(seed, 40, range)) << seed << " " << range;
    }
  }
}

TEST(RecordSeed, DividesDownToAtMost9999) {
  EXPECT_DOUBLE_EQ(RecordSeed(1234, 0), 1234);
  // 1234 + 10000 = 11234 is above 9999, and one division by 7 gives about 1604.86.
  EXPECT_DOUBLE_EQ(RecordSeed(1234, 1), 11234.0 / 7);
  for (int64_t recno : {1LL, 7LL, 1000LL, 999999LL, 50000000LL}) {
    const double s = RecordSeed(1234, recno);
    EXPECT_LE(s, 9999) << recno;
    // Division stops at the first value at most 9999, which came from one above 9999, so it
    // exceeds 9999/7 ≈ 1428.4; the −1 is slack.
    EXPECT_GT(s, 9999.0 / 7 - 1) << recno;
  }
  EXPECT_DOUBLE_EQ(RecordSeed(-5, 42), -5);
}

TEST(Scramble, RoundTripsEveryByteAndLeavesTheTailInClear) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  // Codes up to 31 added to bytes near 255 force wraps past 255, which UNSCRAMBLE must undo.
  const std::string pad = RANDOM(1234, 256, 31);
  EXPECT_EQ(UNSCRAMBLE(SCRAMBLE(all, pad), pad), all);
  // Beyond the pad's length the text stays as it is.
  const std::string s = SCRAMBLE("DUPONT MARCEL", RANDOM(1234, 5, 31));
  EXPECT_NE(s.substr(0, 5), "DUPON");
  EXPECT_EQ(s.substr(5), "T MARCEL");
  EXPECT_EQ(SCRAMBLE("", pad), "");
  // A negative key's pad is all zero: nothing changes.
  EXPECT_EQ(SCRAMBLE("DUPONT", RANDOM(-3, 6, 31)), "DUPONT");
}

TEST(PasswordKey, ReadsTheLeadingNumber) {
  struct {
    const char* typed;
    double key;
  } cases[] = {{"1234", 1234}, {"1234abc", 1234}, {"abc", 0}, {"", 0}, {"-12", -12}, {" 12.5x", 12.5}, {"+7", 7}};
  for (auto& c : cases) EXPECT_DOUBLE_EQ(PasswordKey(c.typed), c.key) << c.typed;
}

}  // namespace
}  // namespace veldor
