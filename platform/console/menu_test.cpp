/*
 * Tests MenuTo and PickList with scripted keys fed to a Rig, checking each returned choice and,
 * for MenuTo, that no key was left unread. An F2 binding reads the screen while the menu still
 * waits, so colours and the message row are seen mid-choice. PickList cases also check which item
 * ends on the rectangle's first row.
 */
#include "platform/console/menu.h"

#include <gtest/gtest.h>

#include "platform/console/picklist.h"
#include "platform/console/widget_test_rig.h"

namespace veldor::console {
namespace {

std::vector<MenuPrompt> ThreePrompts() {
  // The blank before "Supprimer" checks that a typed character matches the first non-blank
  // character.
  return {{5, 10, "Modifier", "change it"}, {6, 10, "Imprimer", "print it"}, {7, 10, " Supprimer", "drop"}};
}

// Under wrap, Down three times from prompt 2 goes 3, 1, 2; "z" matches no prompt, so the keys
// after it still move the bar.
TEST(MenuTo, MovesWrapsAndChooses) {
  struct Case {
    bool wrap;
    int start;
    const char* keys;
    int chosen;
  } cases[] = {
      {false, 1, "{Up}{Enter}", 1},
      {true, 1, "{Up}{Enter}", 3},
      {false, 3, "{Down}{Enter}", 3},
      {true, 3, "{Right}{Enter}", 1},
      {false, 1, "{End}{Left}{Enter}", 2},
      {false, 3, "{Home}{Enter}", 1},
      {false, 2, "{Esc}", 0},
      {false, 1, "s", 3},  // first non-blank letter, either case
      {false, 1, "I", 2},
      {false, 1, "z{Down}{Enter}", 2},
      {false, 9, "{Enter}", 1},
      {true, 2, "{Down}{Down}{Down}{Enter}", 2},
  };
  for (const Case& c : cases) {
    Rig rig(c.keys);
    rig.con.settings().wrap = c.wrap;
    EXPECT_EQ(MenuTo(rig.con, ThreePrompts(), c.start), c.chosen) << c.keys << " wrap " << c.wrap;
    // A key left pending means the menu returned too early; "s" must return at once.
    EXPECT_EQ(rig.device->pending(), 0u) << c.keys;
  }
}

TEST(MenuTo, HighlightsTheBarShowsMessagesAndRunsBindings) {
  Rig rig("{Down}{F2}{Enter}");
  rig.con.SetColor("W/B,N/W");
  uint8_t first = 0, second = 0;
  std::string message;
  rig.con.SetKey(key::kF2, [&] {
    first = rig.AttrAt(5, 10);
    second = rig.AttrAt(6, 10);
    message = rig.At(23, 0, 10);
  });
  EXPECT_EQ(MenuTo(rig.con, ThreePrompts(), 1, MenuMessage{23, false}), 2);
  EXPECT_EQ(first, rig.con.Standard());
  EXPECT_EQ(second, rig.con.Enhanced());
  // "print it" replaced the longer "change it", so column 8 must now be blank.
  EXPECT_EQ(message, "print it  ");
  EXPECT_EQ(rig.At(6, 10, 8), "Imprimer");
  EXPECT_EQ(MenuTo(rig.con, {}, 1), 0);
}

std::vector<std::string> Alphabet() {
  return {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf", "Hotel", "India", "Juliet"};
}

// The rectangle is 4 rows by 6 columns, so items are cut to 6 characters. PgDn, PgDn, PgUp goes
// Alpha, Echo, India, then back to Echo with Charlie on top.
TEST(PickList, ScrollsAndChooses) {
  struct Case {
    const char* keys;
    int chosen;
    const char* top_row;  // the item on the rectangle's first row afterwards
  } cases[] = {
      {"{Enter}", 1, "Alpha "},       {"{Down 5}{Enter}", 6, "Charli"},
      {"{PgDn}{Enter}", 5, "Echo  "}, {"{PgDn}{PgDn}{PgUp}{Enter}", 5, "Charli"},
      {"{End}{Enter}", 10, "Golf  "}, {"{End}{Home}{Enter}", 1, "Alpha "},
      {"h{Enter}", 8, "Echo  "},      {"{Down 7}e{Enter}", 5, "Echo  "},  // the search goes round
      {"{Esc}", 0, "Alpha "},         {"{Up}{CtrlPgDn}{CtrlPgUp}{Enter}", 1, "Alpha "},
  };
  for (const Case& c : cases) {
    Rig rig(c.keys);
    EXPECT_EQ(PickList(rig.con, 10, 20, 13, 25, Alphabet()), c.chosen) << c.keys;
    EXPECT_EQ(rig.At(10, 20, 6), c.top_row) << c.keys;
  }
}

// Items 2 and 3 cannot be chosen: initial 2 moves forward to 4, Up from 4 skips to 1, and "t"
// finds only unchoosable items, so the bar stays.
TEST(PickList, SkipsItemsThatCannotBeChosen) {
  const std::vector<bool> can = {true, false, false, true};
  const std::vector<std::string> items = {"one", "two", "three", "four"};
  struct Case {
    int initial;
    const char* keys;
    int chosen;
  } cases[] = {{1, "{Down}{Enter}", 4}, {2, "{Enter}", 4}, {4, "{Up}{Enter}", 1}, {1, "t{Enter}", 1}};
  for (const Case& c : cases) {
    Rig rig(c.keys);
    rig.con.SetColor("W/B,N/W,,,GR/B");
    EXPECT_EQ(PickList(rig.con, 0, 0, 5, 9, items, can, c.initial), c.chosen) << c.keys;
    EXPECT_EQ(rig.AttrAt(1, 0), rig.con.Unselected());
    // Six rows for four items, so row 4 is padded blank.
    EXPECT_EQ(rig.At(4, 0, 10), std::string(10, ' '));  // rows past the list are blank
  }
  Rig none("");
  EXPECT_EQ(PickList(none.con, 0, 0, 5, 9, items, {false, false, false, false}), 0);
}

}  // namespace
}  // namespace veldor::console
