/*
 * The login screen and the password check behind it. READ_SEED clears the screen and the pending
 * gets, then draws the title frame, the optional representative number and the version. It then
 * runs ReadPassword up to kLoginAttempts times, checking each entry with PasswordMatches against
 * the check value in s.pub.M_Control. After the last failure it sounds the alarm and ends the
 * program by throwing ProgramEnd.
 */
#include <cstdio>

#include "platform/console/centre.h"
#include "platform/console/keys.h"
#include "protection/protection.h"
#include "toolkit/toolkit.h"

namespace veldor {
namespace {

namespace key = console::key;

constexpr std::string_view kVersion = "V9.1";
constexpr std::string_view kNumberLabel = "NUMERO VRP   : ";
constexpr std::string_view kPrompt = "MOT DE PASSE ? ";
constexpr std::string_view kDenied = "ACCES INTERDIT";

// The representative's number as the login shows it: a character field as
// stored, a number in its shortest form.
std::string NumberText(const Value& v) {
  if (v.is_str()) return v.str();
  if (v.is_num()) {
    char buf[64];
    // decimals() sets the digits after the point, so 42 with 0 decimals prints 42 and 12.5 with 1
    // prints 12.5.
    std::snprintf(buf, sizeof buf, "%.*f", v.decimals(), v.num());
    return buf;
  }
  return {};
}

// One password entry at (row, col): stars on screen, the typed text kept.
std::string ReadPassword(Session& s, int row, int col) {
  console::Console& con = s.con;
  // Discards keys typed ahead so none of them is taken into the password.
  con.ClearTypeahead();
  // Clearing the whole row removes the previous attempt's prompt and stars.
  con.Clear(row, 0, row, console::Screen::kCols - 1);
  con.Say(row, col, kPrompt);
  std::string password;
  for (;;) {
    const int k = con.InKey(0);
    if (k == key::kEnter) return password;
    // Only Enter ends the entry; printable ASCII 32-126 is kept and other keys are ignored.
    if (k >= 32 && k <= 126) {
      con.Say(con.Row(), con.Col(), "*");
      password.push_back(static_cast<char>(k));
    } else if ((k == key::kBackspace || k == key::kLeft) && !password.empty()) {
      // Overwrites the last star with a blank, then moves the cursor back onto it so the next star
      // lands there.
      const int back = con.Col() - 1;
      con.Say(con.Row(), back, " ");
      con.SetPos(con.Row(), back);
      password.pop_back();
    }
  }
}

}  // namespace

bool PasswordMatches(std::string_view password, std::string_view check) {
  // PasswordKey of an empty entry is 0, which would match a check value made from key 0, so empty
  // is refused first.
  if (password.empty()) return false;
  // Comparing a std::string with a string_view checks length and bytes exactly, so a padded or
  // shortened check value fails.
  return RANDOM(PasswordKey(password), kCheckLength, kPadRange) == check;
}

std::string READ_SEED(Session& s, int row, int col, std::string_view title, std::optional<Value> number) {
  console::Console& con = s.con;
  toolkit::HLOFF(s, s.pub.LCD);
  con.ClearScreen();
  s.GetList.Clear();

  const console::Span frame = console::CentredFrame(int(title.size()), 2);
  con.Say(2, console::CentredCol(int(title.size())), title);
  con.Box(1, frame.left, 3, frame.right, console::Console::kDouble);
  if (number) con.Say(5, 5, std::string(kNumberLabel) + NumberText(*number));
  con.Say(23, 75, kVersion);

  for (int attempt = 0; attempt < kLoginAttempts; ++attempt) {
    std::string password = ReadPassword(s, row, col);
    // The password is returned as typed, not as its numeric key.
    if (PasswordMatches(password, s.pub.M_Control)) return password;
  }
  toolkit::ALARM(s, kDenied);
  throw ProgramEnd{kAccessDeniedExit};
}

}  // namespace veldor
