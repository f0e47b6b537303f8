#pragma once
// Cell attributes and colour strings.
//
// An attribute is the classic text-mode byte:
//
//    bit  7   6 5 4   3   2 1 0
//       blink  back  bright fore
//
// Colours: N=0 black, B=1 blue, G=2 green, BG=3 cyan, R=4 red, RB=5 magenta,
// GR=6 brown, W=7 white.  A colour pair is written "fore/back", for example
// "W+/B" (bright white on blue); "+" anywhere in a pair makes the foreground
// bright and "*" anywhere makes it blink.  A colour string holds up to five
// comma-separated pairs: standard, enhanced, border, background, unselected.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veldor::console {

namespace attr {
inline constexpr uint8_t kBlack = 0, kBlue = 1, kGreen = 2, kCyan = 3, kRed = 4, kMagenta = 5, kBrown = 6, kWhite = 7;
inline constexpr uint8_t kBright = 0x08;  // added to a foreground colour
inline constexpr uint8_t kBlink = 0x80;

// The attribute of foreground fg (0..15, bright included) on background bg (0..7).
constexpr uint8_t Make(int fg, int bg, bool blink = false) {
  return uint8_t((fg & 0x0F) | ((bg & 0x07) << 4) | (blink ? kBlink : 0));
}
constexpr int Fore(uint8_t a) { return a & 0x0F; }         // 0..15
constexpr int Back(uint8_t a) { return (a >> 4) & 0x07; }  // 0..7
constexpr bool Blinks(uint8_t a) { return (a & kBlink) != 0; }
}  // namespace attr

// The attribute of one pair ("W+/B", "n/w", "GR*", "/R"), or nothing when
// the text is not a colour pair.  A side left out is black.  Blanks around
// the letters are ignored.
std::optional<uint8_t> ParsePair(std::string_view pair);

// The canonical text of an attribute: "W+/B", "N/W", "GR*/N".
std::string PairText(uint8_t attribute);

// The five colour pairs in force.
class ColorSet {
 public:
  enum Slot { kStandard = 0, kEnhanced, kBorder, kBackground, kUnselected };
  static constexpr int kSlots = 5;

  // The start-up set "W/N,N/W,N/N,N/N,N/W".
  ColorSet();

  // This set with the pairs of colors applied over it: a pair left empty
  // (",,") or missing keeps the current one, as does a pair that is not a
  // colour pair.  Returns the new set; this one is unchanged.
  ColorSet Parse(std::string_view colors) const;

  // "W/B,N/W,N/N,N/N,W+/B": all five pairs, in canonical form.
  std::string ToString() const;

  uint8_t operator[](Slot s) const { return pairs_[s]; }
  uint8_t& operator[](Slot s) { return pairs_[s]; }
  bool operator==(const ColorSet&) const = default;

 private:
  std::array<uint8_t, kSlots> pairs_;
};

}  // namespace veldor::console
