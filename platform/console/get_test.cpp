/*
 * Checks Transform against a table of values and pictures, then drives whole reads through Rig,
 * built from a key script. Each case adds variables with AddVar and runs Read. It then compares
 * the variables, the text and colours left on screen (read back with At and AttrAt), the beeps,
 * the key that ended the read and the keys still pending.
 */
#include "platform/console/get.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/common/cp850.h"
#include "platform/console/picture.h"
#include "platform/console/widget_test_rig.h"

namespace veldor::console {
namespace {

// ---- display through a picture

TEST(Transform, WritesValuesThroughPictures) {
  // Notable rows: 12345 through "999" overflows to asterisks, and "0102" through "99-99" shows
  // "01-2 ", the literal '-' standing where the value's '0' at index 2 would be.
  struct Case {
    Value value;
    const char* picture;
    std::string shown;
  } cases[] = {
      {Value::Num(12), "9999", "  12"},
      {Value::Num(-5), "9999", "  -5"},
      {Value::Num(1234.567, 3), "9999.99", "1234.57"},
      {Value::Num(0.5, 2), ".99", ".50"},
      {Value::Num(12345), "999", "***"},
      {Value::Num(0), "@Z ######.##", "         "},
      {Value::Num(12.5, 2), "@Z ######.##", "    12.50"},
      {Value::Num(1234567), "9,999,999", "1,234,567"},
      {Value::Num(4567), "9,999,999", "    4,567"},
      {Value::Num(7, 2), "", "         7.00"},
      {Value::Str("dupont"), "@!", "DUPONT"},
      {Value::Str("\x82t\x82"), "@!", "\x90T\x90"},  // été -> ÉTÉ in code page 850
      {Value::Str("abcdefgh"), "@S3", "abc"},
      {Value::Str("0102"), "99-99", "01-2 "},
      {Value::Str("ab"), "!XXX", "Ab  "},
      {Value::Dat(Date::FromYmd(2024, 2, 1)), "", "01/02/24"},
      {Value::Bool(true), "Y", "Y"},
      {Value::Bool(false), "", "F"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Transform(c.value, c.picture), c.shown) << c.picture;
  }
}

// ---- typing into one field: what the keys make of the value

struct TypeCase {
  Value start;
  const char* picture;
  int width;
  const char* keys;
  Value want;
  std::string shown_after;  // what stands in the field once it was left
};

TEST(Get, TypingThroughPictures) {
  // In "99999" the 'a' is refused, so "7501 " is kept. In "A9" the '1' is refused at 'A'; Z and 3
  // then fill the field, which ends the read before Enter. Ins on "ABCD" is refused because D
  // would be pushed out.
  const TypeCase cases[] = {
      {Value::Str("DUPONT    "), "@!", 0, "martin{Enter}", Value::Str("MARTIN    "), "MARTIN    "},
      {Value::Str("ABC  "), "@K", 0, "x{Enter}", Value::Str("x    "), "x    "},
      {Value::Str("ABC  "), "", 0, "x{Enter}", Value::Str("xBC  "), "xBC  "},
      {Value::Str("     "), "99999", 0, "75a01{Enter}", Value::Str("7501 "), "7501 "},
      {Value::Str("ab"), "A9", 0, "1Z3{Enter}", Value::Str("Z3"), "Z3"},
      {Value::Num(0), "9999", 0, "123{Enter}", Value::Num(123), " 123"},
      {Value::Num(12.5, 2), "9999.99", 0, "7.25{Enter}", Value::Num(7.25, 2), "   7.25"},
      {Value::Num(12.5, 2), "9999.99", 0, "{Enter}", Value::Num(12.5, 2), "  12.50"},
      {Value::Num(3, 2), "", 8, "-5{Enter}", Value::Num(-5, 2), "   -5.00"},
      {Value::Num(0), "@Z 9999", 0, "{Enter}", Value::Num(0), "    "},
      {Value::Num(123456), "999", 0, "{Right}{Enter}", Value::Num(123456), "***"},
      {Value::Dat(Date()), "", 0, "010224{Enter}", Value::Dat(Date::FromYmd(2024, 2, 1)), "01/02/24"},
      {Value::Dat(Date::FromYmd(1999, 5, 3)), "", 0, "{CtrlY}{Enter}", Value::Dat(Date()), "  /  /  "},
      {Value::Bool(false), "Y", 0, "xy{Enter}", Value::Bool(true), "Y"},
      {Value::Bool(true), "", 0, "f{Enter}", Value::Bool(false), "F"},
      {Value::Str("dupont"), "@S3", 0, "{End}x{Enter}", Value::Str("duponx"), "dup"},
      {Value::Str("ABCD "), "", 0, "{Ins}X{Enter}", Value::Str("XABCD"), "XABCD"},
      {Value::Str("ABCD"), "", 0, "{Ins}X{Enter}", Value::Str("ABCD"), "ABCD"},  // nothing pushed out
      {Value::Str("HELLO WORLD"), "", 0, "{Right 5}{CtrlY}{Enter}", Value::Str("HELLO      "), "HELLO      "},
      {Value::Str("HELLO WORLD"), "", 0, "{CtrlT}{Enter}", Value::Str("WORLD      "), "WORLD      "},
      {Value::Str("ABC  "), "", 0, "{End}{Backspace}{Enter}", Value::Str("AB   "), "AB   "},
      {Value::Str("ABC"), "", 0, "X{Backspace}{Del}{Enter}", Value::Str("C  "), "C  "},
      {Value::Str("ABC"), "", 0, "XY{CtrlU}{Enter}", Value::Str("ABC"), "ABC"},
      {Value::Str("ABC"), "", 0, "{End}Z{Enter}", Value::Str("ABZ"), "ABZ"},
      {Value::Str("AB"), "", 5, "{End}C{Enter}", Value::Str("ABC  "), "ABC  "},
      {Value::Str("one two"), "", 0, "{End}{CtrlLeft}{CtrlLeft}{CtrlRight}X{Enter}", Value::Str("one Xwo"), "one Xwo"},
      {Value::Str("ABCDEF"), "XX", 0, "yz", Value::Str("yzCDEF"), "yz"},  // the tail past the template is kept
  };
  for (const TypeCase& c : cases) {
    Rig rig(c.keys);
    Value v = c.start;
    GetList gets(rig.con);
    // Width is called on every row; 0 leaves the width to the value.
    gets.AddVar(5, 10, v, c.picture).Width(c.width);
    gets.Read();
    EXPECT_EQ(v, c.want) << c.picture << " / " << c.keys;
    // The field is redrawn from the variable when left, with the cursor back on its first
    // position, so the "@S3" row shows "dup" again.
    EXPECT_EQ(rig.At(5, 10, int(c.shown_after.size())), c.shown_after) << c.picture << " / " << c.keys;
  }
}

TEST(Get, ImpossibleDateBeepsAndKeepsTheCursorInTheField) {
  // "310223" fills the date as 31/02/23 and asks to move on. Acceptable refuses it with the one
  // beep. Home and "28" rewrite the day, Enter assigns it, and the second Enter leaves the next
  // field, ending the read.
  Rig rig("310223{Home}28{Enter}{Enter}");
  Value d = Value::Dat(Date());
  Value next = Value::Str("X");
  GetList gets(rig.con);
  gets.AddVar(3, 0, d);
  gets.AddVar(4, 0, next);
  EXPECT_TRUE(gets.Read());
  EXPECT_EQ(d.date(), Date::FromYmd(2023, 2, 28));
  EXPECT_EQ(rig.Beeps(), 1u);
  EXPECT_EQ(rig.con.LastKey(), key::kEnter);
  EXPECT_EQ(rig.device->pending(), 0u);
}

// ---- reading a form: moving, ending, abandoning

TEST(GetList, ValidationHoldsTheCursorUntilItPasses) {
  // "XX" fills a and fails (1). Up leaves with the refused flag set and fails again (2), and Enter
  // does too (3). "OK" overwrites the rebuilt buffer and passes (4), and "Z" fills b, the last
  // field, ending the read.
  Rig rig("XX{Up}{Enter}OKZ");
  Value a = Value::Str("  "), b = Value::Str(" ");
  int checks = 0;
  GetList gets(rig.con);
  gets.AddVar(1, 0, a).Valid([&] {
    ++checks;
    return a.str() == "OK";  // reads the field itself: the value is already assigned
  });
  gets.AddVar(2, 0, b);
  gets.Read();
  EXPECT_EQ(a.str(), "OK");
  EXPECT_EQ(b.str(), "Z");
  EXPECT_EQ(checks, 4);  // full "XX", Up, Enter, then "OK" filled
}

TEST(GetList, ARefusedValueIsTakenBackAndEscLeavesTheFieldAsItWas) {
  // "X" makes "XK", which is judged and refused on Enter, so a goes back to "OK". Esc then
  // abandons with nothing assigned, and Read returns false.
  Rig rig("X{Enter}{Esc}");
  Value a = Value::Str("OK");
  std::vector<std::string> judged;
  GetList gets(rig.con);
  gets.AddVar(1, 0, a).Valid([&] {
    judged.push_back(a.str());
    return a.str() == "OK";
  });
  EXPECT_FALSE(gets.Read());
  EXPECT_EQ(judged, (std::vector<std::string>{"XK"}));  // judged in the field itself
  EXPECT_EQ(a.str(), "OK");                             // then taken back
  EXPECT_EQ(rig.At(1, 0, 2), "OK");
}

TEST(GetList, EscapeAbandonsTheFieldOnlyWhenAllowed) {
  struct Case {
    bool escape;
    const char* keys;
    const char* want_a;
    const char* want_b;
    bool updated;
    int last_key;
  } cases[] = {
      {true, "X{Esc}", "AAA", "BB", false, key::kEsc},
      {true, "X{Enter}Y{Esc}", "XAA", "BB", true, key::kEsc},  // the first field was already left
      {false, "X{Esc}{Enter}Y{Enter}", "XAA", "YB", true, key::kEnter},
      {true, "{PgDn}", "AAA", "BB", false, key::kPgDn},
      {true, "Z{CtrlW}", "ZAA", "BB", true, key::kCtrlW},
      {true, "{Down}{Down}", "AAA", "BB", false, key::kDown},
      {true, "{Up}{Up}Q{Enter}{Enter}", "QAA", "BB", true, key::kEnter},  // Up on the first field stays
  };
  // With escape off, the Esc in the third row is ignored. In the last row each Up leaves the first
  // field and edits it again.
  for (const Case& c : cases) {
    Rig rig(c.keys);
    Value a = Value::Str("AAA"), b = Value::Str("BB");
    GetList gets(rig.con);
    gets.set_escape(c.escape);
    gets.AddVar(1, 0, a);
    gets.AddVar(2, 0, b);
    EXPECT_EQ(gets.Read(), c.updated) << c.keys;
    EXPECT_EQ(a.str(), c.want_a) << c.keys;
    EXPECT_EQ(b.str(), c.want_b) << c.keys;
    EXPECT_EQ(rig.con.LastKey(), c.last_key) << c.keys;
    EXPECT_EQ(rig.device->pending(), 0u) << c.keys;
    EXPECT_EQ(gets.size(), 0u);
  }
}

TEST(GetList, AKeyActionEndsTheReadWithoutAssigningTheFieldBeingEdited) {
  // Esc not allowed: the action ends the read all the same; the later
  // fields are never reached, the field typed into keeps what the action
  // put there, and the next read is not ended by the earlier action.
  Rig rig("ab{F5}xy{Enter}");
  // "ab" goes into a's buffer, then F5's action overwrites a and calls Terminate. The read ends
  // before b is reached, a is redrawn with "CHO ", and the typed "ab" is lost.
  Value a = Value::Str("    "), b = Value::Str("  ");
  GetList gets(rig.con);
  gets.set_escape(false);
  rig.con.SetKey(key::kF5, [&] {
    a = Value::Str("CHO ");
    gets.Terminate();
  });
  gets.AddVar(1, 0, a);
  gets.AddVar(2, 0, b);
  EXPECT_FALSE(gets.Read());
  EXPECT_EQ(a.str(), "CHO ");
  EXPECT_EQ(rig.At(1, 0, 4), "CHO ") << "shown again with the action's value";
  EXPECT_EQ(b.str(), "  ");
  EXPECT_EQ(gets.size(), 0u) << "the pending fields are dropped";
  gets.AddVar(2, 0, b);
  // The second read gets the keys left over: "xy" fills b and ends it.
  gets.Read();
  EXPECT_EQ(b.str(), "xy");
}

TEST(GetList, ConfirmDecidesWhetherAFullFieldMovesOn) {
  for (bool confirm : {false, true}) {
    // Without confirm, "AB" fills a and moves on, so 'C' lands in b. With confirm, 'C' beeps in
    // the full a, Enter leaves a, and b stays unchanged.
    Rig rig("ABC{Enter}{Enter}{Enter}");
    rig.con.settings().confirm = confirm;
    Value a = Value::Str("  "), b = Value::Str("  "), c = Value::Str("  ");
    GetList gets(rig.con);
    gets.AddVar(1, 0, a);
    gets.AddVar(2, 0, b);
    gets.AddVar(3, 0, c);
    gets.Read();
    EXPECT_EQ(a.str(), "AB");
    EXPECT_EQ(b.str(), confirm ? "  " : "C ");
    EXPECT_EQ(rig.Beeps(), confirm ? 1u : 0u);
    EXPECT_EQ(rig.At(2, 0, 2), b.str());
  }
}

TEST(GetList, PreconditionSkipsFieldsBothWays) {
  // "1" fills the one-position a and skips b to reach c. Up skips b back to a, "9" overwrites and
  // moves to c, and "3" fills c, the last field.
  Rig rig("1{Up}93");
  Value a = Value::Str(" "), b = Value::Str("-"), c = Value::Str(" ");
  GetList gets(rig.con);
  gets.AddVar(1, 0, a);
  gets.AddVar(2, 0, b).When([] { return false; });
  gets.AddVar(3, 0, c);
  gets.Read();
  EXPECT_EQ(a.str(), "9");
  EXPECT_EQ(b.str(), "-");
  EXPECT_EQ(c.str(), "3");
}

TEST(GetList, FieldColoursFollowFocusAndIntensity) {
  Rig rig("{F2}{Enter}{Enter}");
  rig.con.SetColor("W/B,W+/R,,,GR/B");
  Value a = Value::Str("AAA"), b = Value::Str("BBB");
  GetList gets(rig.con);
  gets.AddVar(1, 0, a);
  // Placed while intensity is on, so unfocused it shows the unselected colour.
  EXPECT_EQ(rig.AttrAt(1, 0), rig.con.Unselected());
  rig.con.settings().intensity = false;
  gets.AddVar(2, 0, b);
  EXPECT_EQ(rig.AttrAt(2, 0), rig.con.Standard());
  rig.con.settings().intensity = true;
  uint8_t editing = 0, other = 0;
  int cursor_col = -1;
  rig.con.SetKey(key::kF2, [&] {  // a bound key runs inside the read
    editing = rig.AttrAt(1, 0);
    other = rig.AttrAt(2, 0);
    // The focused field has put the screen cursor on its first column.
    cursor_col = rig.con.Col();
  });
  gets.Read();
  EXPECT_EQ(editing, rig.con.Enhanced());
  EXPECT_EQ(other, rig.con.Standard());  // shown while intensity was off, untouched since
  EXPECT_EQ(cursor_col, 0);
  EXPECT_EQ(rig.AttrAt(1, 0), rig.con.Unselected());
}

TEST(GetList, InsertTogglesAndShowsOnTheScoreboard) {
  // The first Ins turns insert on and shows "Ins". 'X' is inserted at 0, pushing "AB" right into
  // the blank, so "AB  " becomes "XAB ". The second Ins turns insert off and blanks the indicator.
  // These checks rely on the scoreboard setting being on in the rig.
  Rig rig("{Ins}{F2}X{Ins}{F2}{Enter}");
  Value a = Value::Str("AB  ");
  std::string seen[2];
  int n = 0;
  rig.con.SetKey(key::kF2, [&] { seen[n++] = rig.At(0, 60, 3); });
  GetList gets(rig.con);
  gets.AddVar(1, 0, a);
  gets.Read();
  EXPECT_EQ(a.str(), "XAB ");
  EXPECT_EQ(seen[0], "Ins");
  EXPECT_EQ(seen[1], "   ");
  // Read puts back the cells it saved before it started.
  EXPECT_EQ(rig.At(0, 60, 3), "   ");
  rig.con.settings().insert = false;
}

TEST(GetList, ReadWithoutReachableFieldsReturnsAtOnce) {
  Rig rig("");
  Value a = Value::Str("A");
  GetList gets(rig.con);
  // An empty list and a list whose only field is skipped both return false at once.
  EXPECT_FALSE(gets.Read());
  gets.AddVar(1, 0, a).When([] { return false; });
  EXPECT_FALSE(gets.Read());
}

}  // namespace
}  // namespace veldor::console
