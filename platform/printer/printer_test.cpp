#include "platform/printer/printer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

#include "platform/common/cp850.h"
#include "platform/console/widget_test_rig.h"
#include "platform/printer/page_writers.h"
#include "platform/printer/print_files.h"
#include "platform/printer/win_ansi.h"
#include "platform/testing/testutil.h"

namespace veldor::printer {
namespace {

namespace fs = std::filesystem;
using console::Rig;

// A spooler with two printers that remembers what it was given.
class FakeSpooler : public Spooler {
 public:
  explicit FakeSpooler(std::vector<std::pair<std::string, fs::path>>* sent, std::string answer = {})
      : sent_(sent), answer_(std::move(answer)) {}
  std::vector<std::string> Printers() override { return {"bureau", "atelier"}; }
  std::string Send(const std::string& printer, const fs::path& file) override {
    sent_->emplace_back(printer, file);
    return answer_;
  }

 private:
  std::vector<std::pair<std::string, fs::path>>* sent_;
  std::string answer_;
};

// 2026-12-12 14:03:27 local time.
std::time_t FixedTime() {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 12;
  t.tm_hour = 14;
  t.tm_min = 3;
  t.tm_sec = 27;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

Printer::Config TestConfig(const fs::path& folder, std::unique_ptr<Spooler> spooler = nullptr) {
  Printer::Config c;
  c.folder = folder;
  c.spooler = spooler ? std::move(spooler) : std::make_unique<NoSpooler>();
  c.clock = FixedTime;
  return c;
}

// ---- the page model

TEST(PrintJob, PlacesTextAtRowsAndColumnsAndCountsRows) {
  PrintJob job(A4Geometry(10), true);
  job.AtSay(2, 4, "abc");
  EXPECT_EQ(job.Row(), 2);
  EXPECT_EQ(job.Col(), 7);
  job.AtSay(2, 5, "X");     // over what stands there
  job.AtSay(2, 10, "far");  // beyond the end: blanks between
  job.Qout("next");         // the row after
  EXPECT_EQ(job.Row(), 3);
  job.AtSay(job.Row() + 1, 0, "");  // an empty text still moves the row
  EXPECT_EQ(job.Row(), 4);
  job.AtSay(-3, -1, "neg");  // negative positions count as 0
  job.Eject();
  EXPECT_EQ(job.Row(), 0);
  job.Qout("first line of sheet 2");  // from row 0 a line goes to row 1
  std::vector<Page> pages = job.Pages();
  ASSERT_EQ(pages.size(), 2u);
  ASSERT_GE(pages[0].lines.size(), 4u);
  EXPECT_EQ(pages[0].lines[0], "neg");
  EXPECT_EQ(pages[0].lines[2], "    aXc   far");
  EXPECT_EQ(pages[0].lines[3], "next");
  ASSERT_EQ(pages[1].lines.size(), 2u);
  EXPECT_EQ(pages[1].lines[1], "first line of sheet 2");
}

TEST(PrintJob, EjectsBlankSheetsAndCarriesRowsPastTheFoot) {
  const PageGeometry g = A4Geometry(10);
  PrintJob job(g, true);
  job.Eject();                           // an empty sheet still comes out
  job.AtSay(g.rows + 1, 3, "overflow");  // lands on the sheet after the current one
  job.AtSay(0, 0, "top");
  job.Eject();  // after the overflow sheet
  job.AtSay(0, 0, "last");
  std::vector<Page> pages = job.Pages();
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_TRUE(pages[0].lines.empty());
  EXPECT_EQ(pages[1].lines[0], "top");
  EXPECT_EQ(pages[2].lines[1], "   overflow");
  EXPECT_EQ(pages[3].lines[0], "last");
  EXPECT_EQ(PrintJob(g, true).Pages().size(), 0u);  // nothing written, nothing ejected
}

TEST(PrintJob, ShapesGoOnTheirSheetAndLeaveThePrintPositionAlone) {
  const PageGeometry g = A4Geometry(10);
  PrintJob job(g, true);
  job.AtSay(3, 7, "x");
  job.Box(2.2, 10, 2.8, 30.5, 0.5);
  job.Line(g.rows + 1.5, 0, g.rows + 1.5, 80);  // past the foot: on the next sheet
  job.Box(-4, -1, std::nan(""), 2000000, 7);    // bounded, never undefined
  EXPECT_EQ(job.Row(), 3);
  EXPECT_EQ(job.Col(), 8);
  const std::vector<Page> pages = job.Pages();
  ASSERT_EQ(pages.size(), 2u);
  ASSERT_EQ(pages[0].shapes.size(), 2u);
  const Shape& bar = pages[0].shapes[0];
  EXPECT_EQ(bar.kind, Shape::Kind::kBox);
  EXPECT_DOUBLE_EQ(bar.top, 2.2);
  EXPECT_DOUBLE_EQ(bar.right, 30.5);
  EXPECT_DOUBLE_EQ(bar.grey, 0.5);
  const Shape& bounded = pages[0].shapes[1];
  EXPECT_EQ(bounded.top, 0);
  EXPECT_EQ(bounded.bottom, 0);
  EXPECT_EQ(bounded.right, PrintJob::kMaxColumn);
  EXPECT_EQ(bounded.grey, 1);
  ASSERT_EQ(pages[1].shapes.size(), 1u);
  EXPECT_DOUBLE_EQ(pages[1].shapes[0].top, 1.5);
  EXPECT_EQ(pages[1].shapes[0].kind, Shape::Kind::kLine);
  EXPECT_EQ(RenderText(pages), "\n\n\n       x\n\f");  // text output leaves shapes out
  PrintJob off;
  off.Box(1, 1, 2, 2, 0);
  EXPECT_TRUE(off.Pages().empty());
}

TEST(PrintJob, InactiveObjectAcceptsEverythingAndKeepsNothing) {
  PrintJob job;
  EXPECT_FALSE(job.lActive());
  job.AtSay(5, 5, "x");
  job.Qout("y");
  EXPECT_EQ(job.Row(), 6);  // callers still see rows move, as they test them for page breaks
  job.Eject();
  EXPECT_TRUE(job.Pages().empty());
}

TEST(PrintJob, RunawayPositionsAreBounded) {
  PrintJob job(A4Geometry(10), true);
  job.AtSay(2000000000, 2000000000, "x");
  EXPECT_EQ(job.Row(), PrintJob::kMaxRow);
  EXPECT_LE(job.Pages().size(), size_t(PrintJob::kMaxRow / A4Geometry(10).rows + 1));
}

TEST(Geometry, DefaultFontHoldsAFullTextPageAndSmallerFontsHoldMore) {
  const PageGeometry normal = A4Geometry(kDefaultFontSize);
  EXPECT_GE(normal.rows, 66);
  EXPECT_GE(normal.columns, 80);
  const PageGeometry small = A4Geometry(FontSize("8.Lucida Console"));
  EXPECT_GT(small.rows, normal.rows);
  EXPECT_GT(small.columns, normal.columns);
}

TEST(FontSize, ReadsTheSizeBeforeTheName) {
  const struct {
    const char* font;
    double size;
  } cases[] = {
      {"8.Lucida Console", 8},
      {"12.Mono", 12},
      {"9", 9},
      {"", kDefaultFontSize},
      {"Mono", kDefaultFontSize},
      {"x8.Sans", kDefaultFontSize},
      {"0.Sans", kDefaultFontSize},
      {"-8.Sans", kDefaultFontSize},
      {"2.Tiny", kMinFontSize},
      {"200.Huge", kMaxFontSize},
      {"99999999999999999999.Big", kDefaultFontSize},
  };
  for (const auto& c : cases) EXPECT_EQ(FontSize(c.font), c.size) << c.font;
}

// ---- text forms

TEST(Xtoc, GivesTheTextOfEveryType) {
  const struct {
    Value value;
    std::string text;
  } cases[] = {
      {Value::Str("  abc  "), "  abc  "},
      {Value::Num(12.5, 2), "12.50"},
      {Value::Num(-3), "-3"},
      {Value::Num(-0.001, 2), "0.00"},
      {Value::Num(1234567.891, 3), "1234567.891"},
      {Value::Num(2.675, 2), "2.68"},
      {Value::Dat(Date::FromYmd(2024, 2, 1)), "01/02/24"},
      {Value::Dat(Date()), "  /  /  "},
      {Value::Bool(true), ".T."},
      {Value::Bool(false), ".F."},
      {Value(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DC_XTOC(c.value), c.text) << c.text;
}

TEST(WinAnsi, KeepsFrenchLettersAndReplacesFrames) {
  const struct {
    std::string_view cp850;
    std::string win;
  } cases[] = {
      {"éèêëàâçîïôùûüÿ"_cp850, "\xE9\xE8\xEA\xEB\xE0\xE2\xE7\xEE\xEF\xF4\xF9\xFB\xFC\xFF"},
      {"ÉÈÊËÀÂÇÎÏÔÙÛÜ"_cp850, "\xC9\xC8\xCA\xCB\xC0\xC2\xC7\xCE\xCF\xD4\xD9\xDB\xDC"},
      {"«»°£§µ"_cp850, "\xAB\xBB\xB0\xA3\xA7\xB5"},
      {"┌─┐│└┘├┼"_cp850, "+-+|++++"},
      {"╔═╗║╚╝"_cp850, "+=+|++"},
      {"\xB0\xB1\xB2\xDB\xDC\xDF\xFE", "#######"},
      {"a\tb\x1F\x7F", "a b  "},
      {"plain ASCII ~", "plain ASCII ~"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToWinAnsi(c.cp850), c.win) << cp850::ToUtf8(c.cp850);
}

// ---- files

TEST(PrintFiles, NamesTellDateTimeAndDocument) {
  const struct {
    std::string document;
    std::string name;
  } cases[] = {
      {"fiche-client", "2026-12-12_14-03-27_fiche-client.pdf"},
      {std::string("Fiche Client n°12"_cp850), "2026-12-12_14-03-27_fiche-client-n-12.pdf"},
      {std::string("Éléments ÇA"_cp850), "2026-12-12_14-03-27_elements-ca.pdf"},
      {"../../etc/passwd", "2026-12-12_14-03-27_etc-passwd.pdf"},
      {"", "2026-12-12_14-03-27_document.pdf"},
      {"***", "2026-12-12_14-03-27_document.pdf"},
      {std::string(100, 'a'), "2026-12-12_14-03-27_" + std::string(40, 'a') + ".pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(PrintFileName(FixedTime(), c.document, ".pdf"), c.name);
}

TEST(PrintFiles, DefaultFolderFollowsTheDataHome) {
  EXPECT_EQ(DefaultPrintFolder("/x/data", "/home/u"), fs::path("/x/data/veldor/print"));
  EXPECT_EQ(DefaultPrintFolder("", "/home/u"), fs::path("/home/u/.local/share/veldor/print"));
  EXPECT_EQ(DefaultPrintFolder("relative", "/home/u"), fs::path("/home/u/.local/share/veldor/print"));
  EXPECT_EQ(DefaultPrintFolder(nullptr, nullptr), fs::path("veldor-print"));
}

TEST(PrintFiles, WritesPrivateFilesAndNeverOverwrites) {
  test::ScratchDir dir;
  const fs::path folder = dir.path() / "a" / "b";
  const fs::path first = WritePrivateFile(folder, "x.pdf", "one");
  const fs::path second = WritePrivateFile(folder, "x.pdf", "two");
  EXPECT_EQ(first, folder / "x.pdf");
  EXPECT_EQ(second, folder / "x_2.pdf");
  EXPECT_EQ(test::ReadBytes(first), "one");
  EXPECT_EQ(test::ReadBytes(second), "two");
  struct stat st {};
  ASSERT_EQ(::stat(first.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (const fs::path& f : {folder, folder.parent_path()}) {
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << f;
  }
  // A folder that cannot be made: the error names it.
  const fs::path blocked = dir.path() / "file";
  WritePrivateFile(dir.path(), "file", "");
  try {
    WritePrivateFile(blocked / "sub", "x.pdf", "");
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find((blocked / "sub").string()), std::string::npos) << e.what();
  }
}

TEST(RenderText, WritesRowsAndSheetsAsUtf8) {
  std::vector<Page> pages(2);
  pages[0].lines = {"", std::string("  caf\x82  "), std::string("a\fb")};
  pages[1].lines = {"x"};
  EXPECT_EQ(RenderText(pages), "\n  café\na b\n\fx\n");
}

// ---- the routines on the console

// pdftotext's layout text of a PDF, one string per page; empty when the tool
// is missing.
std::vector<std::string> PdfPages(const fs::path& pdf, bool* missing) {
  std::string out;
  *missing = RunProgram({"pdftotext", "-layout", "-enc", "UTF-8", pdf.string(), "-"}, &out) != 0;
  std::vector<std::string> pages;
  size_t start = 0;
  for (size_t ff; (ff = out.find('\f', start)) != std::string::npos; start = ff + 1)
    pages.push_back(out.substr(start, ff - start));
  if (start < out.size()) pages.push_back(out.substr(start));
  return pages;
}

// A word of a PDF page at the text cell where it starts.
struct Word {
  std::string text;  // UTF-8
  int row, col;
};

// The words of each page of a PDF, placed back on the page's grid from the
// boxes pdftotext finds them in.
std::vector<std::vector<Word>> PdfWords(const fs::path& pdf, const PageGeometry& g) {
  std::string out;
  RunProgram({"pdftotext", "-bbox", "-enc", "UTF-8", pdf.string(), "-"}, &out);
  std::vector<std::vector<Word>> pages;
  const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)"[^>]*>([^<]*)</word>)re");
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.find("<page ") != std::string::npos) pages.emplace_back();
    std::smatch m;
    if (!pages.empty() && std::regex_search(line, m, word)) {
      const double x = std::stod(m[1]), y = std::stod(m[2]);
      pages.back().push_back({m[3], int(std::lround((y - kTopMargin) / (g.font_size * kLeading) - 0.2)),
                              int(std::lround((x - kSideMargin) / (g.font_size * kAdvance)))});
    }
  }
  return pages;
}

TEST(Printing, PdfHoldsEveryTextOnItsPageRowAndColumnOrder) {
  test::ScratchDir dir;
  Printer printer(TestConfig(dir.path() / "print"));
  Rig rig("{Enter}");  // "PDF", the first entry
  PrintJob& job = DC_PRINTERON(printer, rig.con, {"", "fiche-client"});
  ASSERT_TRUE(job.lActive());
  job.AtSay(2, 4, "COMMENTAIRE Client : 001234");
  job.AtSay(2, 40, "DUPONT");
  job.AtSay(4, 4, "Énergie électrique à côté, où être, Noël, garçon, îlot, déjà"_cp850);
  job.AtSay(6, 4, "┌──┐ ║"_cp850);
  job.Qout("QOUT LINE");
  job.AtSay(DC_PRINTERROW(printer) + 2, 60, "RIGHT");
  job.AtSay(DC_PRINTERROW(printer), 10, "LEFT");
  job.Eject();
  job.AtSay(0, 0, "SECOND PAGE TOP");
  job.AtSay(65, 75, "FOOT");  // the last row and column a default page must hold
  const PageGeometry geometry = job.geometry();
  EXPECT_EQ(rig.At(12, 0, 80), std::string(80, ' '));  // the choice window is gone
  const fs::path file = DC_PRINTEROFF(printer, rig.con);

  ASSERT_FALSE(file.empty()) << printer.last_notice();
  EXPECT_EQ(file, dir.path() / "print" / "2026-12-12_14-03-27_fiche-client.pdf");
  EXPECT_EQ(printer.last_notice(), "Printed to " + file.string());
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_FALSE(DC_PRINTEROBJECT(printer).lActive());  // the job is over

  bool missing = false;
  const std::vector<std::string> pages = PdfPages(file, &missing);
  if (missing) GTEST_SKIP() << "pdftotext is not installed";
  ASSERT_EQ(pages.size(), 2u);
  // Every word at its page, row and column.
  const auto words = PdfWords(file, geometry);
  ASSERT_EQ(words.size(), 2u);
  const struct {
    size_t page;
    std::string text;
    int row, col;
  } placed[] = {
      {0, "COMMENTAIRE", 2, 4}, {0, "001234", 2, 25}, {0, "DUPONT", 2, 40}, {0, "Énergie", 4, 4}, {0, "déjà", 4, 60},
      {0, "+--+", 6, 4},        {0, "|", 6, 9},       {0, "QOUT", 7, 0},    {0, "LINE", 7, 5},    {0, "RIGHT", 9, 60},
      {0, "LEFT", 9, 10},       {1, "SECOND", 0, 0},  {1, "TOP", 0, 12},    {1, "FOOT", 65, 75},
  };
  for (const auto& w : placed) {
    const auto& on_page = words[w.page];
    const auto it = std::find_if(on_page.begin(), on_page.end(), [&](const Word& x) { return x.text == w.text; });
    ASSERT_NE(it, on_page.end()) << w.text << " missing from page " << w.page + 1;
    EXPECT_EQ(it->row, w.row) << w.text;
    EXPECT_EQ(it->col, w.col) << w.text;
  }
  EXPECT_EQ(words[0].size(), 21u);  // nothing else on the first page
  // The accented line comes out as one piece of text.
  EXPECT_NE(pages[0].find("Énergie électrique à côté, où être, Noël, garçon, îlot, déjà"), std::string::npos)
      << pages[0];
}

// The grey level (0 black, 255 white) of the PDF's first page at (x, y)
// points from its top left corner, rendered at 72 dots per inch; -1 when
// the page cannot be rendered.
int GreyAt(const fs::path& pdf, const fs::path& dir, double x, double y) {
  const std::string base = (dir / "page").string();
  std::string out;
  if (test::RunCommand(
          "pdftoppm -gray -r 72 -f 1 -l 1 " + test::ShellQuote(pdf.string()) + " " + test::ShellQuote(base), out) != 0)
    return -1;
  std::string pgm;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".pgm") pgm = test::ReadBytes(e.path());
  std::istringstream in(pgm);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  const size_t header = size_t(in.tellg());
  const int col = int(x), row = int(y);
  if (magic != "P5" || col >= w || row >= h) return -1;
  return static_cast<unsigned char>(pgm[header + size_t(row) * size_t(w) + size_t(col)]);
}

TEST(Printing, PdfDrawsBoxesAndLinesAtTheirCells) {
  test::ScratchDir dir;
  const PageGeometry g = A4Geometry(10);
  Page page;
  page.shapes.push_back({Shape::Kind::kBox, 10, 10, 12, 30, 0});  // black
  page.shapes.push_back({Shape::Kind::kBox, 20, 10, 22, 30, 1});  // white, framed
  page.shapes.push_back({Shape::Kind::kLine, 30, 0, 30, 80, 0});
  const std::string bytes = RenderPdf({page}, g, "shapes");
  const fs::path file = dir.path() / "shapes.pdf";
  test::WriteBytes(file, bytes);
  const auto x = [&](double col) { return kSideMargin + col * g.font_size * kAdvance; };
  const auto y = [&](double row) { return kTopMargin + row * g.font_size * kLeading; };
  const int inside = GreyAt(file, dir.path(), x(20), y(11));
  if (inside < 0) GTEST_SKIP() << "pdftoppm is not installed";
  EXPECT_LT(inside, 64);
  EXPECT_GT(GreyAt(file, dir.path(), x(20), y(21)), 192);  // a white box stays white inside
  EXPECT_GT(GreyAt(file, dir.path(), x(20), y(15)), 192);  // nothing between the boxes
  EXPECT_GT(GreyAt(file, dir.path(), x(35), y(11)), 192);  // nor beside the black one
  EXPECT_LT(std::min(GreyAt(file, dir.path(), x(40), y(30)), GreyAt(file, dir.path(), x(40), y(30) - 1)), 192);
}

TEST(Printing, SmallFontPutsMoreColumnsOnTheLine) {
  test::ScratchDir dir;
  Printer printer(TestConfig(dir.path()));
  Rig rig("{Enter}");
  PrintJob& job = DC_PRINTERON(printer, rig.con, {"8.Lucida Console", "liste"});
  ASSERT_GT(job.geometry().columns, 100);
  job.AtSay(1, 0, "START");
  job.AtSay(1, 95, "END");
  const PageGeometry geometry = job.geometry();
  const fs::path file = DC_PRINTEROFF(printer, rig.con);
  bool missing = false;
  const std::vector<std::string> pages = PdfPages(file, &missing);
  if (missing) GTEST_SKIP() << "pdftotext is not installed";
  ASSERT_EQ(pages.size(), 1u);
  const auto words = PdfWords(file, geometry);
  ASSERT_EQ(words.size(), 1u);
  ASSERT_EQ(words[0].size(), 2u);
  EXPECT_EQ(words[0][1].text, "END");
  EXPECT_EQ(words[0][1].row, 1);
  EXPECT_EQ(words[0][1].col, 95);
}

TEST(Printing, CancelledChoiceWritesNothing) {
  test::ScratchDir dir;
  Printer printer(TestConfig(dir.path() / "print"));
  Rig rig("{Esc}");
  rig.con.Say(12, 30, "UNDER THE WINDOW");
  PrintJob& job = DC_PRINTERON(printer, rig.con, {"", "x"});
  EXPECT_FALSE(job.lActive());
  job.AtSay(2, 2, "lost");
  job.Eject();
  EXPECT_TRUE(DC_PRINTEROFF(printer, rig.con).empty());
  EXPECT_TRUE(printer.last_notice().empty());
  EXPECT_FALSE(fs::exists(dir.path() / "print"));
  EXPECT_EQ(rig.At(12, 30, 16), "UNDER THE WINDOW");
  // Ending a job that was never opened is harmless too.
  EXPECT_TRUE(DC_PRINTEROFF(printer, rig.con).empty());
}

TEST(Printing, ChoiceWindowListsPdfPrintersAndTextFile) {
  test::ScratchDir dir;
  std::vector<std::pair<std::string, fs::path>> sent;
  Printer printer(TestConfig(dir.path(), std::make_unique<FakeSpooler>(&sent)));
  std::vector<console::Screen> seen;
  Rig rig("{F9}{Down 2}{Enter}");
  rig.con.SetKey(console::key::kF9, [&] { seen.push_back(rig.con.screen()); });
  PrintJob& job = DC_PRINTERON(printer, rig.con, {"", "fiche"});
  ASSERT_EQ(seen.size(), 1u);
  // Four entries in a frame centred on the screen, the first highlighted.
  std::string window;
  for (int r = 0; r < 25; ++r) window += seen[0].RowText(r) + "\n";
  EXPECT_NE(window.find(" Print to "), std::string::npos) << window;
  int pdf_row = -1;
  for (int r = 0; r < 25; ++r)
    if (seen[0].RowText(r).find(" PDF ") != std::string::npos) pdf_row = r;
  ASSERT_GE(pdf_row, 0) << window;
  EXPECT_NE(seen[0].RowText(pdf_row + 1).find(" bureau "), std::string::npos);
  EXPECT_NE(seen[0].RowText(pdf_row + 2).find(" atelier "), std::string::npos);
  EXPECT_NE(seen[0].RowText(pdf_row + 3).find(" Text file "), std::string::npos);

  ASSERT_TRUE(job.lActive());
  job.AtSay(0, 0, "to the workshop");
  const fs::path file = DC_PRINTEROFF(printer, rig.con);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, "atelier");
  EXPECT_EQ(sent[0].second, file);
  EXPECT_EQ(file.extension(), ".pdf");
  EXPECT_EQ(printer.last_notice(), "Sent to atelier: " + file.string());
}

TEST(Printing, SpoolerRefusalIsShownAndThePdfKept) {
  test::ScratchDir dir;
  std::vector<std::pair<std::string, fs::path>> sent;
  Printer printer(TestConfig(dir.path(), std::make_unique<FakeSpooler>(&sent, "printer offline")));
  Rig rig("{Down}{Enter}");
  PrintJob& job = DC_PRINTERON(printer, rig.con, {"", "x"});
  job.AtSay(0, 0, "x");
  const fs::path file = DC_PRINTEROFF(printer, rig.con);
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(sent.size(), 1u);
  EXPECT_EQ(printer.last_notice(), "Not printed: printer offline - " + file.string());
}

TEST(Printing, TextFileKeepsRowsColumnsAndSheets) {
  test::ScratchDir dir;
  Printer printer(TestConfig(dir.path()));
  Rig rig("{End}{Enter}");  // the last entry: a text file
  PrintJob& job = DC_PRINTERON(printer, rig.con, {"", "liste"});
  job.AtSay(1, 3, "Libellé"_cp850);
  job.AtSay(1, 20, "12.50");
  job.Eject();
  job.Qout("page 2");
  const fs::path file = DC_PRINTEROFF(printer, rig.con);
  EXPECT_EQ(file.filename(), "2026-12-12_14-03-27_liste.txt");
  EXPECT_EQ(test::ReadBytes(file), "\n   Libellé          12.50\n\f\npage 2\n");
}

TEST(Printing, NoticeNamesTheFileOnTheScreenUntilAKey) {
  test::ScratchDir dir;
  Printer printer(TestConfig(dir.path()));
  std::vector<console::Screen> seen;
  Rig rig("{Enter}{F9}{Space}");
  rig.con.SetKey(console::key::kF9, [&] { seen.push_back(rig.con.screen()); });
  rig.con.Say(22, 0, "BELOW");
  DC_PRINTERON(printer, rig.con, {"", "doc"}).AtSay(0, 0, "x");
  // A bound key only closes the notice: the program's actions do not run
  // under it.
  const fs::path file = DC_PRINTEROFF(printer, rig.con);
  EXPECT_EQ(rig.con.LastKey(), console::key::kF9);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(rig.At(22, 0, 5), "BELOW");  // restored
  EXPECT_EQ(rig.device->pending(), 1u);
  EXPECT_EQ(printer.last_notice(), "Printed to " + file.string());
}

// The device, noting the notice's row at each key read.
class NoticeWatcher : public console::HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;
  int ReadKey(int timeout_ms) override {
    rows.push_back(presented().RowText(22));  // the notice box holds rows 21-23
    return HeadlessBackend::ReadKey(timeout_ms);
  }
  std::vector<std::string> rows;
};

// A file deep in a long folder: the notice keeps its label whole and cuts
// the folder in its middle, the start of the folder and the whole file's
// name (its date and time) shown, however long the document's name.
TEST(Printing, ANoticeOverALongPathKeepsItsLabelTheFolderStartAndTheWholeFileName) {
  for (const std::string& document : std::vector<std::string>{"doc", "fiche-client-et-historique"}) {
    SCOPED_TRACE(document);
    test::ScratchDir dir;
    const fs::path folder = dir.path() / std::string(70, 'd') / "print";
    Printer printer(TestConfig(folder));
    auto device = std::make_unique<NoticeWatcher>(console::Keys("{Enter}{Space}"),
                                                  console::HeadlessBackend::Options{true, false});
    NoticeWatcher* watcher = device.get();
    console::Console con(std::move(device));
    DC_PRINTERON(printer, con, {"", document}).AtSay(0, 0, "x");
    const fs::path file = DC_PRINTEROFF(printer, con);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(printer.last_notice(), "Printed to " + file.string()) << "the whole path is kept";
    ASSERT_FALSE(watcher->rows.empty());
    const std::string shown = watcher->rows.back();
    const std::string start = "Printed to " + dir.path().string().substr(0, 5);
    EXPECT_EQ(shown.substr(2, start.size()), start) << shown;
    EXPECT_NE(shown.find("..."), std::string::npos) << shown;
    const std::string name = "/" + file.filename().string();
    ASSERT_GT(76u, name.size());
    EXPECT_EQ(shown.substr(2 + 76 - name.size(), name.size()), name) << shown;
  }
}

TEST(Printing, UnwritableFolderIsReportedNotThrown) {
  test::ScratchDir dir;
  WritePrivateFile(dir.path(), "blocker", "");
  Printer printer(TestConfig(dir.path() / "blocker" / "print"));
  Rig rig("{Enter}");
  DC_PRINTERON(printer, rig.con, {"", "x"}).AtSay(0, 0, "data");
  EXPECT_TRUE(DC_PRINTEROFF(printer, rig.con).empty());
  EXPECT_EQ(printer.last_notice().rfind("Not printed: ", 0), 0u) << printer.last_notice();
}

}  // namespace
}  // namespace veldor::printer
