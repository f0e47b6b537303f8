// The customer printouts read back from the PDF they write: every field of
// the card at its printer row and column, the summary's groups, the detailed
// cards two to a sheet, and the customer file scrambled and free afterwards.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "customers/card_fixture.h"
#include "customers/customers.h"
#include "platform/common/cp850.h"
#include "platform/printer/print_job.h"
#include "platform/printer/print_options.h"
#include "session/testing/printouts.h"

namespace veldor::customers {
namespace {

namespace fs = std::filesystem;
using testing::Customer;
using testing::Row;

using Word = test::PdfWord;
using Sheet = test::PdfSheet;
using test::PdfWords;

// Returns null when no word on the sheet matches the text; the tests compare against nullptr to
// prove something was not printed.
const Word* Find(const Sheet& sheet, std::string_view text) { return test::FindWord(sheet, text); }

// ASSERT_NE returns only from this helper, so a word that is missing fails once and skips its own
// row and column checks. The caller's loop still goes on to the remaining words.
void ExpectAt(const Sheet& sheet, std::string_view text, int row, int col) {
  const Word* w = Find(sheet, text);
  ASSERT_NE(w, nullptr) << text << " not printed";
  EXPECT_EQ(w->row, row) << text;
  EXPECT_EQ(w->col, col) << text;
}

using test::PrintHome;

// Only testing::Fixture gets the customer rows; PrintHome is default-constructed.
class PrintFixture : public PrintHome, public testing::Fixture {
 public:
  explicit PrintFixture(const std::vector<Row>& rows) : Fixture(rows) {}

