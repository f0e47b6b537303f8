// Windows, the confirmation box, alarms, colour switches and small value
// routines shared by every screen.

#include "platform/console/centre.h"
#include "platform/console/keys.h"
#include "session/guards.h"
#include "toolkit/toolkit.h"

namespace veldor::toolkit {
namespace {

// Columns computed from halved lengths keep their whole part, as the screens
// were laid out that way (a 7-letter text centred on 29 starts at 25).
using console::Whole;

int Len(std::string_view s) { return int(s.size()); }

constexpr std::string_view kAlarmBottom = "Tapez Esc";
constexpr std::string_view kConfirmText = "CONFIRMATION";

}  // namespace

void WIN(Session& s, int top, int left, int bottom, int right, console::Screen::Saved& buffer, std::string_view title,
         std::optional<std::string_view> bottom_text) {
  // The rectangle is saved before anything is drawn, so WOUT puts back exactly what lay
  // underneath.
  buffer = s.con.Save(top, left, bottom, right);
  const std::string_view foot = bottom_text.value_or(kDefaultBottomText);
  const console::BurstGuard burst(s.con);
  // The guard restores the colour on return, so HLON's brightening lasts only for this drawing.
  const console::ColorGuard colour(s.con);
  HLON(s);
  s.con.Clear(top, left, bottom, right);
  s.con.Box(top, left, bottom, right, console::Console::kDouble);
  // Integer halving: left 10, right 30 and a 5-letter title start at (10 + 1 + 30 - 5) / 2 = 18;
  // an empty text writes nothing, leaving the frame whole.
  s.con.Say(top, (left + 1 + right - Len(title)) / 2, title);
  s.con.Say(bottom, (left + 1 + right - Len(foot)) / 2, foot);
}

void WOUT(Session& s, int top, int left, int bottom, int right, const console::Screen::Saved& buffer) {
  (void)top, (void)left, (void)bottom, (void)right;  // the buffer knows where it was taken
  s.con.Restore(buffer);
}

bool CONFIRM(Session& s, std::optional<int> row, std::optional<int> col, std::string_view default_answer,
             std::string_view text) {
  if (text.empty()) text = kConfirmText;
  const int top = row.value_or(10);
  // For the 7-letter "QUITTER", 29 - 3.5 = 25.5 keeps its whole part 25, and right = 25 + 7 + 22 =
  // 54.
  const int left = col.value_or(Whole(29 - Len(text) / 2.0));
  const int right = left + Len(text) + 22;
  // Only "N" or "n" starts on NON; any other default, empty included, starts on OUI.
  const int start = (default_answer == "N" || default_answer == "n") ? 2 : 1;
  const console::PositionGuard position(s.con);

  console::Screen::Saved under;
  WIN(s, top, left, top + 3, right, under, "", "");
  int chosen = 0;
  {
    const console::ColorGuard colour(s.con);
    s.con.SetColor("W+/R");
    s.con.Say(top + 1, left + 3, text);
    HLOFF(s);
    // The text starts at left + 3, so the buttons begin one blank column after it.
    chosen = Button_Horizon(s, top + 1, left + 4 + Len(text), start, {"OUI", "NON"});
  }
  WOUT(s, top, left, top + 3, right, under);
  return chosen == 1;
}

void NONE(Session& s, int top, int left, int bottom, int right, console::Screen::Saved& buffer) {
  HLON(s);
  WIN(s, top, left, bottom, right, buffer, "VIDE");
  while (s.con.InKey(0) != console::key::kEsc) {
  }
  // NONE ends on the screens' colours from HLOFF, with pub.LCD choosing the flat set, not on the
  // caller's colour.
  HLOFF(s, s.pub.LCD);
  WOUT(s, top, left, bottom, right, buffer);
}

void NONE(Session& s, int top, int left, int bottom, int right) {
  console::Screen::Saved under;
  NONE(s, top, left, bottom, right, under);
}

bool ALARM(Session& s, std::string_view message) {
  const int row = s.con.Row();
  const console::PositionGuard position(s.con);
  const console::ColorGuard colour(s.con);
  // Up to row 12 the box goes three rows below the cursor (12 gives 15); from row 13 it goes six
  // rows above it (13 gives 7).
  const int top = row > 12 ? row - 6 : row + 3;
  // For a 14-letter message, 37 - 7 = 30, and right is 30 + 5 + 14 = 49.
  const int left = Whole(37 - Len(message) / 2.0);
  const int bottom = top + 2;
  const int right = left + 5 + Len(message);

  console::Screen::Saved under;
  WIN(s, top, left, bottom, right, under, "", kAlarmBottom);
  s.con.SetColor("W+/R");
  s.con.Say(top + 1, left + 3, message);
  // Keys typed before the box appeared are dropped, so an Esc already waiting cannot close it
  // unseen.
  s.con.ClearTypeahead();
  while (s.con.InKey(0) != console::key::kEsc) {
  }
  WOUT(s, top, left, bottom, right, under);
  return true;
}

void HLON(Session& s) {
  std::string colour = s.con.Color();
  const size_t slash = colour.find('/');
  // Inserts '+' before the first slash only, so just the standard pair brightens: "BG/B,W+/R"
  // becomes "BG+/B,W+/R".
  if (slash != std::string::npos) colour.insert(slash, 1, '+');
  s.con.SetColor(colour);
}

void HLOFF(Session& s, bool flat_screen) {
  if (flat_screen)
    s.con.SetColor("N/W,W/R+");
  else if (s.con.IsColor())
    s.con.SetColor("BG/B,W/R+,,,W/R");
  else
    s.con.SetColor("");
}

void ChooseColourSets(Session& s) {
  if (s.con.IsColor()) {
    s.pub.MENUCLR = "GR+/BG";
    s.pub.PICKCLR = "R/BG, W+/R,N/BG,W+/R+,N/BG";
  } else {
    s.pub.MENUCLR = s.con.Color();
    s.pub.PICKCLR = "W/N,N/W,W/N,N/BG,W/N";
  }
}

void KEYSOFF(Session& s) {
  for (int n = 2; n <= 10; ++n) s.con.UnsetKey(console::key::F(n));
  s.con.UnsetKey(console::key::kEnter);
}

// Each guard records its key's binding before KEYSOFF unbinds it; a deque keeps the guards in
// place as more are added.
KeysOff::KeysOff(Session& s) {
  for (int n = 2; n <= 10; ++n) keys_.emplace_back(s.con, console::key::F(n));
  keys_.emplace_back(s.con, console::key::kEnter);
  KEYSOFF(s);
}

std::string PAD(std::string_view text, int length) {
  const size_t first = text.find_first_not_of(' ');
  // An empty or all-blank text yields length zeros, and none when length is zero or negative.
  if (first == std::string_view::npos) return std::string(std::max(0, length), '0');
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  if (Len(text) >= length) return std::string(text);
  return std::string(length - Len(text), '0') + std::string(text);
}

bool X_REF(Session& s, const Value& key, std::string_view alias) {
  store::WorkArea* area = s.ws.Area(alias);
  // A missing alias answers false without seeking; working through the pointer leaves the selected
  // area unchanged.
  if (area == nullptr) return false;
  area->Seek(key);
  return area->Found();
}

Date SYSDATE(Session& s) {
  const Date today = s.Today();
  if (!s.pub.MDAT_MAX.empty() && today > s.pub.MDAT_MAX) return s.pub.MDAT_MAX;
  return today;
}

}  // namespace veldor::toolkit
