#pragma once
// Key codes of the system and key scripts for tests.
//
// The codes are the classic xBase keyboard table: printable keys are their
// code page 850 byte (32..255), control keys share codes with the Ctrl
// letters they were typed as on the original keyboards (Home = Ctrl-A = 1),
// function keys are 28 for F1 and negative from F2 on.

#include <string>
#include <string_view>
#include <vector>

namespace veldor::console {
namespace key {
inline constexpr int kEnter = 13, kEsc = 27, kF1 = 28, kF2 = -1, kF3 = -2, kF4 = -3, kF5 = -4, kF6 = -5, kF7 = -6,
                     kF8 = -7, kF9 = -8, kF10 = -9, kUp = 5, kDown = 24, kLeft = 19, kRight = 4, kPgUp = 18, kPgDn = 3,
                     kHome = 1, kEnd = 6, kIns = 22, kDel = 7, kBackspace = 8, kTab = 9, kShiftTab = 271,
                     kCtrlLeft = 26, kCtrlRight = 2, kCtrlHome = 29, kCtrlEnd = 23, kCtrlPgUp = 31, kCtrlPgDn = 30,
                     kCtrlW = 23, kCtrlY = 25, kCtrlT = 20, kCtrlB = 2, kCtrlN = 14, kCtrlU = 21, kLeftClick = 1002,
                     kRightClick = 1003;

// Code of function key n (1..10); 0 for any other n.
constexpr int F(int n) { return n == 1 ? kF1 : (n >= 2 && n <= 10 ? 1 - n : 0); }

// Code of Ctrl and a letter ('A'..'Z' or 'a'..'z'); 0 for any other character.
constexpr int Ctrl(char letter) {
  if (letter >= 'a' && letter <= 'z') return letter - 'a' + 1;
  if (letter >= 'A' && letter <= 'Z') return letter - 'A' + 1;
  return 0;
}
}  // namespace key

// The keys of a test script.  Plain text is UTF-8 and becomes code page 850
// bytes (characters outside code page 850 become '?'); a name in braces is a
// special key: {Enter} {Esc} {F1}..{F10} {Up} {Down} {Left} {Right} {PgUp}
// {PgDn} {Home} {End} {Ins} {Del} {Backspace} {Tab} {ShiftTab} {CtrlLeft}
// {CtrlRight} {CtrlHome} {CtrlEnd} {CtrlPgUp} {CtrlPgDn} {CtrlA}..{CtrlZ}
// {LeftClick} {RightClick} {Space}, or a number for any code ({-9}, {300}).
// A count after the name repeats the key: {Down 3}.  "{{" is a literal "{".
// Names are case-insensitive.  Throws std::invalid_argument on an unknown
// name or an unclosed brace, naming it.
std::vector<int> Keys(std::string_view script);

// A readable name of a key code ("F2", "Enter", "é" as UTF-8, "#1234"), for
// messages and test failures.
std::string KeyName(int code);

}  // namespace veldor::console
