#pragma once
// Where centred things go on the 80-column screen.
//
// The screens place a text centred on a column c at the whole part of
// c - length / 2, the division exact and the whole expression truncated
// once. Halving the length first would start every odd-length text one
// column late: a 37-character title starts at column 21, not 22, and its
// frame two columns out on each side runs from 19 to 60.

namespace veldor::console {

// The screen's middle column, the usual centre.
inline constexpr int kMiddleCol = 40;

// The whole part of x (truncated toward zero).
constexpr int Whole(double x) { return static_cast<int>(x); }

// The first column of a text of `length` cells centred on `centre`.
constexpr int CentredCol(int length, int centre = kMiddleCol) { return Whole(centre - length / 2.0); }

// The columns of a frame around such a text, `margin` columns out on each
// side: from the whole part of centre - length / 2 - margin to that of
// centre + length / 2 + margin.
struct Span {
  int left, right;
};
constexpr Span CentredFrame(int length, int margin, int centre = kMiddleCol) {
  return {Whole(centre - length / 2.0 - margin), Whole(centre + length / 2.0 + margin)};
}

static_assert(CentredCol(37) == 21 && CentredFrame(37, 2).left == 19 && CentredFrame(37, 2).right == 60);
static_assert(CentredCol(49) == 15 && CentredCol(7) == 36 && CentredCol(36) == 22);

}  // namespace veldor::console
