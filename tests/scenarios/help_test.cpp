// The help screens as F1 shows them: the memo editors' command menu, whose
// choice the editor really carries out, and the topics with their windows.

#include <gtest/gtest.h>

#include "app/help.h"
#include "platform/common/cp850.h"
#include "platform/console/memoedit.h"
#include "tests/scenarios/fixture.h"

namespace veldor::scenario {
namespace {

namespace key = console::key;

// F1 inside a running MemoEdit shows the help menu, and the chosen entry must act on the editor as
// its own command would. The wanted texts show that typing overwrites: "X" on "one" gives "Xne".
// CtrlW ends the cases whose entry does not end editing itself.
TEST(Help, EditorCommandsReachTheMemoEditorAsItsKeys) {
  struct Case {
    const char* what;
    std::string_view procedure, variable;
    const char* keys;  // F1 on the second line, then the menu
    const char* want;
    size_t left_over;  // keys the editor left in the type-ahead buffer
  } cases[] = {
      {"Efface Ligne deletes the line", "ED_MEMO", "", "{Down}{F1}{Down}{Down}{Down}{Enter}{CtrlW}", "one\r\nthree", 0},
      {"Efface Mot deletes the word", "T_COMMENT", "", "{Down}{F1}{Down}{Down}{Down}{Down}{Enter}{CtrlW}",
       "one\r\n\r\nthree", 0},
      {"Sauve et Terminer saves, its Esc left for the next screen", "X", "CLIENT->COMMENTAIR", "X{F1}{Down}{Enter}",
       "Xne\r\ntwo\r\nthree", 1},
      {"Terminer sans sauvegarde", "X", "COMMENTAIR", "X{F1}{Down}{Down}{Enter}", "one\r\ntwo\r\nthree", 1},
      {"Esc in the menu: editing goes on", "ED_MEMO", "", "X{F1}{Esc}{CtrlW}", "Xne\r\ntwo\r\nthree", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StationDir dir;
    ScriptedRun run = StartRun(dir, c.keys);
    Session& s = *run.session;
    bool answered = false;
    // The F1 handler keeps HELP_ME's answer, which must be true in every case, even when Esc
    // leaves the menu.
    s.con.SetKey(key::kF1, [&] { answered = HELP_ME(s, c.procedure, 3, c.variable); });
    const std::string text = console::MemoEdit(s.con, "one\r\ntwo\r\nthree", 5, 0, 10, 40);
    EXPECT_EQ(text, c.want);
    EXPECT_TRUE(answered);
    // Each entry that ends editing leaves one key behind, its Esc per the case, and the others
    // leave none.
    EXPECT_EQ(s.con.TypeaheadSize(), c.left_over);
    // The menu window stood at rows 16 to 21 from column 51, and the last check proves it was
    // taken down afterwards.
    EXPECT_TRUE(run.device->Showed(16, 51, "Continuer la modification"));
    EXPECT_TRUE(run.device->Showed(21, 51, "Reformatage Paragraphe"));
    EXPECT_EQ(s.con.screen().RowText(16).find("Continuer"), std::string::npos) << "the window is gone";
  }
}

// A topic's window grows upwards so that its last text line is row 22. The one-line topic 3
// therefore starts at row 21, and topic 1 at row 16.
TEST(Help, EachTopicStandsAtItsRowsAfterTheContextBox) {
  struct Case {
    int topic;
    int top;            // the window's top row; its last text line is row 22
    const char* first;  // the topic's first line
  } cases[] = {
      {1, 16, "Recherche par Code Postale ou Nom = Tapez les premiers chiffres"},
      {2, 20, "MACO,COUV,PEIN,FACA,CHAR,ISOL,PLAT,INDU,LOCA,DIVS,CETC,"},
      {3, 21, "F5 pour le catalogue / tarif"},
      {4, 11, "Si vous voulez changer l'article, selectionnez \"ART\" avec <-"},
      {5, 14, "CODE PAIEMENT  - Si Montant = 0, Code = Espace , sinon:"},
      {6, 21, "Aide n'est pas disponible"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topic);
    StationDir dir;
    // Esc for the context box, then the topic; the text waits for Esc.
    std::string keys = "{Esc}";
    // Topic n is the first topic plus n-1 Downs.
    for (int i = 1; i < c.topic; ++i) keys += "{Down}";
    ScriptedRun run = StartRun(dir, keys + "{Enter}");
    Session& s = *run.session;
    s.con.SetPos(7, 9);
    // After Enter the topic's text waits for Esc, but the script has none left. HELP_ME ends on
    // KeysExhausted with the window still on screen for the checks below.
    EXPECT_THROW(HELP_ME(s, "CLIENT", 7, ""), console::KeysExhausted);
    // The context box shows the routine padded to 16 columns ("CLIENT" plus ten blanks), then the
    // line number.
    EXPECT_TRUE(run.device->ShowedAnywhere("CLIENT          7 ")) << "the routine, its line in 10, the variable";
    EXPECT_TRUE(run.device->Showed(11, 7, "S\x82lection CLient(s)"));
    EXPECT_TRUE(run.device->Showed(16, 7, "Reformatage Paragraphe"));
    const console::Screen& shown = s.con.screen();
    EXPECT_NE(shown.RowText(c.top).find("AIDE"), std::string::npos) << shown.RowText(c.top);
    EXPECT_EQ(shown.at(c.top, 0).ch, 0xC9) << "the frame's corner";
    EXPECT_EQ(shown.at(23, 79).ch, 0xBC);
    // A topic's first line starts at column 3 of the row under the window's top.
    EXPECT_EQ(shown.Text(c.top + 1, 3, int(std::string_view(c.first).size())), c.first);
  }
}

// "{Esc}{Esc}" closes the context box and then the topic choice, answering false. In
// "{Esc}{Enter}x{Esc}" the text swallows the x and Esc ends it, answering true. Either way the
// cursor and every row, including the line under the window, come back.
TEST(Help, AnswersAndPutsTheCursorBack) {
  struct Case {
    const char* keys;
    bool answer;
  } cases[] = {{"{Esc}{Esc}", false}, {"{Esc}{Enter}x{Esc}", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    StationDir dir;
    ScriptedRun run = StartRun(dir, c.keys);
    Session& s = *run.session;
    s.con.Say(20, 0, "SOUS LA FENETRE");
    const console::Screen before = s.con.screen();
    s.con.SetPos(7, 9);
    EXPECT_EQ(HELP_ME(s, "R_CLI", 5, ""), c.answer);
    EXPECT_EQ(run.device->pending(), 0u) << "other keys than Esc are swallowed by the text";
    EXPECT_EQ(s.con.Row(), 7);
    EXPECT_EQ(s.con.Col(), 9);
    for (int r = 0; r < console::Screen::kRows; ++r) EXPECT_EQ(s.con.screen().RowText(r), before.RowText(r));
  }
}

}  // namespace
}  // namespace veldor::scenario
