#pragma once
// Key strings and pads: the generator every scrambling pad and the password
// check value come from.

#include <cstdint>
#include <string>
#include <string_view>

namespace veldor {

// Key string of `length` characters with codes 1..range, generated from
// `seed` in IEEE double arithmetic, step by step in the order the stored
// files were made with (any change here makes every customer unreadable).
// A negative seed gives `length` characters of code 0. The first k
// characters of RANDOM(s, n, m) equal RANDOM(s, k, m): callers generate a
// pad only as long as the text they process.
std::string RANDOM(double seed, int length, int range);

// The characters of RANDOM(seed, n, range) one at a time, first to last,
// for callers that may stop before the n-th: the first k characters are
// those of RANDOM(seed, k, range). Cheap to copy; the first character costs
// a square root, each next one a step through a table.
class PadStream {
 public:
  PadStream(double seed, int range);
  unsigned char Next();

 private:
  double first_ = 0;  // the fraction the first character comes from
  int step_ = -1;     // the whole seed of the next character; -1 before the first
  int range_ = 0;
  bool zero_ = false;  // a negative seed: codes 0
};

// Seed of the record numbered `recno` under `key`: the key plus
// recno * 10000, divided by 7 until it is at most 9999. A negative key comes
// back unchanged.
double RecordSeed(double key, int64_t recno);

// Adds the pad's codes to the text's, position by position, modulo 256;
// where the pad is shorter than the text the rest stays in clear.
std::string SCRAMBLE(std::string_view text, std::string_view pad);
// The inverse of SCRAMBLE with the same pad.
std::string UNSCRAMBLE(std::string_view text, std::string_view pad);

// Numeric value of a typed password, as VAL() reads it: leading blanks, an
// optional sign, digits and a decimal point; text after the number is
// ignored and text without a leading number is 0.
double PasswordKey(std::string_view password);

}  // namespace veldor
