/*
 * Tests drawing a single push button, choosing from a horizontal button bar, and picking from the
 * pop-up menu of a code table. Each Rig feeds its scripted keys to the session. When the script
 * runs out, the call throws KeysExhausted, which several tests use to stop a loop midway and
 * inspect the screen it left. Positions are checked as row, column and width through At, CharAt
 * and AttrAt. Colours are compared as attribute bytes through Pair.
 */
#include <gtest/gtest.h>

#include "platform/console/attr.h"
#include "platform/store/error.h"
#include "toolkit/test_rig.h"
#include "toolkit/toolkit.h"

namespace veldor::toolkit {
namespace {

using console::KeysExhausted;
using testing::Rig;

// Parses a colour pair such as "W+/R" into its attribute byte and dereferences the result without
// checking it, so only valid pairs may be passed.
uint8_t Pair(std::string_view p) { return *console::ParsePair(p); }

// Raised, the face " OUI " sits at col + 2 = 12 with the half-block shadow at 17 and the row below
// from 13. Pressed, the face moves to 13 and both shadows are blanked.
TEST(ButtonPush, RaisedHasItsHalfBlockShadowPressedShiftsRightWithout) {
  Rig r;
  r.s.con.SetColor("N/B");
  Button_Push(r.s, 5, 10, 0, "OUI", "W+/R");
  EXPECT_EQ(r.At(5, 12, 5), " OUI ");
  EXPECT_EQ(r.AttrAt(5, 12), Pair("W+/R"));
  EXPECT_EQ(r.CharAt(5, 17), 0xDC);
  EXPECT_EQ(r.AttrAt(5, 17), Pair("N/B"));
  EXPECT_EQ(r.At(6, 13, 5), std::string(5, '\xDF'));
  // The cell under the face's first column stays blank, because the lower shadow starts one column
  // to the right.
  EXPECT_EQ(r.CharAt(6, 12), ' ');

  Button_Push(r.s, 5, 10, 0, "OUI", "W+/R", true);
  // Pressing blanks from column 12, so the first cell takes the colour in force and the face now
  // starts at 13.
  EXPECT_EQ(r.At(5, 12, 6), "  OUI ");
  EXPECT_EQ(r.AttrAt(5, 12), Pair("N/B"));
  EXPECT_EQ(r.At(6, 12, 6), std::string(6, ' '));

  // Column 0 plus offset 4 puts the face at 4 + 2 = 6.
  Button_Push(r.s, 8, 0, 4, "X");  // no colour: the one in force
  EXPECT_EQ(r.At(8, 6, 3), " X ");
  EXPECT_EQ(r.AttrAt(8, 6), Pair("N/B"));
}

// Letters choose at once, matched in either case. Enter and Space accept the current button.
// Arrows wrap around. Esc, unknown letters and Up do nothing.
TEST(ButtonHorizon, ChoosesWithLettersArrowsEnterAndSpaceIgnoringTheRest) {
  const std::vector<std::string> oui_non = {"OUI", "NON"};
  struct Case {
    const char* keys;
    int selected;
    int expected;
  } cases[] = {
      {"n", 1, 2},
      {"N", 1, 2},
      {"o", 2, 1},
      {"{Enter}", 2, 2},
      {"{Space}", 1, 1},
      {"{Right}{Enter}", 2, 1},
      {"{Left}{Enter}", 1, 2},
      {"{Esc}z{Up}{Enter}", 1, 1},
      {"{Enter}", 7, 2},  // out of range: clamped
  };
  for (const Case& c : cases) {
    Rig r(c.keys);
    EXPECT_EQ(Button_Horizon(r.s, 3, 0, c.selected, oui_non), c.expected) << c.keys;
  }
  Rig r("b");
  EXPECT_EQ(Button_Horizon(r.s, 3, 0, 1, {" Abandon", " bis", "Bof"}), 2);  // first of the letter, trimmed
}

TEST(ButtonHorizon, LaysOutButtonsByTheirOffsetsAndRestoresColourAndCursor) {
  Rig r;
  r.s.con.SetColor("W/B,N/W");
  r.s.con.SetCursor(true);
  // No keys are scripted, so the bar throws at its first key read, after the first draw.
  EXPECT_THROW(Button_Horizon(r.s, 4, 10, 2, {"A", "BB", "CCC"}), KeysExhausted);
  // Offsets 0, (1 + 4) x 1, then (2 + 4) x 2.
  EXPECT_EQ(r.At(4, 12, 3), " A ");
  EXPECT_EQ(r.At(4, 17, 4), " BB ");
  EXPECT_EQ(r.At(4, 24, 5), " CCC ");
  EXPECT_EQ(r.AttrAt(4, 18), Pair("W+/R"));  // the selected one
  EXPECT_EQ(r.AttrAt(4, 13), Pair("N+/N"));
  // The colour in force "W/B,N/W" becomes the shadow colour "N/B,N/W", black on the same
  // background.
  EXPECT_EQ(r.AttrAt(5, 14), Pair("N/B"));  // shadow: black on the background in force
  // The keys ran out inside the bar: colour and cursor are given back all the same.
  EXPECT_TRUE(r.s.con.CursorOn());
  EXPECT_EQ(r.s.con.Color().substr(0, 8), "W/B,N/W,");

  // From button 2, Right moves to 3 and Enter accepts it.
  Rig done("{Right}{Enter}");
  done.s.con.SetColor("W/B,N/W");
  EXPECT_EQ(Button_Horizon(done.s, 4, 10, 2, {"A", "BB", "CCC"}), 3);
  EXPECT_EQ(done.s.con.Color().substr(0, 8), "W/B,N/W,");
  EXPECT_TRUE(done.s.con.CursorOn());
  EXPECT_EQ(done.At(4, 24, 5), " CCC ");  // left raised after its press
  EXPECT_EQ(done.AttrAt(4, 25), Pair("W+/R"));
}

// Each test opens its code table in area 5, the area whose TableDef is LITCOD.
class KvoMenu : public ::testing::Test {
 protected:
  // Opens a code table of `n` codes "01".."nn" in area 5.
  void Open(Rig& r, int n) {
    std::vector<std::string> codes;
    // Codes are zero-padded to two characters: 1 gives "01" and 12 gives "12".
    for (int i = 1; i <= n; ++i) codes.push_back(std::string(i < 10 ? "0" : "").append(std::to_string(i)));
    r.MakeCodeTable("LITCOD", codes);
    r.s.ws.Select(5);
    ASSERT_TRUE(r.s.ws.Use(r.Data("LITCOD.DBF")));
  }
};

TEST_F(KvoMenu, ListsCodesUnderTheTitleAndReturnsTheChosenOne) {
  Rig r("{Down 2}{Enter}");
  Open(r, 3);
  EXPECT_EQ(KVOMENU(r.s, "TYPE DE CONTACT", "  "), "02");
  EXPECT_EQ(r.s.ws.Current().RecNo(), 2);
  // Width 16 + max(15, 2 + 3 + 20) = 41: box from the whole part of
  // 40 - 41 / 2 = 19.5 to that of 40 + 41 / 2 = 60.5, so from column 19 to 60.
  EXPECT_EQ(r.CharAt(2, 19), 0xC9);
  EXPECT_EQ(r.CharAt(9, 60), 0xBC);               // title row 3 + 3 codes + 3
  EXPECT_EQ(r.At(3, 32, 15), "TYPE DE CONTACT");  // 40 - 15 / 2, whole part
  EXPECT_EQ(r.At(4, 21, 39), std::string(39, '\xCD'));
  // The return line is padded with blanks to the full line length, 25 here.
  EXPECT_EQ(r.At(5, 27, 25), "R E T O U R              ");
  EXPECT_EQ(r.At(6, 27, 25), "01 - LIBELLE 01          ");
  EXPECT_EQ(r.At(8, 27, 5), "03 - ");
}

TEST_F(KvoMenu, ReturnLineAndEscGiveTwoSpaces) {
  for (const char* keys : {"{Enter}", "{Down}{Up}{Enter}", "{Esc}"}) {
    Rig r(keys);
    Open(r, 2);
    EXPECT_EQ(KVOMENU(r.s, "CODES", "  "), "  ") << keys;
  }
}

// With an active index, the current code is found by Seek, but the lines stay in record order.
TEST_F(KvoMenu, StartsOnTheCurrentCodeInRecordOrderAndKeepsTheIndexOrder) {
  Rig r;
  r.MakeCodeTable("LITCOD", {"03", "01", "02"});
  r.s.ws.Select(5);
  ASSERT_TRUE(r.s.ws.Use(r.Data("LITCOD.DBF")));
  r.s.ws.Current().CreateIndex(r.Data("LITCOD.NTX"), "CODE");
  EXPECT_THROW(KVOMENU(r.s, "CODES", "02"), KeysExhausted);
  // Lines in record order; "02" is record 3, hence line 4, highlighted.
  EXPECT_EQ(r.At(6, 27, 2), "03");
  EXPECT_EQ(r.At(8, 27, 2), "02");
  EXPECT_EQ(r.AttrAt(8, 28), Pair("W+/R"));
  EXPECT_EQ(r.AttrAt(5, 28), Pair("BG/B"));

  r.Keys("{Up}{Enter}");
  r.s.ws.Current().SetOrder(1);
  EXPECT_EQ(KVOMENU(r.s, "CODES", "02"), "01");
  EXPECT_EQ(r.s.ws.Current().IndexOrd(), 1);
  EXPECT_EQ(r.s.ws.Current().RecNo(), 2);
}

TEST_F(KvoMenu, ATableWithoutCodeAndLabelIsReportedByName) {
  Rig r("{Enter}");
  const std::string path = r.Data("WRONG.DBF");
  // CODE is numeric here, so the character-field check must reject the table.
  r.s.ws.CreateTable(path, {{"CODE", 'N', 2, 0}, {"LIBELLE", 'C', 20, 0}});
  ASSERT_TRUE(r.s.ws.Use(path));
  try {
    KVOMENU(r.s, "CODES", "  ");
    ADD_FAILURE() << "no error";
  } catch (const store::StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("WRONG.DBF"), std::string::npos) << e.what();
  }
  EXPECT_EQ(r.device->pending(), 1u);  // nothing was shown or read
}

// 18 codes give title row 1, return line on row 3 and code 18 on row 21.
TEST_F(KvoMenu, EighteenCodesPutTheTitleOnRowOne) {
  Rig r("{Esc}");
  Open(r, 18);
  KVOMENU(r.s, "CODES", "  ");
  EXPECT_EQ(r.At(1, 37, 5), "CODES");
  EXPECT_EQ(r.At(3, 27, 11), "R E T O U R");
  EXPECT_EQ(r.At(21, 27, 5), "18 - ");
  EXPECT_EQ(r.CharAt(22, 19), 0xC8);  // 1 + 18 + 3
}

// With 30 codes, 1 + 30 + 3 = 34 rows exceed the screen, so the frame is cut at the last row and
// the lines scroll inside it. End reaches the last code.
TEST_F(KvoMenu, MoreCodesThanTheScreenHoldsScrollInsideTheFrame) {
  Rig r("{End}{Enter}");
  Open(r, 30);
  EXPECT_EQ(KVOMENU(r.s, "CODES", "  "), "30");
  EXPECT_EQ(r.CharAt(24, 19), 0xC8);
  EXPECT_EQ(r.At(23, 27, 5), "30 - ");
}

}  // namespace
}  // namespace veldor::toolkit
