#include "platform/console/memoedit.h"

#include <gtest/gtest.h>

#include "platform/console/widget_test_rig.h"

namespace veldor::console {
namespace {

// A 4 x 10 editing area at rows 5..8, columns 0..9.
std::string Edit(Rig& rig, std::string_view text, MemoOptions o = {}) { return MemoEdit(rig.con, text, 5, 0, 8, 9, o); }

TEST(MemoEdit, Commands) {
  struct Case {
    const char* text;
    const char* keys;
    std::string want;
  } cases[] = {
      {"", "abc{CtrlW}", "abc"},
      {"old", "abc{Esc}", "old"},                                         // Esc gives the old text back
      {"abc", "X{CtrlW}", "Xbc"},                                         // overwrite
      {"abc", "{Ins}X{CtrlW}", "Xabc"},                                   // insert
      {"", "hello world again{CtrlW}", "hello \x8D\nworld \x8D\nagain"},  // wrapped: soft breaks
      {"", "ab{Left}{Enter}{CtrlW}", "a\r\nb"},                           // Enter: a hard break
      {"one\r\ntwo\r\nthree", "{Down}{CtrlY}{CtrlW}", "one\r\nthree"},
      {"one\r\ntwo", "{Down}{CtrlY}{CtrlW}", "one"},
      {"hello you", "{CtrlT}{CtrlW}", "you"},
      {"hello world", "{CtrlT}{CtrlW}", "world"},  // the wrapped line emptied goes away
      {"ab\r\ncd", "{Down}{Backspace}{CtrlW}", "abcd"},
      {"ab\r\ncd", "{End}{Del}{CtrlW}", "abcd"},
      {"aaa \x8D\nbbb", "{Down}{Backspace}{CtrlW}", "aaa\x8D\nbbb"},  // a soft break only wraps: the blank goes
      {"aaa \x8D\nbbb ccc", "{CtrlB}{CtrlW}", "aaa bbb \x8D\nccc"},   // words pulled up
      {"aaa \x8D\nbbb\r\nccc", "{CtrlB}{CtrlW}", "aaa bbb\r\nccc"},   // only the paragraph
      {"", "{Tab}x{CtrlW}", "    x"},
      {"a\tb", "x{CtrlW}", "x   b"},                                   // tabs become blanks once edited
      {"abcdefghijkl", "{Down}{End}m{CtrlW}", "abcdefghij\x8D\nklm"},  // a word longer than a line is cut
      // Saved as first shown, a text keeps the bytes it came with.
      {"a\tb", "{CtrlW}", "a\tb"},
      {"abcdefghijkl", "{CtrlW}", "abcdefghijkl"},
      {"one\ntwo \x8D\nthree", "{Down}{End}{CtrlW}", "one\ntwo \x8D\nthree"},
      {"ab", "{Ins}x{Backspace}{Ins}{CtrlW}", "ab"},  // changed and changed back
      {"abcdefghijkl", "{Esc}", "abcdefghijkl"},
  };
  for (const Case& c : cases) {
    Rig rig(c.keys);
    EXPECT_EQ(Edit(rig, c.text), c.want) << c.keys;
    EXPECT_EQ(rig.device->pending(), 0u) << c.keys;
  }
}

TEST(MemoEdit, ShowsBreaksAsLinesAndFollowsTheCursor) {
  Rig rig("hello world again{F2}{CtrlW}");
  int row = -1, col = -1;
  rig.con.SetKey(key::kF2, [&] {
    row = rig.con.Row();
    col = rig.con.Col();
  });
  Edit(rig, "");
  EXPECT_EQ(rig.At(5, 0, 10), "hello     ");
  EXPECT_EQ(rig.At(6, 0, 10), "world     ");
  EXPECT_EQ(rig.At(7, 0, 10), "again     ");
  EXPECT_EQ(row, 7);
  EXPECT_EQ(col, 5);

  Rig soft("{Esc}");
  Edit(soft, "one \x8D\ntwo\r\nthree");
  EXPECT_EQ(soft.At(5, 0, 10), "one       ");  // never the byte of the soft break
  EXPECT_EQ(soft.At(6, 0, 10), "two       ");
  EXPECT_EQ(soft.At(7, 0, 10), "three     ");

  // Only drawn, as the card and the last-visit panel show a comment: a soft
  // break at the very end, and one wrapped again by the narrower area.
  Rig drawn("");
  MemoDraw(drawn.con, "un deux\x8D\ntrois quatre cinq\r\nfin\x8D\n", 5, 0, 8, 9);
  EXPECT_EQ(drawn.At(5, 0, 10), "un deux   ");
  EXPECT_EQ(drawn.At(6, 0, 10), "trois     ");
  EXPECT_EQ(drawn.At(7, 0, 10), "quatre    ");
  EXPECT_EQ(drawn.At(8, 0, 10), "cinq      ");
  for (int r = 0; r < Screen::kRows; ++r)
    EXPECT_EQ(drawn.At(r, 0, Screen::kCols).find('\x8D'), std::string::npos) << "row " << r;
}

TEST(MemoEdit, ScrollsLongTexts) {
  const char* text = "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7";
  Rig edit("{Down 6}x{CtrlW}");
  EXPECT_EQ(Edit(edit, text), "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\nx");
  EXPECT_EQ(edit.At(5, 0, 1), "4");
  EXPECT_EQ(edit.At(8, 0, 1), "x");

  Rig view("{Down}{PgDn}x{Up}{Esc}");  // display only: keys scroll, typing does nothing
  EXPECT_EQ(Edit(view, text, MemoOptions{.edit = false}), text);
  EXPECT_EQ(view.At(5, 0, 1), "3");
  EXPECT_EQ(view.At(8, 0, 1), "6");
}

TEST(MemoLines, CutsTextIntoPrintableLines) {
  struct Case {
    const char* text;
    int length;
    std::vector<std::string> lines;
  } cases[] = {
      {"", 62, {}},
      {"aaa bbb ccc", 7, {"aaa ", "bbb ccc"}},
      {"aaa bbb ccc", 6, {"aaa ", "bbb ", "ccc"}},
      {"a\r\nb\r\n", 10, {"a", "b"}},
      {"a\r\n\r\nb", 10, {"a", "", "b"}},
      {"aaa \x8D\nbbb", 20, {"aaa bbb"}},  // soft breaks wrap again at the new length
      {"\tx", 10, {"    x"}},
      {"abcdefgh", 3, {"abc", "def", "gh"}},
  };
  for (const Case& c : cases) EXPECT_EQ(MemoLines(c.text, c.length), c.lines) << c.text;
}

}  // namespace
}  // namespace veldor::console
