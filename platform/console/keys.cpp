/*
 * Turns key scripts for tests into key codes, and key codes back into readable names. Keys scans
 * the script and gathers plain text into a UTF-8 run. That run is converted to code page 850 bytes
 * whenever a braced name interrupts it or the script ends, so characters and special keys keep
 * their order. A braced name is looked up in the shared name table, then as Ctrl with one letter,
 * then as a number. KeyName searches the same table, so the first entry for a code is the name it
 * gives.
 */
#include "platform/console/keys.h"

#include <cctype>
#include <charconv>
#include <stdexcept>

#include "platform/common/blanks.h"
#include "platform/common/cp850.h"

namespace veldor::console {
namespace {

struct Named {
  std::string_view name;
  int code;
};

// Names of the special keys; the first name of a code is the one KeyName gives.
constexpr Named kNames[] = {
    {"Enter", key::kEnter},
    {"Esc", key::kEsc},
    {"F1", key::kF1},
    {"F2", key::kF2},
    {"F3", key::kF3},
    {"F4", key::kF4},
    {"F5", key::kF5},
    {"F6", key::kF6},
    {"F7", key::kF7},
    {"F8", key::kF8},
    {"F9", key::kF9},
    {"F10", key::kF10},
    {"Up", key::kUp},
    {"Down", key::kDown},
    {"Left", key::kLeft},
    {"Right", key::kRight},
    {"PgUp", key::kPgUp},
    {"PgDn", key::kPgDn},
    {"Home", key::kHome},
    {"End", key::kEnd},
    {"Ins", key::kIns},
    {"Del", key::kDel},
    {"Backspace", key::kBackspace},
    {"Tab", key::kTab},
    {"ShiftTab", key::kShiftTab},
    {"CtrlLeft", key::kCtrlLeft},
    {"CtrlRight", key::kCtrlRight},
    {"CtrlHome", key::kCtrlHome},
    {"CtrlEnd", key::kCtrlEnd},
    {"CtrlPgUp", key::kCtrlPgUp},
    {"CtrlPgDn", key::kCtrlPgDn},
    {"LeftClick", key::kLeftClick},
    {"RightClick", key::kRightClick},
    {"Space", ' '},
    {"Insert", key::kIns},
    {"Delete", key::kDel},
    {"Escape", key::kEsc},
    {"Return", key::kEnter},
    {"PageUp", key::kPgUp},
    {"PageDown", key::kPgDn},
    {"Bs", key::kBackspace},
};

// ASCII comparison that ignores case; the unsigned char casts keep bytes above 127 out of the
// negative range, which std::tolower does not accept.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Accepts only a string that is a number from its first character to its last, so "3x" or " 3"
// fail. std::from_chars takes a leading '-', which is how {-9} works. An empty string is refused
// before the call.
bool ParseInt(std::string_view s, int& out) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// The table is searched first, so "CtrlLeft" gives kCtrlLeft and never reaches the Ctrl-letter
// rule. That rule takes exactly five characters, so "ctrlw" gives 23. A number comes last: "300"
// gives 300.
int CodeOf(std::string_view name) {
  for (const Named& n : kNames)
    if (SameName(n.name, name)) return n.code;
  if (name.size() == 5 && SameName(name.substr(0, 4), "Ctrl")) {
    const int c = key::Ctrl(name[4]);
    if (c != 0) return c;
  }
  int code = 0;
  if (ParseInt(name, code)) return code;
  throw std::invalid_argument("unknown key name {" + std::string(name) + "} in a key script");
}

}  // namespace

// Example: "ab{Down 3}{{" gives 'a', 'b', kDown three times, then '{'. Text bytes are sent only
// through flush, so characters before a braced name are added before its code.
std::vector<int> Keys(std::string_view script) {
  std::vector<int> keys;
  std::string text;  // UTF-8 run waiting for conversion
  auto flush = [&] {
    // The unsigned char cast makes code page 850 bytes above 127 into codes 128..255 rather than
    // negative values.
    for (char c : cp850::FromUtf8(text)) keys.push_back(static_cast<unsigned char>(c));
    text.clear();
  };
  size_t i = 0;
  while (i < script.size()) {
    const char c = script[i];
    if (c != '{') {
      text += c;
      ++i;
      continue;
    }
    if (i + 1 < script.size() && script[i + 1] == '{') {
      text += '{';
      i += 2;
      continue;
    }
    // The first closing brace ends the name, so a name can never contain '}'.
    const size_t close = script.find('}', i);
    if (close == std::string_view::npos)
      throw std::invalid_argument("unclosed brace in key script \"" + std::string(script) + "\"");
    // Flushed before the special key is added, so the pending text keeps its place ahead of it.
    flush();
    std::string_view inside = Trim(script.substr(i + 1, close - i - 1));
    int count = 1;
    // The last blank splits off a repeat count, so "Down 3" gives three kDown keys. A count of 0
    // adds nothing. A negative count, or a word after the blank that is not a number, throws.
    const size_t space = inside.rfind(' ');
    if (space != std::string_view::npos) {
      if (!ParseInt(Trim(inside.substr(space + 1)), count) || count < 0)
        throw std::invalid_argument("bad repeat count in {" + std::string(inside) + "}");
      inside = Trim(inside.substr(0, space));
    }
    const int code = CodeOf(inside);
    keys.insert(keys.end(), count, code);
    i = close + 1;
  }
  flush();
  return keys;
}

// Codes 32..255 except 127 are shown as their code page 850 character in UTF-8. Any other code
// first takes its table name, so 1 gives "Home". Codes 1..26 that the table does not name give
// Ctrl with a letter, so 14 gives "CtrlN". Everything else gives '#' and the number, so -20 gives
// "#-20".
std::string KeyName(int code) {
  if (code >= 32 && code <= 255 && code != 127) {
    std::string out;
    cp850::AppendUtf8(out, cp850::ToUnicode(static_cast<uint8_t>(code)));
    return out;
  }
  for (const Named& n : kNames)
    if (n.code == code) return std::string(n.name);
  // Appended rather than prefixed: GCC 12 at -O3 takes a prefix inserted
  // into a temporary for an overlapping copy.
  std::string out = code >= 1 && code <= 26 ? "Ctrl" : "#";
  if (code >= 1 && code <= 26)
    out += char('A' + code - 1);
  else
    out += std::to_string(code);
  return out;
}

}  // namespace veldor::console
