/*
 * Tests the window, confirmation, alarm, colour, key-binding and value routines on a Rig, which
 * scripts the keys read and shows the screen's characters and attributes. A Rig with no key left
 * makes the next read throw KeysExhausted. Several tests use that to stop a routine while its box
 * is still drawn, then inspect the box. Each case that reads keys builds its own Rig, so no script
 * carries over from one case to the next.
 */
#include <gtest/gtest.h>

#include "platform/console/attr.h"
#include "toolkit/test_rig.h"
#include "toolkit/toolkit.h"

namespace veldor::toolkit {
namespace {

using console::KeysExhausted;
using testing::Rig;

// The corner bytes of the double frame WIN draws.
constexpr uint8_t kTopLeft = 0xC9, kTopRight = 0xBB, kBottomLeft = 0xC8, kBottomRight = 0xBC;

// Dereferences the parse result, so each pair written in these tests must parse.
uint8_t Pair(std::string_view p) { return *console::ParsePair(p); }

// The cells of the whole screen, the cursor left out.
std::vector<console::Cell> Cells(const Rig& r) { return r.s.con.Save(0, 0, 24, 79).cells; }

TEST(Win, FramesCentresTextsAndGivesBackTheScreen) {
  Rig r;
  r.s.con.SetColor("W/B");
  r.s.con.Say(7, 12, "UNDERNEATH");
  const auto before = Cells(r);
  console::Screen::Saved buffer;
  WIN(r.s, 5, 10, 9, 30, buffer, "TITRE");
  EXPECT_EQ(r.CharAt(5, 10), kTopLeft);
  EXPECT_EQ(r.CharAt(9, 30), kBottomRight);
  EXPECT_EQ(r.At(5, 18, 5), "TITRE");               // (10 + 1 + 30 - 5) / 2
  EXPECT_EQ(r.At(9, 12, 17), "Esc pour terminer");  // the default foot
  EXPECT_EQ(r.At(7, 12, 10), std::string(10, ' '));
  // W/B brightened by HLON inside WIN.
  EXPECT_EQ(r.AttrAt(7, 12), Pair("W+/B"));         // drawn brightened
  // Color() returns the whole set, so only its first pair is compared.
  EXPECT_EQ(r.s.con.Color().substr(0, 4), "W/B,");  // colour in force unchanged
  WOUT(r.s, 5, 10, 9, 30, buffer);
  EXPECT_EQ(Cells(r), before);

  WIN(r.s, 5, 10, 9, 30, buffer, "", "");  // an empty foot leaves the frame whole
  // Nineteen double horizontal bars fill columns 11 to 29 between the corners.
  EXPECT_EQ(r.At(9, 11, 19), std::string(19, '\xCD'));
}

TEST(Confirm, QuitterBoxStandsOnRowsTenToThirteenColumns25To54) {
  Rig r;  // no key: the box stays up when the script runs dry
  EXPECT_THROW(CONFIRM(r.s, {}, {}, "", "QUITTER"), KeysExhausted);
  EXPECT_EQ(r.CharAt(10, 25), kTopLeft);
  EXPECT_EQ(r.CharAt(10, 54), kTopRight);
  EXPECT_EQ(r.CharAt(13, 25), kBottomLeft);
  EXPECT_EQ(r.CharAt(13, 54), kBottomRight);
  EXPECT_EQ(r.At(11, 28, 7), "QUITTER");
  EXPECT_EQ(r.AttrAt(11, 28), Pair("W+/R"));
  // Buttons from column 25 + 4 + 7: OUI highlighted, NON seven columns on.
  EXPECT_EQ(r.At(11, 38, 5), " OUI ");
  EXPECT_EQ(r.AttrAt(11, 39), Pair("W+/R"));
  EXPECT_EQ(r.At(11, 45, 5), " NON ");
  EXPECT_EQ(r.AttrAt(11, 46), Pair("N+/N"));
  // The half-block shadow of the raised OUI button, below it and at its right end.
  EXPECT_EQ(r.At(12, 39, 5), std::string(5, '\xDF'));
  EXPECT_EQ(r.CharAt(11, 43), 0xDC);
}

TEST(Confirm, AnswersOnlyToArrowsEnterSpaceAndTheTwoLetters) {
  // The last two cases show that Esc, F10, Up, Down and letters other than O and N leave the box
  // waiting until a choice key comes.
  struct Case {
    const char* keys;
    const char* default_answer;
    bool expected;
  } cases[] = {
      {"o", "", true},
      {"N", "", false},
      {"n", "", false},
      {"{Enter}", "", true},
      {"{Enter}", "N", false},
      {"{Space}", "N", false},
      {"{Right}{Enter}", "", false},
      {"{Right}{Enter}", "N", true},  // right arrow on NON wraps to OUI
      {"{Left}{Enter}", "", false},   // left arrow on OUI wraps to NON
      {"{Esc}{Esc}x{F10}{Up}O", "N", true},
      {"{Esc}{Down}q{Enter}", "", true},
  };
  for (const Case& c : cases) {
    Rig r(c.keys);
    EXPECT_EQ(CONFIRM(r.s, {}, {}, c.default_answer), c.expected) << c.keys << " default " << c.default_answer;
  }
}

TEST(Confirm, LeavesScreenColourAndCursorAsTheyWereAndSwallowsTypeAhead) {
  // "n" chooses NON; "x" and "y" each cut one of the button's two pauses short and are swallowed.
  Rig r("nxy");
  r.s.con.SetColor("GR+/BG");
  r.s.con.Say(11, 30, "BEHIND THE BOX");
  r.s.con.SetPos(4, 7);
  const console::Screen before = r.s.con.screen();
  const std::string colour = r.s.con.Color();
  EXPECT_FALSE(CONFIRM(r.s));
  EXPECT_EQ(r.s.con.screen(), before);
  EXPECT_EQ(r.s.con.Color(), colour);
  EXPECT_EQ(r.s.con.Row(), 4);
  EXPECT_EQ(r.s.con.Col(), 7);
  // The two keys typed ahead ended the button's pauses and are gone.
  EXPECT_EQ(r.device->pending(), 0u);
}

TEST(Alarm, BoxGoesBelowTheCursorUpToRow12AndAboveItFromRow13) {
  // Tops follow ALARM's rule: cursor row + 3 up to row 12 (0 gives 3, 12 gives 15), and row - 6
  // from row 13 (13 gives 7, 24 gives 18).
  struct Case {
    int cursor_row, top;
  } cases[] = {{12, 15}, {13, 7}, {0, 3}, {24, 18}};
  for (const Case& c : cases) {
    Rig r;
    r.s.con.SetPos(c.cursor_row, 5);
    EXPECT_THROW(ALARM(r.s, "FICHIER ABSENT"), KeysExhausted);
    // Left edge for the 14-letter message: 37 - 7 = 30, right edge 49.
    const int left = 37 - 14 / 2;
    EXPECT_EQ(r.CharAt(c.top, left), kTopLeft) << c.cursor_row;
    EXPECT_EQ(r.CharAt(c.top + 2, left + 5 + 14), kBottomRight) << c.cursor_row;
    EXPECT_EQ(r.At(c.top + 1, left + 3, 14), "FICHIER ABSENT") << c.cursor_row;
    EXPECT_EQ(r.AttrAt(c.top + 1, left + 3), Pair("W+/R"));
    // The foot centres as in WIN: (30 + 1 + 49 - 9) / 2 = 35.
    EXPECT_EQ(r.At(c.top + 2, (left + 1 + left + 19 - 9) / 2, 9), "Tapez Esc") << c.cursor_row;
  }
}

TEST(Alarm, WaitsForEscAloneThenRestoresEverything) {
  // Keys before Esc, Enter and F2 included, are swallowed; the z after it stays unread.
  Rig r("x{Enter}{F2}{Esc}z");
  r.s.con.SetPos(20, 40);
  r.s.con.Stuff({'q'});  // typed before the message appeared: dropped
  const console::Screen before = r.s.con.screen();
  EXPECT_TRUE(ALARM(r.s, "ERREUR"));
  EXPECT_EQ(r.s.con.screen(), before);
  EXPECT_EQ(r.s.con.Row(), 20);
  EXPECT_EQ(r.s.con.Col(), 40);
  EXPECT_EQ(r.s.con.TypeaheadSize(), 0u);
  EXPECT_EQ(r.device->pending(), 1u);  // "z" is left for whoever reads next
}

TEST(Colours, HlonBrightensTheStandardForegroundAndHloffPicksTheScreenSet) {
  Rig r;
  HLOFF(r.s);
  // W/R+ reads back as W+/R, and the empty pairs as N/N.
  EXPECT_EQ(r.s.con.Color(), "BG/B,W+/R,N/N,N/N,W/R");
  HLON(r.s);
  // Only the first pair gains the '+'.
  EXPECT_EQ(r.s.con.Color(), "BG+/B,W+/R,N/N,N/N,W/R");
  HLOFF(r.s, true);
  EXPECT_EQ(r.s.con.Color().substr(0, 9), "N/W,W+/R,");

  Rig mono("", false, false);
  mono.s.con.SetColor("GR/B,W/N");
  // On this console HLOFF takes its last branch, so the colour becomes the default ColorSet.
  HLOFF(mono.s);
  EXPECT_EQ(mono.s.con.Color(), console::ColorSet().ToString());
}

TEST(Keysoff, UnbindsF2ToF10AndEnterButLeavesF1) {
  Rig r("{F10}{Enter}{F5}{F1}x");
  std::vector<int> ran;
  for (int k : {console::key::kF1, console::key::kF2, console::key::kF5, console::key::kF10, console::key::kEnter})
    r.s.con.SetKey(k, [&ran, k] { ran.push_back(k); });
  KEYSOFF(r.s);
  std::vector<int> returned;
  // F1 ran its binding and was consumed, so the four reads return F10, Enter, F5 and x, none of
  // which ran.
  for (int i = 0; i < 4; ++i) returned.push_back(r.s.con.WaitKey(0));
  EXPECT_EQ(ran, std::vector<int>{console::key::kF1});
  EXPECT_EQ(returned, (std::vector<int>{console::key::kF10, console::key::kEnter, console::key::kF5, 'x'}));
}

TEST(Pad, TrimsThenFillsWithLeadingZeros) {
  // The last case shows length 0: the text comes back trimmed, with no zero added.
  struct Case {
    const char* text;
    int length;
    const char* expected;
  } cases[] = {
      {" 42 ", 5, "00042"}, {"ABCDEF", 5, "ABCDEF"}, {"12345", 5, "12345"},
      {"", 3, "000"},       {"   ", 2, "00"},        {" 7", 0, "7"},
  };
  for (const Case& c : cases) EXPECT_EQ(PAD(c.text, c.length), c.expected) << '"' << c.text << '"';
}

TEST(XRef, SeeksInTheOtherTableAndComesBackToTheSelectedArea) {
  Rig r;
  // CODE values in record order, so "A1" is record 2.
  r.MakeCodeTable("STOCK", {"B2", "A1", "C3"});
  r.s.ws.Select(2);
  ASSERT_TRUE(r.s.ws.Use(r.Data("STOCK.DBF"), "ART"));
  r.s.ws.Current().CreateIndex(r.Data("STCREF.NTX"), "CODE");
  r.s.ws.Select(7);
  // The lower-case alias finds the area opened as ART.
  EXPECT_TRUE(X_REF(r.s, Value::Str("A1"), "art"));
  EXPECT_EQ(r.s.ws.Selected(), 7);
  EXPECT_EQ(r.s.ws.Area("ART")->RecNo(), 2);  // left where the seek found it
  EXPECT_FALSE(X_REF(r.s, Value::Str("B9"), "ART"));
  // A failed seek leaves ART at end of file.
  EXPECT_TRUE(r.s.ws.Area("ART")->Eof());
  EXPECT_FALSE(X_REF(r.s, Value::Str("A1"), "NOTOPEN"));
  EXPECT_EQ(r.s.ws.Selected(), 7);
}

TEST(Sysdate, IsTodayUpToTheLatestWorkingDate) {
  Rig r;  // today is 15/03/2024
  struct Case {
    Date limit, expected;
  } cases[] = {
      {Date::FromYmd(2024, 3, 14), Date::FromYmd(2024, 3, 14)},
      {Date::FromYmd(2024, 3, 15), Date::FromYmd(2024, 3, 15)},
      {Date::FromYmd(2025, 1, 1), Date::FromYmd(2024, 3, 15)},
      {Date(), Date::FromYmd(2024, 3, 15)},  // no limit set
  };
  for (const Case& c : cases) {
    // An empty Date as limit is an empty MDAT_MAX, which SYSDATE ignores.
    r.s.pub.MDAT_MAX = c.limit;
    EXPECT_EQ(SYSDATE(r.s), c.expected) << c.limit.Dmy();
  }
}

}  // namespace
}  // namespace veldor::toolkit
