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
