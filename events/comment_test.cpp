// The customer's comment screen, driven by keys.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "events/event_fixture.h"
#include "events/events.h"
#include "platform/printer/print_job.h"
#include "platform/printer/print_options.h"

namespace veldor::events {
namespace {

namespace fs = std::filesystem;
using testing::EventFixture;

constexpr const char* kA = "C340010001";

// Print files go to a scratch folder: the session's printer takes its folder
// from the data home when it is made, so this base comes before the rig.
struct PrintHome {
  PrintHome() { setenv("XDG_DATA_HOME", home.path().c_str(), 1); }
  std::vector<fs::path> Files() const {
    std::vector<fs::path> files;
    const fs::path folder = home.path() / "veldor" / "print";
    if (fs::exists(folder))
      for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
    return files;
  }
  test::ScratchDir home{"print-home"};
};

class CommentFixture : public PrintHome, public EventFixture {
 public:
  explicit CommentFixture(const std::string& comment) : EventFixture({kA}) {
    store::WorkArea& c = Customer(1);
    c.FieldPut("COMMENTAIR", Value::Str(comment));
    c.Commit();
    s.ws.Select(5);  // the caller's area comes back
  }
  // A field as another station reads it from the file.
  std::string Stored(std::string_view field) {
    store::Workspace other;
    other.Select(1);
    other.Use(Data("CLIENT.DBF"), "OTHER", false);
    other.Current().Goto(1);
    return other.Current().FieldGet(field).str();
  }
  std::string Memo() { return test::ReadBytes(Data("CLIENT.DBT")); }
};

// Menu entries, by the moves from "RETOUR".
constexpr const char* kChange = "{Down}{Enter}";
constexpr const char* kPrint = "{Down}{Down}{Enter}";
constexpr const char* kErase = "{Down}{Down}{Down}{Enter}";

TEST(Comment, EditedAndSavedIsStoredAndMarksTheCustomer) {
  CommentFixture f("bon client");
  const std::string before = test::SessionState(f.s);
  std::vector<std::string> asked;
  f.s.help = [&](Session&, std::string_view routine, int, std::string_view variable) {
    asked.push_back(std::string(routine) + "/" + std::string(variable));
    return true;
  };
  f.Keys(std::string(kChange) + "{End} fidele{F1}{CtrlW}{Esc}");

  T_COMMENT(f.s);

  EXPECT_EQ(f.Stored("COMMENTAIR"), "bon client fidele");
  EXPECT_EQ(f.Stored("CLISTATUS"), "1");
  EXPECT_EQ(asked, std::vector<std::string>{"T_COMMENT/COMMENTAIR"}) << "F1 in the editor";
  EXPECT_TRUE(f.device->Showed(23, 34, "F1 pour Aide"));
  EXPECT_TRUE(f.device->Showed(6, 7, "bon client fidele")) << "shown again after the edit";
  EXPECT_TRUE(f.device->Showed(17, "COMMENTAIRE")) << "the menu window's title";
  EXPECT_TRUE(f.device->Showed(18, 59, "RETOUR"));
  EXPECT_TRUE(f.device->Showed(21, 59, "Supprimer"));
  EXPECT_EQ(f.device->pending(), 0u);
  EXPECT_EQ(test::SessionState(f.s), before);
  EXPECT_EQ(f.s.con.KeyBinding(console::key::kF1), nullptr) << "F1 given back unbound";
}

// While the editor runs its hint stands alone on the window's foot; the
// foot's own text comes back afterwards.
TEST(Comment, TheHelpHintStandsAloneOnTheFootWhileEditing) {
  CommentFixture f("bon client");
  f.Keys(std::string(kChange) + "{CtrlW}{Esc}");
  T_COMMENT(f.s);
  const std::vector<std::string> editing = f.device->FrameWith("F1 pour Aide");
  ASSERT_FALSE(editing.empty());
  EXPECT_EQ(editing[23].substr(6, 70).find("terminer"), std::string::npos) << editing[23];
  EXPECT_EQ(editing[23].substr(6, 28), std::string(28, '\xCD')) << editing[23];
  EXPECT_EQ(f.device->frames.back()[23].find("F1 pour Aide"), std::string::npos);
  EXPECT_NE(f.device->frames.back()[23].find("Esc pour terminer"), std::string::npos);
}

TEST(Comment, AbandonedOrSavedUnchangedKeepsTheStoredBytes) {
  // Head office's text: CR LF and a soft break, and a line longer than the
  // editing area that the editor shows wrapped.
  const std::string text =
      "premiere ligne\x8D\nsuite du paragraphe\r\n" + std::string(40, 'a') + " " + std::string(40, 'b');
  for (const char* keys : {"{Esc}", "{CtrlW}", "{Ins}x{Left}{Del}{Ins}{CtrlW}"}) {
    SCOPED_TRACE(keys);
    CommentFixture f(text);
    const std::string memo = f.Memo();
    f.Keys(std::string(kChange) + keys + "{Esc}");

    T_COMMENT(f.s);

    EXPECT_EQ(f.Stored("COMMENTAIR"), text);
    EXPECT_TRUE(f.Memo() == memo) << "no memo written";
    EXPECT_EQ(f.Stored("CLISTATUS"), "1") << "an edit marks the customer, even abandoned";
    EXPECT_TRUE(f.device->Showed(7, 7, "suite du paragraphe")) << "the soft break is a line break";
    EXPECT_FALSE(f.device->ShowedAnywhere("\x8D"));
  }
}

TEST(Comment, EraseAsksFirstAndKeepsTheCommentOnNo) {
  struct Case {
    const char* answer;
    std::string comment, status;
  };
  for (const Case& c : {Case{"O", "", "1"}, Case{"N", "a garder", "2"}, Case{"{Esc}{Enter}", "a garder", "2"}}) {
    SCOPED_TRACE(c.answer);
    CommentFixture f("a garder");
    const std::string before = test::SessionState(f.s);
    f.Keys(std::string(kErase) + c.answer + "{Esc}");

    T_COMMENT(f.s);

    EXPECT_TRUE(f.device->ShowedAnywhere("EFFACE COMMENTAIRE : "));
    EXPECT_EQ(f.Stored("COMMENTAIR"), c.comment);
    EXPECT_EQ(f.Stored("CLISTATUS"), c.status);
    EXPECT_EQ(f.device->pending(), 0u);
    EXPECT_EQ(test::SessionState(f.s), before);
  }
}

// After the erase prompt, row 21 is cleared from column 3, whatever the
// answer.
TEST(Comment, TheErasePromptLeavesItsRowCleared) {
  for (const char* answer : {"O", "N"}) {
    SCOPED_TRACE(answer);
    CommentFixture f("a garder");
    f.Keys(std::string(kErase) + answer + "{Esc}");
    T_COMMENT(f.s);
    const std::string row = f.device->frames.back()[21];
    EXPECT_EQ(row.substr(3, 4), "    ") << row;
    EXPECT_EQ(row.substr(76, 4), "    ") << row;
  }
}

// The words of the first sheet of a PDF with the text cell each starts at;
// empty when pdftotext is missing.
struct Word {
  std::string text;
  int row, col;
};
std::vector<Word> PdfWords(const fs::path& pdf) {
  std::string out;
  if (test::RunCommand("pdftotext -bbox -enc UTF-8 " + test::ShellQuote(pdf.string()) + " -", out, false) != 0)
    return {};
  const double size = printer::kDefaultFontSize;
  std::vector<Word> words;
  const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)"[^>]*>([^<]*)</word>)re");
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, word))
      words.push_back({m[3],
                       int(std::lround((std::stod(m[2]) - printer::kTopMargin) / (size * printer::kLeading) - 0.2)),
                       int(std::lround((std::stod(m[1]) - printer::kSideMargin) / (size * printer::kAdvance)))});
  }
  return words;
}

