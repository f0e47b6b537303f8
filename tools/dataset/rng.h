#pragma once
// The data-set builder's random numbers: a splitmix64 stream, so that one
// seed gives the same files on every machine and every compiler.

#include <cstdint>
#include <span>

namespace veldor::dataset {

// A deterministic pseudo-random stream (splitmix64). Never seeded from the
// clock: the seed is the data set's identity.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}

  // The next 64 random bits.
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n); requires n > 0. The tiny modulo bias is irrelevant here.
  uint64_t Below(uint64_t n) { return Next() % n; }
  // Uniform in [lo, hi]; requires lo <= hi.
  int64_t Between(int64_t lo, int64_t hi) { return lo + int64_t(Below(uint64_t(hi - lo) + 1)); }
  // True with probability percent / 100.
  bool Percent(int percent) { return Below(100) < uint64_t(percent); }
  // One element of a non-empty list.
  template <typename T>
  const T& Pick(std::span<const T> items) {
    return items[Below(items.size())];
  }

 private:
  uint64_t state_;
};

}  // namespace veldor::dataset
