// The card's key bars and the empty-list window, on the headless console.

#include <gtest/gtest.h>

#include "app/key_bar.h"
#include "platform/console/attr.h"
#include "tests/scenarios/fixture.h"
#include "toolkit/toolkit.h"

namespace veldor::scenario {
namespace {

namespace key = console::key;

// Each bar overwrites the whole of row 24, centred at 40 minus half its length, so a 70-character
// bar starts at column 5. It binds its own keys and releases stale ones that are not in its set.
TEST(KeyBar, BarsBindTheirKeysAndStandBrightenedAndCentred) {
  struct Case {
    const char* what;
    void (*draw)(Session&);
    std::string_view text;
    int col;                   // where it starts: the whole part of 40 - length / 2
    std::vector<int> bound;    // by the bar
    std::vector<int> unbound;  // released by the bar
  };
  const Case cases[] = {
      {"card", KON, kCardKeyBar, 5, {key::kF2, key::kF5, key::kF6, key::kF9, key::kF10}, {key::kF3, key::kEnter}},
      {"route", P_KON, kRouteKeyBar, 15, {key::kF6, key::kF9, key::kF10}, {key::kF2, key::kF3, key::kF5, key::kEnter}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StationDir dir;
    ScriptedRun run = StartRun(dir, "");
    Session& s = *run.session;
    toolkit::HLOFF(s);
    // The colour is taken after HLOFF so the test can show the bar leaves the screens' colours as
    // it found them.
    const std::string screens = s.con.Color();
    // Bindings left by an earlier screen, and the loop's F1.
    bool f1 = false;
    s.con.SetKey(key::kF1, [&f1] { f1 = true; });
    // F2, F3 and Enter are bound with no-ops and row 24 is filled with x. This shows which
    // bindings the bar keeps or drops, and that it blanks the row's remainder.
    for (int k : {key::kF2, key::kF3, key::kEnter}) s.con.SetKey(k, [] {});
    s.con.Say(24, 0, std::string(80, 'x'));

    c.draw(s);

    const int col = c.col;
    // Blanks on both sides out to 80 columns: no x may survive.
    EXPECT_EQ(s.con.screen().RowText(24),
              std::string(size_t(col), ' ') + std::string(c.text) + std::string(size_t(80 - col) - c.text.size(), ' '));
    EXPECT_TRUE(s.con.screen().at(24, col).attr & console::attr::kBright);
    EXPECT_EQ(s.con.Color(), screens) << "the screens' colours afterwards";
    for (int k : c.bound) EXPECT_NE(s.con.KeyBinding(k), nullptr) << console::KeyName(k);
    for (int k : c.unbound) EXPECT_EQ(s.con.KeyBinding(k), nullptr) << console::KeyName(k);
    // The bar must not touch F1. Calling its binding proves the loop's handler is still the one
    // installed.
    ASSERT_NE(s.con.KeyBinding(key::kF1), nullptr);
    (*s.con.KeyBinding(key::kF1))();
    EXPECT_TRUE(f1) << "F1 keeps the loop's help";
  }
}

// Of "x{Enter}{F10}{Esc}" only Esc closes the window; the other keys are swallowed. NONE saves
// what lies beneath into buffer and restores it.
TEST(KeyBar, EmptyWindowWaitsForEscOnlyAndPutsTheScreenBack) {
  StationDir dir;
  ScriptedRun run = StartRun(dir, "x{Enter}{F10}{Esc}");
  Session& s = *run.session;
  toolkit::HLOFF(s);
  s.con.Say(12, 10, "LIGNE SOUS LA FENETRE");
  const console::Screen before = s.con.screen();
  console::Screen::Saved buffer;
  toolkit::NONE(s, 10, 5, 14, 60, buffer);
  EXPECT_EQ(run.device->pending(), 0u) << "Enter and the others were swallowed, Esc ended it";
  // The last presented frame is the window still waiting, before the screen is put back.
  const console::Screen& waiting = run.device->frames().back();
  EXPECT_NE(waiting.Text(10, 5, 56).find("VIDE"), std::string::npos) << "titled on its top row";
  EXPECT_NE(waiting.Text(14, 5, 56).find("Esc pour terminer"), std::string::npos);
  EXPECT_EQ(waiting.RowText(12).find("LIGNE SOUS"), std::string::npos) << "the window covers what is beneath";
  for (int r = 0; r < console::Screen::kRows; ++r) EXPECT_EQ(s.con.screen().RowText(r), before.RowText(r));
  // Comparing the whole cell at (12,10) checks the attribute as well as the character.
  EXPECT_EQ(s.con.screen().at(12, 10), before.at(12, 10)) << "colours too";
}

}  // namespace
}  // namespace veldor::scenario