  // Every customer stored scrambled, and another station can lock each.
  void ExpectAllScrambledAndFree() {
    // A separate workspace opens CLIENT.DBF, so the locks are tested as another station sees them
    // rather than through this session's areas.
    store::Workspace other;
    other.Use(Data("CLIENT.DBF"), "CLIENT", false);
    store::WorkArea& c = other.Current();
    // Records are numbered from 1 to LastRec inclusive, so an empty file checks nothing.
    for (int64_t r = 1; r <= c.LastRec(); ++r) {
      c.Goto(r);
      EXPECT_TRUE(c.FieldGet("CLISCRAMBL").logical()) << "record " << r;
      // The lock can only succeed if the printout left no record locked. The tests call this after
      // CloseAll.
      EXPECT_TRUE(c.RLock()) << "record " << r;
    }
  }
};

// Each printed field gets its own distinct word, so every position check in the table finds
// exactly the field it means.
Row FullCustomer() {
  Row r = Customer("C000000001", "DUPONT", "34000", "MONTPELLIER");
  const std::pair<const char*, const char*> texts[] = {
      {"CLIABV", "SARL"},          {"CLICONTACT", "PIERRE"},
      {"CLIRUE", "QUAI"},          {"CLIADS", "BATIMENT"},
      {"CLIBANK", "CREDIT"},       {"CLIBCODE", "30004"},
      {"CLIBCGUI", "00823"},       {"CLIBNCPT", "12345678901"},
      {"CLIBRIB", "77"},           {"CLIPHONE", "0467112233"},
      {"CLIPHONED", "0467445566"}, {"CLIPHONEV", "0611223344"},
      {"CLIFAX", "0467000000"},    {"CLIEMAIL", "dupont@example.fr"},
      {"CLIPROFESS", "MACO"},      {"CLISIRET", "12345678901234"},
      {"CLITAILLE", "PME"},        {"DATE_CRE", "0394"},
  };
  for (const auto& [field, text] : texts) r[field] = Value::Str(text);
  // The date values are traced in the table below: DCANNEE prints as 01/02/24 at row 12, DERNVISIT
  // as 01/03/24 and RELANCE as 02/04/24 on row 20.
  r["DCANNEE"] = Value::Dat(Date::FromYmd(2024, 2, 1));
  r["DERNVISIT"] = Value::Dat(Date::FromYmd(2024, 3, 1));
  r["RELANCE"] = Value::Dat(Date::FromYmd(2024, 4, 2));
  // A tab, and a word that would cross the 62nd column.
  r["COMMENTAIR"] = Value::Str(
      "Bon\tclient depuis toujours, paie a trente jours fin de mois, livraison"
      " le matin\r\nFerme en aout");
  return r;
}

// Opening one customer and taking the first choice with Enter must print a single PDF with one
// sheet. IMP_FICHE must leave the session state exactly as it found it.
TEST(CardPrintout, EveryFieldAtItsRowAndColumn) {
  PrintFixture f({FullCustomer()});
  testing::OpenCustomer(f, 1);
  f.Keys("{Enter}");  // PDF
  const std::string before = test::SessionState(f.s);
  IMP_FICHE(f.s);
  EXPECT_EQ(test::SessionState(f.s), before);
  ASSERT_EQ(f.Files().size(), 1u);
  const std::vector<Sheet> sheets = PdfWords(f.Files()[0], printer::kDefaultFontSize);
  // PdfWords gives no sheets when pdftotext is missing; the test is skipped then, not failed.
  if (sheets.empty()) GTEST_SKIP() << "pdftotext is not installed";
  ASSERT_EQ(sheets.size(), 1u);
  const Sheet& s = sheets[0];
  const struct {
    const char* text;
    int row, col;
  } placed[] = {
      {"C000000001", 2, 4},
      {"DUPONT", 2, 15},
      {"SARL", 2, 46},
      {"Contact", 2, 53},
      {"PIERRE", 2, 61},
      {"QUAI", 4, 4},
      {"BANQUE", 4, 57},
      {"BATIMENT", 5, 4},
      {"CREDIT", 5, 51},
      {"34000", 6, 4},
      {"MONTPELLIER", 6, 11},
      {"30004", 6, 51},
      {"00823", 6, 57},
      {"12345678901", 6, 63},
      {"77", 6, 75},
      {"Tél", 8, 4},
      {"0467112233", 8, 15},
      {"Dom", 8, 40},
      {"0467445566", 8, 48},
      {"Voit", 9, 7},
      {"0611223344", 9, 15},
      {"Fax", 9, 40},
      {"0467000000", 9, 48},
      {"e-mail:", 10, 4},
      {"dupont@example.fr", 10, 12},
      {"Activité", 11, 4},
      {"MACO", 11, 15},
      {"Siret", 11, 40},
      {"12345678901234", 11, 48},
      {"Dern.", 12, 4},
      {"01/02/24", 12, 15},
      {"TAILLE", 12, 24},
      {"PME", 12, 33},
      {"Création", 12, 49},
      {"0394", 12, 66},
      // The comment from row 14, wrapped at 62 on a word boundary, the tab as 4.
      {"COMMENTAIRE", 14, 4},
      {"Bon", 15, 4},
      {"client", 15, 8},
      {"livraison", 16, 4},
      {"Ferme", 17, 4},
      // Three lines: the visit line three rows below the last.
      {"DERNIERE", 20, 4},
      {"01/03/24", 20, 22},
      {"ACTION", 20, 35},
      {"02/04/24", 20, 53},
  };
  // A missing word fails its own entry without stopping the checks of the others.
  for (const auto& p : placed) ExpectAt(s, p.text, p.row, p.col);
}

// A name longer than its 31 columns stops where the legal form begins.
TEST(CardPrintout, ALongNameIsCutBeforeTheLegalForm) {
  Row r = FullCustomer();
  r["CLINOM"] = Value::Str("MENUISERIE ET CHARPENTE DUPONT ROUSSILLON");
  PrintFixture f({r});
  testing::OpenCustomer(f, 1);
  f.Keys("{Enter}");  // PDF
  IMP_FICHE(f.s);
  ASSERT_EQ(f.Files().size(), 1u);
  const std::vector<Sheet> sheets = PdfWords(f.Files()[0], printer::kDefaultFontSize);
  if (sheets.empty()) GTEST_SKIP() << "pdftotext is not installed";
  // The name column runs from 15 for 31 columns, ending at 45. "MENUISERIE ET CHARPENTE DUPONT" is
  // 30 characters, so DUPONT starts at 15 + 24 = 39. ROUSSILLON would begin at 46, where SARL
  // stands.
  ExpectAt(sheets[0], "DUPONT", 2, 39);
  ExpectAt(sheets[0], "SARL", 2, 46);
  EXPECT_EQ(Find(sheets[0], "ROUSSILLON"), nullptr);
}

TEST(CardPrintout, EmptyFieldsPrintBlanksAndNoCommentHeading) {
  Row r = Customer("C000000001", "DUPONT", "34000", "MONTPELLIER");
  // A comment of only blanks and a line break counts as empty, so no COMMENTAIRE heading is
  // printed.
  r["COMMENTAIR"] = Value::Str(" \r\n ");
  PrintFixture f({r});
  testing::OpenCustomer(f, 1);
  f.Keys("{Enter}");
  IMP_FICHE(f.s);
  ASSERT_EQ(f.Files().size(), 1u);
  const std::vector<Sheet> sheets = PdfWords(f.Files()[0], printer::kDefaultFontSize);
  if (sheets.empty()) GTEST_SKIP() << "pdftotext is not installed";
  EXPECT_EQ(Find(sheets[0], "COMMENTAIRE"), nullptr);
  // Without a comment, the visit line moves up from row 20 to row 16.
  ExpectAt(sheets[0], "DERNIERE", 16, 4);  // two rows below the card's last line
  ExpectAt(sheets[0], "ACTION", 16, 35);
  // A date would print its slashes, so finding no "/" word shows that the blank dates print no
  // separators.
  EXPECT_EQ(Find(sheets[0], "/"), nullptr) << "empty dates print blank";
  EXPECT_EQ(Find(sheets[0], "/  /"), nullptr);
  // Every printed byte is at or above 0x20, so no tab, CR or LF control character reaches the
  // page.
  for (const Word& w : sheets[0])
    for (unsigned char ch : w.text) EXPECT_GE(ch, 0x20) << w.text;
}

// Esc on the output choice leaves IMP_FICHE with nothing written.
TEST(CardPrintout, CancelledChoiceWritesNothing) {
  PrintFixture f({FullCustomer()});
  testing::OpenCustomer(f, 1);
  f.Keys("{Esc}");
  IMP_FICHE(f.s);
  EXPECT_TRUE(f.Files().empty());
}

// Four customers, C000000001 to C000000004 and CLIENT1 to CLIENT4, with postal codes 34000 to
// 34003. Their activities are MACO, blank, COUV and MACO, which makes three summary groups.
std::vector<Row> Selection() {
  std::vector<Row> rows;
  const char* activities[] = {"MACO", "", "COUV", "MACO"};
  for (int i = 0; i < 4; ++i) {
    Row r = Customer("C00000000" + std::to_string(i + 1), "CLIENT" + std::to_string(i + 1), "3400" + std::to_string(i));
    r["CLIPROFESS"] = Value::Str(activities[i]);
    r["CLIPHONE"] = Value::Str("046700000" + std::to_string(i + 1));
    rows.push_back(r);
  }
  return rows;
}

const std::vector<std::string> kSelected = {"C000000001", "C000000002", "C000000003", "C000000004"};

TEST(SelectionPrintout, DetailedCardsTwoToASheetWithTheSeparatorBeforeTheSecond) {
  PrintFixture f(Selection());
  // Three listed customers make two sheets: cards one and two on the first sheet, card three alone
  // on the second.
  testing::MakeResultList(f, {"C000000001", "C000000002", "C000000003"});
  // The list is put on its second row and area 6 is selected, so the test can prove PRINT_CLI
  // restores both.
  f.s.ws.Area("TEMPCLIN")->Goto(2);
  f.s.ws.Select(6);
  const std::string before = test::SessionState(f.s);
  f.Keys("D{Enter}{Esc}");  // "Détaillée", PDF, then Esc on the choice
  EXPECT_TRUE(PRINT_CLI(f.s));
  EXPECT_EQ(test::SessionState(f.s), before);
  EXPECT_EQ(f.s.ws.Area("TEMPCLIN")->RecNo(), 2) << "the list is back on its row";
  EXPECT_TRUE(f.s.ws.exact());
  f.s.ws.CloseAll();
  f.ExpectAllScrambledAndFree();

  ASSERT_EQ(f.Files().size(), 1u);
  // Word rows and columns are measured in the grid of this printer font, not the card's default
  // size.
  const std::vector<Sheet> sheets = PdfWords(f.Files()[0], printer::FontSize("8.Lucida Console"));
  if (sheets.empty()) GTEST_SKIP() << "pdftotext is not installed";
  ASSERT_EQ(sheets.size(), 2u);
  ExpectAt(sheets[0], "C000000001", 2, 4);
  ExpectAt(sheets[0], "CLIENT1", 2, 15);  // in clear
  // The 78-dash separator sits on row 31, two rows above the second card. That card starts 31 rows
  // below the first, moving from row 2 to row 33.
  ExpectAt(sheets[0], std::string(78, '-'), 31, 1);
  ExpectAt(sheets[0], "C000000002", 33, 4);
  ExpectAt(sheets[1], "C000000003", 2, 4);
  EXPECT_EQ(Find(sheets[1], std::string(78, '-')), nullptr) << "no separator after the last card";
}

TEST(SelectionPrintout, OneCardAndNoSeparator) {
  PrintFixture f(Selection());
  testing::MakeResultList(f, {"C000000003"});
  f.Keys("D{Enter}{Esc}");
  PRINT_CLI(f.s);
  ASSERT_EQ(f.Files().size(), 1u);
  const std::vector<Sheet> sheets = PdfWords(f.Files()[0], printer::FontSize("8.Lucida Console"));
  if (sheets.empty()) GTEST_SKIP() << "pdftotext is not installed";
  ASSERT_EQ(sheets.size(), 1u);
  ExpectAt(sheets[0], "C000000003", 2, 4);
  EXPECT_EQ(Find(sheets[0], std::string(78, '-')), nullptr);
}

TEST(SelectionPrintout, SummaryGroupsByActivityBlankFirstAndDropsItsOrder) {
  PrintFixture f(Selection());
  testing::MakeResultList(f, kSelected);
  f.Keys("S{Enter}{Esc}");  // "Sommaire ", PDF, then Esc
  PRINT_CLI(f.s);
  // The order built to group by activity is dropped from TEMPCLIN, and its TEMP.NTX file is
  // removed from the local folder.
  EXPECT_EQ(f.s.ws.Area("TEMPCLIN")->OrderCount(), 0) << "the activity order is dropped";
  EXPECT_FALSE(fs::exists(f.Local("TEMP.NTX"))) << "and its file erased";
  f.s.ws.CloseAll();
  f.ExpectAllScrambledAndFree();

  ASSERT_EQ(f.Files().size(), 1u);
  const std::vector<Sheet> sheets = PdfWords(f.Files()[0], printer::FontSize("8.Lucida Console"));
  if (sheets.empty()) GTEST_SKIP() << "pdftotext is not installed";
  ASSERT_EQ(sheets.size(), 1u);
  // The heading, then each group two rows below the last line; a line is
  // reference, name in 28, code, town, telephones.
  const struct {
    const char* text;
    int row, col;
  } placed[] = {
      {"CLIENT", 1, 0},      {"TELEPHONE", 1, 78},  {"ACTIVITE", 4, 0},    {"-------------", 5, 0},
      {"C000000002", 6, 0},  {"CLIENT2", 6, 11},    {"34001", 6, 40},      {"MONTPELLIER", 6, 46},
      {"0467000002", 6, 83}, {"COUV", 9, 9},        {"C000000003", 11, 0}, {"MACO", 14, 9},
      {"C000000001", 16, 0}, {"C000000004", 17, 0},
  };
  for (const auto& p : placed) ExpectAt(sheets[0], p.text, p.row, p.col);
  // Exactly three ACTIVITE headings appear, one each for blank, COUV and MACO, so both MACO
  // customers share one group.
  int headings = 0;
  for (const Word& w : sheets[0]) headings += w.text == "ACTIVITE";
  EXPECT_EQ(headings, 3);
}

TEST(SelectionPrintout, FailingPrintFolderGivesOneLineAndChangesNothing) {
  PrintFixture f(Selection());
  // A plain file stands at the print folder's path, so the printout cannot write there.
  test::WriteBytes(f.home.path() / "veldor", "not a folder");
  testing::MakeResultList(f, kSelected);
  // Text placed below the list lets the test show that the failed print restores every screen row.
  f.s.con.Say(15, 0, "SOUS LA LISTE");
  const console::Screen screen = f.s.con.screen();
  f.Keys("D{Enter}{Esc}");
  PRINT_CLI(f.s);
  // rfind at position 0 returning 0 means the notice begins with the CP850 text "Non imprimé : ".
  EXPECT_EQ(f.s.printer.last_notice().rfind("Non imprimé : "_cp850, 0), 0u) << f.s.printer.last_notice();
  for (int r = 0; r < console::Screen::kRows; ++r) EXPECT_EQ(f.s.con.screen().RowText(r), screen.RowText(r));
  f.s.ws.CloseAll();
  // Even after a failed print, every customer stays scrambled and can be locked by another
  // station.
  f.ExpectAllScrambledAndFree();
}

}  // namespace
}  // namespace veldor::customers
