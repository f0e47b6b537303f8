#include "platform/console/console.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "platform/common/cp850.h"
#include "platform/console/guards.h"
#include "platform/console/headless.h"

namespace veldor::console {
namespace {

// A console on a headless back end that plays script and does not sleep.
struct Fixture {
  explicit Fixture(std::string_view script = "", bool color = true)
      : backend(new HeadlessBackend(Keys(script), HeadlessBackend::Options{color, false})),
        con(std::unique_ptr<Backend>(backend)) {}
  HeadlessBackend* backend;  // owned by con
  Console con;
};

// ---- colours

TEST(ColorTest, ParsesPairsOverTheSetInForce) {
  struct Case {
    const char* base;
    const char* apply;
    const char* expect;
  };
  const Case cases[] = {
      {"", "W/B", "W/B,N/W,N/N,N/N,N/W"},
      {"", "W/B,N/W,,,W+/B", "W/B,N/W,N/N,N/N,W+/B"},
      {"W/B,GR/RB,R/G,G/R,B/W", ",,,,", "W/B,GR/RB,R/G,G/R,B/W"},  // empty pairs keep
      {"W/B,GR/RB,R/G,G/R,B/W", ",W+/R", "W/B,W+/R,R/G,G/R,B/W"},
      {"", "W/R+", "W+/R,N/W,N/N,N/N,N/W"},    // "+" anywhere brightens the foreground
      {"", "GR*/N", "GR*/N,N/W,N/N,N/N,N/W"},  // blinking
      {"", "w+*/bg", "W+*/BG,N/W,N/N,N/N,N/W"},
      {"", " gb / r ", "BG/R,N/W,N/N,N/N,N/W"},
      {"", "RB", "RB/N,N/W,N/N,N/N,N/W"},  // a side left out is black
      {"", "/R", "N/R,N/W,N/N,N/N,N/W"},
      {"W/B", "X/Y,Q", "W/B,N/W,N/N,N/N,N/W"},  // not colours: kept
      {"W/B", "W//B", "W/B,N/W,N/N,N/N,N/W"},
      {"", "W/B,N/W,N,N,W/R,G/G", "W/B,N/W,N/N,N/N,W/R"},  // a sixth pair is ignored
      {"BG/B,W/R+,,,W/R", "", "W/N,N/W,N/N,N/N,N/W"},      // empty: the start-up set
      {"BG/B,W/R+,,,W/R", "BG+/B,W/R+,,,W/R", "BG+/B,W+/R,N/N,N/N,W/R"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.con.SetColor(c.base);
    f.con.SetColor(c.apply);
    EXPECT_EQ(f.con.Color(), c.expect) << c.base << " then " << c.apply;
    // What is read back sets the same colours again.
    Fixture g;
    g.con.SetColor(f.con.Color());
    EXPECT_EQ(g.con.colors(), f.con.colors()) << c.expect;
  }
}

TEST(ColorTest, PairsAreTextModeAttributeBytes) {
  EXPECT_EQ(ParsePair("W+/B"), 0x1F);
  EXPECT_EQ(ParsePair("N/W"), 0x70);
  EXPECT_EQ(ParsePair("GR*/N"), 0x86);
  EXPECT_EQ(ParsePair("R/GR"), 0x64);
  EXPECT_EQ(ParsePair("W/N/B"), std::nullopt);
  Fixture f;
  f.con.SetColor("BG/B,W/R+,,,W/R");
  EXPECT_EQ(f.con.Standard(), 0x13);
  EXPECT_EQ(f.con.Enhanced(), 0x4F);
  EXPECT_EQ(f.con.Border(), 0x00);
  EXPECT_EQ(f.con.Background(), 0x00);
  EXPECT_EQ(f.con.Unselected(), 0x47);
}

TEST(ColorTest, MonochromeConsoleSaysSoAndStartsWithTheDefaultSet) {
  Fixture mono("", false), color("", true);
  EXPECT_FALSE(mono.con.IsColor());
  EXPECT_TRUE(color.con.IsColor());
  EXPECT_EQ(mono.con.Color(), "W/N,N/W,N/N,N/N,N/W");
  EXPECT_EQ(mono.con.screen().at(12, 40), (Cell{' ', 0x07}));
}

// ---- the screen model

TEST(ScreenTest, WritingClipsAtTheEdgesAndNeverWraps) {
  Screen s;
  s.Write(0, 75, "ABCDEFGH", 0x1F);
  EXPECT_EQ(s.Text(0, 75, 5), "ABCDE");
  EXPECT_EQ(s.at(0, 79), (Cell{'E', 0x1F}));
  EXPECT_EQ(s.at(1, 0), Cell{});  // nothing wrapped
  s.Write(2, -3, "xyzAB", 0x07);
  EXPECT_EQ(s.Text(2, 0, 3), "AB ");
  s.Write(-1, 0, "gone", 0x07);
  s.Write(25, 0, "gone", 0x07);
  s.Write(3, 80, "gone", 0x07);
  EXPECT_EQ(s.RowText(24), std::string(80, ' '));
  EXPECT_EQ(s.RowText(25), "");
  EXPECT_EQ(s.Text(0, 78, 10), "DE");
  EXPECT_EQ(s.Text(0, -2, 4), "  ");
}

TEST(ScreenTest, FillAndScrollStayInsideTheRectangle) {
  Screen s;
  for (int r = 0; r < 5; ++r) s.Write(r, 0, std::string(1, char('a' + r)) + "xyz", 0x07);
  s.Scroll(0, 1, 3, 2, 1, 0x70);  // columns 1-2 of rows 0-3 move up by one
  EXPECT_EQ(s.Text(0, 0, 4), "axyz");
  EXPECT_EQ(s.Text(3, 0, 4), "d  z");
  EXPECT_EQ(s.at(3, 1).attr, 0x70);
  EXPECT_EQ(s.Text(4, 0, 4), "exyz");  // below the rectangle: untouched
  s.Scroll(0, 0, 4, 0, -2, 0x07);
  EXPECT_EQ(s.Text(0, 0, 1) + s.Text(1, 0, 1) + s.Text(2, 0, 1) + s.Text(4, 0, 1), "  ac");
  s.Scroll(0, 0, 4, 3, 9, 0x07);
  for (int r = 0; r < 5; ++r) EXPECT_EQ(s.Text(r, 0, 4), "    ");
  s.Fill(23, 78, 30, 90, '#', 0x4E);
  EXPECT_EQ(s.Text(24, 76, 4), "  ##");
  EXPECT_EQ(s.at(22, 79), Cell{});
}

TEST(ScreenTest, SaveAndRestoreGiveBackExactlyTheRectangle) {
  Fixture f;
  f.con.Say(5, 10, "under the window", 0x1E);
  Screen before = f.con.screen();
  const Screen::Saved saved = f.con.Save(4, 8, 7, 30);
  f.con.Box(4, 8, 7, 30, std::string(Console::kDouble) + " ");
  f.con.Say(9, 0, "outside");
  f.con.Restore(saved);
  EXPECT_EQ(f.con.screen().Text(5, 10, 16), "under the window");
  EXPECT_EQ(f.con.screen().at(5, 10).attr, 0x1E);
  EXPECT_EQ(f.con.screen().RowText(4), before.RowText(4));
  EXPECT_EQ(f.con.screen().RowText(9).substr(0, 7), "outside");  // outside the rectangle: kept

  // Clipped at the screen's corner, and a buffer of another shape is refused.
  const Screen::Saved corner = f.con.Save(23, 75, 30, 90);
  EXPECT_EQ(corner.cells.size(), 2u * 5u);
  f.con.Clear(0, 0, 24, 79);
  Screen::Saved bad = saved;
  bad.cells.pop_back();
  f.con.Restore(bad);
  EXPECT_EQ(f.con.screen().Text(5, 10, 5), "     ");
}

// ---- boxes

TEST(BoxTest, FramesPutTheirCodePage850BytesOnTheBorder) {
  struct Case {
    std::string_view frame;
    uint8_t tl, top, tr, right, br, bottom, bl, left;
  };
  const Case cases[] = {
      {Console::kSingle, 0xDA, 0xC4, 0xBF, 0xB3, 0xD9, 0xC4, 0xC0, 0xB3},
      {Console::kDouble, 0xC9, 0xCD, 0xBB, 0xBA, 0xBC, 0xCD, 0xC8, 0xBA},
      {"12345678", '1', '2', '3', '4', '5', '6', '7', '8'},
      {"*", '*', '*', '*', '*', '*', '*', '*', '*'},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.con.Say(3, 12, "inside");
    f.con.Box(2, 10, 6, 20, c.frame, 0x1F);
    const Screen& s = f.con.screen();
    const std::string frame(c.frame);
    EXPECT_EQ(s.at(2, 10).ch, c.tl) << frame;
    EXPECT_EQ(s.at(2, 15).ch, c.top) << frame;
    EXPECT_EQ(s.at(2, 20).ch, c.tr) << frame;
    EXPECT_EQ(s.at(4, 20).ch, c.right) << frame;
    EXPECT_EQ(s.at(6, 20).ch, c.br) << frame;
    EXPECT_EQ(s.at(6, 11).ch, c.bottom) << frame;
    EXPECT_EQ(s.at(6, 10).ch, c.bl) << frame;
    EXPECT_EQ(s.at(5, 10).ch, c.left) << frame;
    EXPECT_EQ(s.at(6, 20).attr, 0x1F);
    EXPECT_EQ(s.Text(3, 12, 6), "inside") << "an 8-byte frame leaves the inside alone";
    EXPECT_EQ(s.at(2, 9), Cell{});
    EXPECT_EQ(s.at(7, 10), Cell{});
  }
}

TEST(BoxTest, NinthByteFillsAndDegenerateBoxesDoNotSpill) {
  Fixture f;
  f.con.SetColor("W/B");
  f.con.Say(3, 12, "inside");
  f.con.Box(2, 10, 6, 20, std::string(Console::kDouble) + " ");
  EXPECT_EQ(f.con.screen().Text(3, 11, 9), std::string(9, ' '));
  EXPECT_EQ(f.con.screen().at(3, 11).attr, 0x17);  // standard colour
  f.con.Box(10, 0, 10, 5, Console::kSingle);       // one row: corners then top line
  EXPECT_EQ(f.con.screen().Text(10, 0, 7), "\xDA\xC4\xC4\xC4\xC4\xBF ");
  EXPECT_EQ(f.con.screen().at(11, 0).ch, ' ');
  f.con.Box(20, 70, 30, 90, Console::kSingle);  // clipped, no crash
  EXPECT_EQ(f.con.screen().at(20, 70).ch, 0xDA);
  EXPECT_EQ(f.con.screen().at(24, 70).ch, 0xB3);
  EXPECT_EQ(f.con.screen().at(20, 79).ch, 0xC4);
  f.con.Box(5, 5, 4, 4, Console::kSingle);  // upside down: nothing
  EXPECT_EQ(f.con.screen().at(5, 5).ch, ' ');
}

// ---- output and cursor

TEST(ConsoleTest, SayUsesTheStandardColourAndMovesTheCursor) {
  Fixture f;
  f.con.SetColor("GR+/B,N/W");
  f.con.Say(4, 7, "Réf"_cp850);
  EXPECT_EQ(f.con.screen().Text(4, 7, 3),
            "R\x82"
            "f");
  EXPECT_EQ(f.con.screen().at(4, 8).attr, 0x1E);
  EXPECT_EQ(f.con.Row(), 4);
  EXPECT_EQ(f.con.Col(), 10);
  f.con.Say(5, 75, "too long for the row", f.con.Enhanced());
  EXPECT_EQ(f.con.screen().at(5, 79), (Cell{'l', 0x70}));
  EXPECT_EQ(f.con.Col(), 80);
  f.con.SetCursor(false);
  EXPECT_FALSE(f.con.CursorOn());
  f.con.Clear(4, 0, 4, 79);
  EXPECT_EQ(f.con.screen().at(4, 8), (Cell{' ', 0x1E}));
}

TEST(ConsoleTest, BurstsPresentOnceWhenTheOutermostEnds) {
  Fixture f("x");
  f.con.Refresh();
  const int start = f.backend->present_count();
  f.con.DispBegin();
  f.con.DispBegin();
  for (int i = 0; i < 100; ++i) f.con.Say(i % 25, 0, "line");
  f.con.DispEnd();
  EXPECT_EQ(f.backend->present_count(), start);
  EXPECT_NE(f.backend->presented().RowText(0).substr(0, 4), "line");
  f.con.DispEnd();
  EXPECT_EQ(f.backend->present_count(), start + 1);
  EXPECT_EQ(f.backend->presented().RowText(0).substr(0, 4), "line");
  f.con.DispEnd();  // unbalanced: harmless
  f.con.Say(0, 0, "LINE");
  EXPECT_EQ(f.con.InKey(0), 'x');  // a key wait shows everything written
  EXPECT_EQ(f.backend->presented().RowText(0).substr(0, 4), "LINE");
}

TEST(ConsoleTest, TonesAreRecordedWithFrequencyAndDuration) {
  Fixture f;
  f.con.Tone(440, 3);
  f.con.Tone(880.5, 0.5);
  const std::vector<HeadlessBackend::ToneRecord> expect = {{440, 3}, {880.5, 0.5}};
  EXPECT_EQ(f.backend->tones(), expect);
}

// ---- keys

TEST(KeysTest, ScriptsBecomeKeyCodes) {
  struct Case {
    const char* script;
    std::vector<int> expect;
  };
  const Case cases[] = {
      {"DUPONT{Enter}{F2}{Down}{Esc}", {'D', 'U', 'P', 'O', 'N', 'T', 13, -1, 24, 27}},
      {"é{f10}à", {0x82, -9, 0x85}},
      {"{Down 3}{F1}", {24, 24, 24, 28}},
      {"{{x}", {'{', 'x', '}'}},
      {"{CtrlW}{ctrly}{CtrlPgDn}{ShiftTab}", {23, 25, 30, 271}},
      {"{-9}{ 1002 }{Space}", {-9, 1002, ' '}},
      {"{Home}{End}{PgUp}{PgDn}{Ins}{Del}{Backspace}", {1, 6, 18, 3, 22, 7, 8}},
      {"€", {'?'}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Keys(c.script), c.expect) << c.script;
  for (const char* bad : {"{Nope}", "{Enter", "{Down x}", "{}"}) EXPECT_THROW(Keys(bad), std::invalid_argument) << bad;
  EXPECT_EQ(KeyName(key::kF2), "F2");
  EXPECT_EQ(KeyName(0x82), "é");
  EXPECT_EQ(KeyName(key::kCtrlN), "CtrlN");
}

TEST(KeysTest, TypeaheadComesBeforeTheDeviceInOrder) {
  Fixture f("ab");
  f.con.Stuff({'1', '2'});
  f.con.Stuff({'3'});
  EXPECT_EQ(f.con.TypeaheadSize(), 3u);
  std::string got;
  for (int i = 0; i < 5; ++i) got += char(f.con.InKey(0));
  EXPECT_EQ(got, "123ab");
  EXPECT_EQ(f.con.LastKey(), 'b');

  Fixture g("z");
  g.con.Stuff(Keys("{Enter}{Esc}"));
  g.con.ClearTypeahead();
  EXPECT_EQ(g.con.PollKey(), 'z');
  EXPECT_EQ(g.con.PollKey(), 0);
  EXPECT_EQ(g.con.LastKey(), 0);
}

TEST(KeysTest, RunningOutOfKeysEndsAWaitWithoutLimitButNotATimedOne) {
  Fixture f("q");
  EXPECT_EQ(f.con.InKey(0), 'q');
  EXPECT_EQ(f.con.InKey(0.5), 0);  // timed: no key, no exception
  EXPECT_EQ(f.con.WaitKey(0.5), 0);
  EXPECT_THROW(f.con.InKey(0), KeysExhausted);
  EXPECT_THROW(f.con.WaitKey(0), KeysExhausted);

  // With sleeping on, a timed wait really lets the time pass.
  Console sleeper(std::make_unique<HeadlessBackend>());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(sleeper.InKey(0.05), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

TEST(KeysTest, BindingsRunOnlyInWaitStates) {
  Fixture f("{F2}{F2}x");
  int runs = 0;
  f.con.SetKey(key::kF2, [&] { ++runs; });
  ASSERT_NE(f.con.KeyBinding(key::kF2), nullptr);
  EXPECT_EQ(f.con.KeyBinding(key::kF3), nullptr);
  EXPECT_EQ(f.con.InKey(0), key::kF2);  // raw read: the key comes back, no action
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(f.con.WaitKey(0), 'x');  // the action ran, then the wait went on
  EXPECT_EQ(runs, 1);

  Fixture g("{F2}{F3}");
  g.con.SetKey(key::kF2, [&] { ++runs; });
  g.con.UnsetKey(key::kF2);
  g.con.SetKey(key::kF3, {});  // an empty action unbinds too
  EXPECT_EQ(g.con.KeyBinding(key::kF2), nullptr);
  EXPECT_EQ(g.con.WaitKey(0), key::kF2);
  EXPECT_EQ(g.con.WaitKey(0), key::kF3);
  EXPECT_EQ(runs, 1);
}

TEST(KeysTest, ABoundActionMayWaitForKeysWithoutRetriggeringItself) {
  // F1 opens a "help" that waits for keys: a second F1 inside it is an
  // ordinary key, F3 still runs its own binding, Esc closes the help.
  Fixture f("{F1}a{F1}{F3}{Esc}b");
  std::string log;
  f.con.SetKey(key::kF3, [&] { log += "[F3]"; });
  f.con.SetKey(key::kF1, [&] {
    log += "(";
    const Screen::Saved saved = f.con.Save(10, 10, 12, 40);
    f.con.Box(10, 10, 12, 40, Console::kDouble);
    for (int k; (k = f.con.WaitKey(0)) != key::kEsc;) log += KeyName(k);
    f.con.Restore(saved);
    log += ")";
  });
  EXPECT_EQ(f.con.WaitKey(0), 'b');
  EXPECT_EQ(log, "(aF1[F3])");
  EXPECT_EQ(f.con.screen().at(10, 10).ch, ' ');

  // An action that throws does not leave its key marked as running.
  Fixture g("{F5}{F5}");
  int runs = 0;
  g.con.SetKey(key::kF5, [&] {
    ++runs;
    throw std::runtime_error("stop");
  });
  EXPECT_THROW(g.con.WaitKey(0), std::runtime_error);
  EXPECT_THROW(g.con.WaitKey(0), std::runtime_error);
  EXPECT_EQ(runs, 2);

  // An action that unbinds itself finishes normally.
  Fixture h("{F6}z");
  h.con.SetKey(key::kF6, [&] { h.con.UnsetKey(key::kF6); });
  EXPECT_EQ(h.con.WaitKey(0), 'z');
  EXPECT_EQ(h.con.KeyBinding(key::kF6), nullptr);
}

TEST(KeysTest, AKeyBoundAnewInsideItsRunningActionRunsTheNewBinding) {
  // F2 opens a menu; inside it a zoom binds F2 to its own menu for its
  // length and gives the menu's binding back after. F2 in the zoom runs the
  // zoom's menu; F2 back in the menu is the menu's own action again, which
  // is running, so it comes back as a key and never re-enters the menu.
  Fixture f("{F2}z{F2}q{F2}{Esc}b");
  std::string log;
  f.con.SetKey(key::kF2, [&] {
    log += "(menu";
    for (int k; (k = f.con.WaitKey(0)) != key::kEsc;) {
      if (k == 'z') {
        const KeyGuard zoom(f.con, key::kF2, [&] { log += "[zoom-menu]"; });
        log += " zoom";
        for (int z; (z = f.con.WaitKey(0)) != 'q';) log += KeyName(z);
        log += " back";
      } else {
        log += " " + KeyName(k);
      }
    }
    log += ")";
  });
  EXPECT_EQ(f.con.WaitKey(0), 'b');
  EXPECT_EQ(log, "(menu zoom[zoom-menu] back F2)");
  // Once the menu is over, F2 runs it again.
  ASSERT_NE(f.con.KeyBinding(key::kF2), nullptr);
  f.con.Stuff(Keys("{F2}{Esc}c"));
  EXPECT_EQ(f.con.WaitKey(0), 'c');
  EXPECT_EQ(log, "(menu zoom[zoom-menu] back F2)(menu)");
}

TEST(KeysTest, ATimedWaitStateCountsItsTimeOutFromTheStart) {
  Fixture f("{F4}");
  int runs = 0;
  f.con.SetKey(key::kF4, [&] { ++runs; });
  EXPECT_EQ(f.con.WaitKey(0.01), 0);
  EXPECT_EQ(runs, 1);
}

TEST(KeysTest, MouseClicksComeAsKeysWithTheirCell) {
  auto backend = std::make_unique<HeadlessBackend>();
  backend->AddClick(key::kLeftClick, 7, 33);
  backend->AddClick(key::kRightClick, 24, 0);
  HeadlessBackend* raw = backend.get();
  Console con(std::move(backend));
  con.SetMouse(true);
  EXPECT_TRUE(raw->mouse_enabled());
  EXPECT_EQ(con.MouseRow(), -1);
  EXPECT_EQ(con.InKey(0), key::kLeftClick);
  EXPECT_EQ(con.MouseRow(), 7);
  EXPECT_EQ(con.MouseCol(), 33);
  EXPECT_EQ(con.InKey(0), key::kRightClick);
  EXPECT_EQ(con.MouseRow(), 24);
  EXPECT_EQ(con.MouseCol(), 0);
}

}  // namespace
}  // namespace veldor::console