TEST(Comment, PrintedWithItsHeadingAndWrappedAtSixtyTwo) {
  // The long line's 13th word would end past column 62.
  CommentFixture f("un deux trois quatre cinq six sept huit neuf dix onze douze treize quatorze\r\nfin");
  f.Keys(std::string(kPrint) + "{Enter}{Esc}");  // PDF

  T_COMMENT(f.s);

  const std::vector<fs::path> files = f.Files();
  ASSERT_EQ(files.size(), 1u);
  const std::vector<Word> words = PdfWords(files[0]);
  if (words.empty()) GTEST_SKIP() << "pdftotext is not installed";
  const auto at = [&](std::string_view text) {
    const auto w = std::find_if(words.begin(), words.end(), [&](const Word& x) { return x.text == text; });
    return w == words.end() ? std::pair(-1, -1) : std::pair(w->row, w->col);
  };
  EXPECT_EQ(at("COMMENTAIRE"), std::pair(2, 4));
  EXPECT_EQ(at(kA), std::pair(2, 25));
  EXPECT_EQ(at("CLIENT"), std::pair(2, 37)) << "the name two columns after the reference";
  EXPECT_EQ(at("un"), std::pair(5, 4));
  EXPECT_EQ(at("treize"), std::pair(6, 4)) << "wrapped at a word";
  EXPECT_EQ(at("fin"), std::pair(7, 4));
  EXPECT_EQ(f.Stored("CLISTATUS"), "2") << "printing changes nothing";
}

// After a printout, chosen or cancelled, the card is drawn again and the
// comment's window over it.
TEST(Comment, ThePrintoutDrawsTheCardAgain) {
  for (const char* keys : {"{Enter}", "{Esc}"}) {
    SCOPED_TRACE(keys);
    CommentFixture f("texte");
    int drawn = 0;
    f.Keys(std::string(kPrint) + keys + "{Esc}");
    T_COMMENT(f.s, CommentMode::kChange, [&] {
      ++drawn;
      f.s.con.Say(0, 0, "CARTE");
    });
    EXPECT_EQ(drawn, 1);
    const std::vector<std::string>& last = f.device->frames.back();
    EXPECT_EQ(last[0].substr(0, 5), "CARTE");
    EXPECT_NE(last[5].find("COMMENTAIRE"), std::string::npos) << "the window on the card";
    EXPECT_NE(last[6].find("texte"), std::string::npos);
  }
}

TEST(Comment, CancelledPrintWritesNothing) {
  CommentFixture f("texte");
  const std::string before = test::SessionState(f.s);
  f.Keys(std::string(kPrint) + "{Esc}{Esc}");

  T_COMMENT(f.s);

  EXPECT_TRUE(f.Files().empty());
  EXPECT_FALSE(f.s.printer.object().lActive());
  EXPECT_EQ(test::SessionState(f.s), before);
}

}  // namespace
}  // namespace veldor::events
