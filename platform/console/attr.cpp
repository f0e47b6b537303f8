/*
 * Converts colour-pair text to attribute bytes and back, and applies comma-separated colour
 * strings to a five-slot ColorSet. ParsePair splits at the first slash and runs each side through
 * ParseSide. Both calls share the bright and blink flags, so either side may carry '+' or '*'.
 * PairText writes the reverse form. ColorSet::Parse and ToString repeat these two per slot.
 */
#include "platform/console/attr.h"

#include <cctype>

namespace veldor::console {
namespace {

// Letters of the eight colours, indexed by colour number.
constexpr std::string_view kLetters[8] = {"N", "B", "G", "BG", "R", "RB", "GR", "W"};

// The colour of a side of a pair ("BG", "gr", ""), or -1.  Letters combine
// as the classic notation reads ("GB" is cyan as well as "BG").
int ParseSide(std::string_view side, bool& bright, bool& blink) {
  // Colour bits are ORed together, so "BG" and "GB" both give 3 and "WB" stays 7. 'N' adds
  // nothing, and an empty side gives 0 (black).
  int color = 0;
  for (char raw : side) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(raw)));
    switch (c) {
      case ' ': break;
      case '+': bright = true; break;
      case '*': blink = true; break;
      case 'N': break;
      case 'B': color |= attr::kBlue; break;
      case 'G': color |= attr::kGreen; break;
      case 'R': color |= attr::kRed; break;
      case 'W': color |= attr::kWhite; break;
      default: return -1;
    }
  }
  return color;
}

}  // namespace

std::optional<uint8_t> ParsePair(std::string_view pair) {
  const size_t slash = pair.find('/');
  bool bright = false, blink = false;
  // With no slash, substr(0, npos) takes the whole text as the foreground and the background stays
  // black: "GR*" gives 6 on 0, blinking.
  const int fg = ParseSide(pair.substr(0, slash), bright, blink);
  if (fg < 0) return std::nullopt;
  int bg = 0;
  if (slash != std::string_view::npos) {
    const std::string_view back = pair.substr(slash + 1);
    // A second slash, as in "W/B/R", rejects the whole pair.
    if (back.find('/') != std::string_view::npos) return std::nullopt;
    bg = ParseSide(back, bright, blink);
    if (bg < 0) return std::nullopt;
  }
  // Example "W+/B": the foreground is 7 | 8 = 15 and the background is 1, so Make gives 0x1F.
  return attr::Make(fg | (bright ? attr::kBright : 0), bg, blink);
}

std::string PairText(uint8_t a) {
  // The low three bits pick the letters. The bright bit is written after them as '+', so 15 on 1
  // gives "W+/B".
  std::string out(kLetters[attr::Fore(a) & 7]);
  if (attr::Fore(a) & attr::kBright) out += '+';
  if (attr::Blinks(a)) out += '*';
  out += '/';
  out += kLetters[attr::Back(a)];
  return out;
}

ColorSet::ColorSet()
    : pairs_{attr::Make(attr::kWhite, attr::kBlack), attr::Make(attr::kBlack, attr::kWhite),
             attr::Make(attr::kBlack, attr::kBlack), attr::Make(attr::kBlack, attr::kBlack),
             attr::Make(attr::kBlack, attr::kWhite)} {}

ColorSet ColorSet::Parse(std::string_view colors) const {
  ColorSet out = *this;
  int slot = 0;
  while (slot < kSlots) {
    const size_t comma = colors.find(',');
    const std::string_view pair = colors.substr(0, comma);
    bool blank = true;
    // An empty or all-blank piece keeps the slot's current pair. An invalid piece keeps it too,
    // because ParsePair returns nothing.
    for (char c : pair) blank = blank && c == ' ';
    if (!blank) {
      if (auto a = ParsePair(pair)) out.pairs_[slot] = *a;
    }
    ++slot;
    // Pieces past the fifth are never read, since the loop stops at kSlots.
    if (comma == std::string_view::npos) break;
    colors.remove_prefix(comma + 1);
  }
  return out;
}

std::string ColorSet::ToString() const {
  std::string out;
  for (int i = 0; i < kSlots; ++i) {
    if (i) out += ',';
    out += PairText(pairs_[i]);
  }
  return out;
}

}  // namespace veldor::console
