// The veldor program on a real terminal: started inside a terminal
// multiplexer of 80 x 25 cells in the folder of a demo data set, driven by
// keys sent to it, read back from what the pane shows.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "platform/common/cp850.h"
#include "platform/store/workspace.h"
#include "platform/testing/testutil.h"
#include "tests/scenarios/demo_book.h"
#include "tests/scenarios/fixture.h"
#include "tools/dataset/dataset.h"

namespace veldor::scenario {
namespace {

using namespace veldor::literals;

using test::CommandOutput;
using test::ShellQuote;

// The pane as 25 rows of code page 850 bytes, one per cell, so that texts
// are found at their columns whatever frame glyphs stand before them.
struct Pane {
  std::vector<std::string> rows;
  std::string At(int row, int col, size_t len) const {
    if (row >= int(rows.size()) || size_t(col) >= rows[size_t(row)].size()) return {};
    return rows[size_t(row)].substr(size_t(col), len);
  }
  bool Has(int row, int col, std::string_view text) const { return At(row, col, text.size()) == text; }
  bool Anywhere(std::string_view text) const {
    for (const std::string& r : rows)
      if (r.find(text) != std::string::npos) return true;
    return false;
  }
  std::string Dump() const {
    std::string out;
    for (const std::string& r : rows) out += cp850::ToUtf8(r) + "\n";
    return out;
  }
};

// A multiplexer server of its own (its own socket), ended in every case,
// running the program in one session.
class Terminal {
 public:
  Terminal() : prefix_("LC_ALL=C.UTF-8 tmux -u -L veldor-run-" + std::to_string(getpid()) + " ") {}
  ~Terminal() { CommandOutput(prefix_ + "kill-server 2>/dev/null"); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // How the program's terminal is made.
  struct Window {
    std::string term = "xterm-256color";  // its type, as TERM says
    int rows = 25;
    fs::path output;  // when given, everything the program writes to the terminal
  };
  // Starts the program in `data`, with `argument` when one is given, its
  // local drive and its print folder under `state`; when it ends, the pane
  // shows "EXIT=" and its exit status.
  void Start(const fs::path& data, const fs::path& state, const std::string& argument = {}) {
    Start(data, state, Window{}, argument);
  }
  void Start(const fs::path& data, const fs::path& state, const Window& window, const std::string& argument = {}) {
    // With the output recorded, the program waits for the recording to start.
    const std::string command = std::string(window.output.empty() ? "" : "sleep 1; ") + "cd " +
                                ShellQuote(data.string()) + " && env TERM=" + window.term +
                                " LANG=C.UTF-8 LC_ALL=C.UTF-8 XDG_STATE_HOME=" + ShellQuote(state.string()) +
                                " XDG_DATA_HOME=" + ShellQuote(state.string()) + " " + ShellQuote(VELDOR_PROGRAM) +
                                (argument.empty() ? "" : " " + ShellQuote(argument)) + "; echo EXIT=$?; sleep 30";
    CommandOutput(prefix_ + "new-session -d -x 80 -y " + std::to_string(window.rows) + " -s run " +
                  ShellQuote("sh -c " + ShellQuote(command)) + " 2>&1");
    if (!window.output.empty())
      CommandOutput(prefix_ + "pipe-pane -O -t run " + ShellQuote("cat > " + ShellQuote(window.output.string())));
  }
  // Closes the window, as a representative closes a terminal.
  void Close() { CommandOutput(prefix_ + "kill-session -t run"); }
  void Resize(int cols, int rows) {
    CommandOutput(prefix_ + "resize-window -t run -x " + std::to_string(cols) + " -y " + std::to_string(rows));
  }
  void Type(const std::string& text) { CommandOutput(prefix_ + "send-keys -t run -l " + ShellQuote(text)); }
  void Press(const std::string& key) { CommandOutput(prefix_ + "send-keys -t run " + key); }
  Pane Capture() {
    Pane pane;
    const std::string text = CommandOutput(prefix_ + "capture-pane -p -t run");
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      pane.rows.push_back(cp850::FromUtf8(std::string_view(text).substr(start, end - start)));
      start = end + 1;
    }
    return pane;
  }
  // Logs in with the demo password and waits for the selection screen (its
  // window shows before its entries: for the last one).
  Pane LogIn(const std::string& enter = "Enter") {
    WaitFor([](const Pane& p) { return p.Anywhere("SYSTEM COMMERCIAL"); });
    Type(std::string(dataset::kDemoPassword));
    Press(enter);
    return WaitFor([](const Pane& p) { return p.Anywhere("AUTRES CRITERES (O/N)"); });
  }
  // From the selection straight to the card of `ref`: name and postal code
  // left blank, then the reference.
  void CardByReference(const std::string& ref) {
    Press("Enter");
    Press("Enter");
    Type(ref);
    Press("Enter");
    Press("Enter");
  }
  // The pane once `ready` accepts it, or the last capture after about ten
  // seconds.
  Pane WaitFor(const std::function<bool(const Pane&)>& ready) {
    Pane pane;
    for (int i = 0; i < 200; ++i) {
      pane = Capture();
      if (ready(pane)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return pane;
  }

 private:
  std::string prefix_;
};

// Every run: a station folder of its own with a demo data set, and the
// program's terminal. Skipped where the terminal multiplexer is missing.
class TerminalRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (CommandOutput("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  }
  // The demo data set of `customers` customers in the station's data
  // folder, with the field widths `widths` changes from the usual ones.
  void BuildData(int customers, const std::map<std::string, int>& widths = {}) {
    dataset::DatasetOptions options;
    options.customers = customers;
    for (const auto& [field, width] : widths) options.widths[field] = width;
    dataset::BuildDataset(dir.data().string(), options);
  }

  StationDir dir;
  Terminal term;
};

TEST_F(TerminalRun, LoginSearchListCardAndQuitOnARealTerminal) {
  BuildData(60);
  const std::vector<StoredCustomer> group = NameGroup(ReadCustomers(dir.data()), 1);
  ASSERT_FALSE(group.empty());
  const StoredCustomer& one = group[0];
  const fs::path marker = dir.local() / "veldor" / "PWD.MVF";

  term.Start(dir.data(), dir.local());

  const std::string title = "VELDOR EQUIPEMENT - SYSTEM COMMERCIAL";
  Pane pane = term.WaitFor([&](const Pane& p) { return p.Anywhere(title); });
  ASSERT_TRUE(pane.Anywhere(title)) << pane.Dump();
  term.Type(std::string(dataset::kDemoPassword));
  term.Press("Enter");

  // The window shows before its entries: wait for the last one.
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("AUTRES CRITERES (O/N)"); });
  EXPECT_NE(pane.At(0, 0, 80).find("SELECTION CLIENT"), std::string::npos) << pane.Dump();
  EXPECT_TRUE(pane.Has(4, 12, "NOM DU CLIENT  :")) << pane.Dump();
  EXPECT_TRUE(pane.Has(23, 35, "F1 : Aide")) << pane.Dump();
  EXPECT_TRUE(fs::exists(marker));

  term.Type(one.clear_name.substr(0, kFixedPadLength));
  for (int field = 0; field < 4; ++field) term.Press("Enter");
  const std::string list_title(std::string_view("Entrée pour selectionner le client"_cp850));
  pane = term.WaitFor([&](const Pane& p) { return p.Anywhere(list_title) && p.Anywhere(one.ref); });
  EXPECT_NE(pane.At(8, 0, 80).find(list_title), std::string::npos) << pane.Dump();
  EXPECT_TRUE(pane.Anywhere(" " + one.ref) || pane.Anywhere("*" + one.ref)) << pane.Dump();
  EXPECT_TRUE(pane.Anywhere("Enregistrements :")) << pane.Dump();

  term.Press("Enter");
  const std::string bar = "F1-AIDE   F2-MENU   F5-TARIF   F6-IMPRIME   F9-PRECEDENT   F10-SUIVANT";
  pane = term.WaitFor([&](const Pane& p) { return p.Has(0, 33, " FICHE CLIENT ") && p.Anywhere(bar); });
  EXPECT_TRUE(pane.Has(0, 33, " FICHE CLIENT ")) << pane.Dump();
  EXPECT_TRUE(pane.Has(2, 4, one.ref)) << pane.Dump();
  EXPECT_TRUE(pane.Has(2, 15, Trimmed(one.clear_name.substr(0, 30)))) << pane.Dump();
  EXPECT_TRUE(pane.Has(24, 40 - int(bar.size()) / 2, bar)) << pane.Dump();

  term.Press("Escape");
  pane = term.WaitFor([&](const Pane& p) { return p.Anywhere(list_title); });
  EXPECT_TRUE(pane.Anywhere(list_title)) << "back to the list\n" << pane.Dump();

  term.Press("Escape");
  pane = term.WaitFor([&](const Pane& p) { return !p.Anywhere(list_title) && p.Anywhere("SELECTION CLIENT"); });
  EXPECT_TRUE(pane.Anywhere("SELECTION CLIENT")) << pane.Dump();

  term.Press("Escape");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("QUITTER"); });
  EXPECT_TRUE(pane.Anywhere("QUITTER")) << pane.Dump();
  EXPECT_TRUE(pane.Anywhere("OUI") && pane.Anywhere("NON")) << pane.Dump();

  term.Press("O");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("EXIT="); });
  EXPECT_TRUE(pane.Anywhere("EXIT=0")) << pane.Dump();
  EXPECT_FALSE(fs::exists(marker)) << "quitting removes the run marker";

  // The customer whose card was open is stored scrambled again.
  for (const StoredCustomer& c : ReadCustomers(dir.data()))
    if (c.ref == one.ref) {
      EXPECT_TRUE(c.scrambled);
      EXPECT_NE(c.stored_name, c.clear_name);
    }
}

TEST_F(TerminalRun, ArticleListAndCardPrintoutFromTheCard) {
  BuildData(60);
  const std::vector<StoredCustomer> group = NameGroup(ReadCustomers(dir.data()), 1);
  ASSERT_FALSE(group.empty());
  const StoredCustomer& one = group[0];

  term.Start(dir.data(), dir.local());
  Pane pane = term.LogIn();
  term.CardByReference(one.ref);
  const std::string bar = "F1-AIDE   F2-MENU   F5-TARIF   F6-IMPRIME   F9-PRECEDENT   F10-SUIVANT";
  pane = term.WaitFor([&](const Pane& p) { return p.Has(0, 33, " FICHE CLIENT ") && p.Anywhere(bar); });
  ASSERT_TRUE(pane.Has(2, 4, one.ref)) << pane.Dump();
  const Pane card = pane;

  term.Press("F5");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("A R T I C L E S"); });
  ASSERT_TRUE(pane.Anywhere("A R T I C L E S")) << pane.Dump();
  EXPECT_TRUE(pane.Anywhere("Prix Tarif") && pane.Anywhere("Cession") && pane.Anywhere("Poids")) << pane.Dump();
  term.Press("Escape");
  pane = term.WaitFor([&](const Pane& p) { return !p.Anywhere("A R T I C L E S") && p.Anywhere(bar); });
  EXPECT_EQ(pane.Dump(), card.Dump()) << "the card as it was";

  term.Press("F6");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("Imprimer sur"); });
  ASSERT_TRUE(pane.Anywhere("Imprimer sur")) << pane.Dump();
  term.Press("Enter");  // PDF
  const fs::path folder = dir.local() / "veldor" / "print";
  pane = term.WaitFor([&](const Pane&) { return fs::exists(folder) && !fs::is_empty(folder); });
  term.Press("Space");  // ends the notice naming the file
  pane = term.WaitFor([&](const Pane& p) { return p.Anywhere(bar) && !p.Anywhere("Imprim"); });
  EXPECT_EQ(pane.Dump(), card.Dump()) << "the card as it was";
  term.Press("Escape");
  // The window shows before its entries: wait for the last one.
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("AUTRES CRITERES (O/N)"); });
  term.Press("Escape");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("QUITTER"); });
  term.Press("O");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("EXIT="); });
  EXPECT_TRUE(pane.Anywhere("EXIT=0")) << pane.Dump();

  std::vector<fs::path> files;
  if (fs::exists(folder))
    for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].extension(), ".pdf");
  std::string text;
  if (test::RunCommand("pdftotext -layout " + ShellQuote(files[0].string()) + " -", text, false) != 0)
    GTEST_SKIP() << "pdftotext is not installed";
  EXPECT_NE(text.find(cp850::ToUtf8(Trimmed(one.clear_name.substr(0, 30)))), std::string::npos) << text;
  EXPECT_NE(text.find(one.ref), std::string::npos) << text;
}

// The machine's date as the program shows it.
std::string TodayDmy() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return Date::FromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday).Dmy();
}

// A live customer of the data set in `data` whose newest event is an
// invoice, with its BONREF; empty when none is.
std::pair<std::string, std::string> CustomerWithInvoiceOnTop(const fs::path& data) {
  store::Workspace ws;
  ws.Use((data / "EVENT.DBF").string(), "EVENT", false);
  store::WorkArea& event = ws.Current();
  event.SetIndex((data / "EVENT.NTX").string());
  for (const StoredCustomer& c : ReadCustomers(data)) {
    if (!c.live || !event.Seek(Value::Str(c.ref))) continue;
    if (Trimmed(event.FieldGet("TYPE").str()) != "FACTURE") continue;
    const Date newest = event.FieldGet("D_CRE").date();
    const std::string bonref = Trimmed(event.FieldGet("BONREF").str());
    event.Skip();
    // Alone on its day, so that it stands first in the list.
    if (event.Eof() || Trimmed(event.FieldGet("REFCLI").str()) != c.ref || event.FieldGet("D_CRE").date() != newest)
      return {c.ref, bonref};
  }
  return {};
}

// The customer's history on the real binary: from the card to the menu's
// "Historique", the invoice behind the newest event and back; then a visit
// recorded with "Saisie CONTACT", which the card's last-visit panel shows.
TEST_F(TerminalRun, HistoryInvoiceAndAVisitRecordedOnARealTerminal) {
  BuildData(60);
  const auto [ref, bonref] = CustomerWithInvoiceOnTop(dir.data());
  ASSERT_FALSE(ref.empty()) << "the data set has a customer whose newest event is an invoice";

  term.Start(dir.data(), dir.local());
  Pane pane = term.LogIn();
  term.CardByReference(ref);
  const std::string bar = "F1-AIDE   F2-MENU   F5-TARIF   F6-IMPRIME   F9-PRECEDENT   F10-SUIVANT";
  pane = term.WaitFor([&](const Pane& p) { return p.Has(0, 33, " FICHE CLIENT ") && p.Anywhere(bar); });
  ASSERT_TRUE(pane.Has(2, 4, ref)) << pane.Dump();

  // "Historique", the seventh entry: the newest event first.
  term.Press("F2");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("Historique"); });
  for (int i = 0; i < 6; ++i) term.Press("Down");
  term.Press("Enter");
  // The list's box shows before its rows: wait for the first row.
  pane = term.WaitFor(
      [&](const Pane& p) { return p.Anywhere("F9 - ZOOM") && p.At(11, 0, 80).find(bonref) != std::string::npos; });
  ASSERT_TRUE(pane.Anywhere("F9 - ZOOM")) << pane.Dump();
  EXPECT_NE(pane.At(11, 0, 80).find("FACTURE"), std::string::npos) << pane.Dump();
  EXPECT_NE(pane.At(11, 0, 80).find(bonref), std::string::npos) << pane.Dump();

  // The invoice behind it, then Esc back to the history and to the menu.
  term.Press("Enter");
  const std::string number = " FACTURE  : " + bonref.substr(0, 6) + "/" + bonref.substr(7, 2) + "  du  ";
  pane = term.WaitFor([&](const Pane& p) { return p.Anywhere(number); });
  EXPECT_TRUE(pane.Has(3, 4, number)) << pane.Dump();
  EXPECT_FALSE(pane.Anywhere("ERREUR SYSTEME")) << pane.Dump();
  term.Press("Escape");
  pane = term.WaitFor([&](const Pane& p) { return !p.Anywhere(number) && p.Anywhere("F9 - ZOOM"); });
  ASSERT_TRUE(pane.Anywhere("F9 - ZOOM")) << "back in the history\n" << pane.Dump();
  term.Press("Escape");
  pane = term.WaitFor([](const Pane& p) { return !p.Anywhere("F9 - ZOOM") && p.Anywhere("Saisie CONTACT"); });
  ASSERT_TRUE(pane.Anywhere("Saisie CONTACT")) << "back in the customer menu\n" << pane.Dump();

  // "Saisie CONTACT", the eighth entry: the first type, a visit, dated
  // today by the program, with a comment saved with Ctrl-W.
  for (int i = 0; i < 7; ++i) term.Press("Down");
  term.Press("Enter");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("C O N T A C T  - CREATION"); });
  ASSERT_TRUE(pane.Anywhere("01 - VISITE")) << pane.Dump();
  term.Press("Down");  // from the return line to the first type
  term.Press("Enter");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("CREATION VISITE"); });
  ASSERT_TRUE(pane.Anywhere("CREATION VISITE")) << pane.Dump();
  term.Press("Enter");  // the date of today as offered
  term.Press("Enter");  // no follow-up date
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("F1 pour Aide"); });
  term.Type("Visite de test");
  term.Press("C-w");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("CONTACT ENREGISTRE"); });
  ASSERT_TRUE(pane.Anywhere("CONTACT ENREGISTRE")) << pane.Dump();
  term.Press("Escape");  // the notice waits for Esc

  // Back in the menu over the card: leaving it shows the card, whose
  // last-visit panel now holds the visit and its comment.
  pane = term.WaitFor([](const Pane& p) { return !p.Anywhere("CONTACT ENREGISTRE") && p.Anywhere("Saisie CONTACT"); });
  ASSERT_TRUE(pane.Anywhere("Saisie CONTACT")) << pane.Dump();
  term.Press("Escape");
  pane = term.WaitFor([&](const Pane& p) { return p.Anywhere(bar) && p.Anywhere("Visite de test"); });
  ASSERT_TRUE(pane.Anywhere("Visite de test")) << pane.Dump();
  const size_t label = pane.rows[20].find("DERNIERE VISITE : ");
  ASSERT_NE(label, std::string::npos) << pane.Dump();
  EXPECT_EQ(pane.rows[20].substr(label + 18, 8), TodayDmy()) << pane.Dump();

  term.Press("Escape");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("AUTRES CRITERES (O/N)"); });

  term.Press("Escape");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("QUITTER"); });
  term.Press("O");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("EXIT="); });
  EXPECT_TRUE(pane.Anywhere("EXIT=0")) << pane.Dump();
  for (const StoredCustomer& c : ReadCustomers(dir.data())) EXPECT_TRUE(c.scrambled) << c.ref;
}

// Two postal codes of live customers of the data set in `data`.
std::vector<std::string> TwoPostalCodes(const fs::path& data) {
  store::Workspace ws;
  ws.Use((data / "CLIENT.DBF").string(), "", false);
  std::vector<std::string> codes;
  for (store::WorkArea& c = ws.Current(); !c.Eof() && codes.size() < 2; c.Skip()) {
    const std::string cp = c.FieldGet("CLICP").str();
    if (c.FieldGet("CLISTATUS").str() < "3" && std::find(codes.begin(), codes.end(), cp) == codes.end())
      codes.push_back(cp);
  }
  return codes;
}

TEST_F(TerminalRun, AnalysesModeSectorAndRouteOnARealTerminal) {
  BuildData(60);
  const std::vector<std::string> codes = TwoPostalCodes(dir.data());
  ASSERT_EQ(codes.size(), 2u);

  term.Start(dir.data(), dir.local(), "analyses");
  const std::string title = "VELDOR EQUIPEMENT - ANALYSES";
  Pane pane = term.WaitFor([&](const Pane& p) { return p.Anywhere(title) && p.Anywhere("MOT DE PASSE"); });
  ASSERT_TRUE(pane.Has(2, 26, title)) << pane.Dump();
  term.Type(std::string(dataset::kDemoPassword));
  term.Press("Enter");

  const std::string route_entry(std::string_view("Préparation Tournée"_cp850));
  pane = term.WaitFor([&](const Pane& p) { return p.Anywhere("Analyse Secteur"); });
  EXPECT_TRUE(pane.Has(6, 25, "Q U I T T E R")) << pane.Dump();
  EXPECT_TRUE(pane.Has(8, 25, route_entry)) << pane.Dump();
  EXPECT_TRUE(pane.Has(9, 25, "Analyse Secteur")) << pane.Dump();

  term.Press("A");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("NUMERO SECTEUR: "); });
  EXPECT_TRUE(pane.Has(5, 5, "NUMERO SECTEUR:  " + std::string(dataset::kOwner))) << pane.Dump();
  term.Press("Enter");  // the representative's own sector
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("Press any key to continue..."); });
  EXPECT_TRUE(pane.Has(2, 22, "VELDOR EQUIPEMENT - ANALYSE SECTEUR")) << pane.Dump();
  EXPECT_TRUE(pane.Has(5, 5, "NUMERO SECTEUR:  " + std::string(dataset::kOwner) + "     Potentiel : ")) << pane.Dump();
  EXPECT_TRUE(pane.Has(7, 11, "Clients :")) << pane.Dump();
  EXPECT_TRUE(pane.Has(9, 5, "????")) << pane.Dump();
  EXPECT_TRUE(pane.Has(20, 5, "CETC")) << pane.Dump();
  EXPECT_TRUE(pane.Has(9, 55, "ANNEE COMMANDES")) << pane.Dump();
  EXPECT_TRUE(pane.Has(16, 55, "ANNEE VISITES")) << pane.Dump();
  EXPECT_TRUE(pane.Has(24, 35, "F6-IMPRIME")) << pane.Dump();

  term.Press("Space");
  pane = term.WaitFor([&](const Pane& p) { return p.Anywhere("Analyse Secteur"); });
  term.Press("P");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("Code Postale"); });
  EXPECT_TRUE(pane.Has(2, 30, "PREPARATION TOURNEE")) << pane.Dump();
  EXPECT_TRUE(pane.Has(10, 5, "F1 pour choisir dans une liste")) << pane.Dump();
  for (const std::string& code : codes) {
    term.Type(code);
    term.Press("Enter");
  }
  pane = term.WaitFor([&](const Pane& p) { return p.Has(7, 5, codes[0] + ";" + codes[1] + ";"); });
  EXPECT_TRUE(pane.Has(7, 5, codes[0] + ";" + codes[1] + ";")) << pane.Dump();
  term.Press("Enter");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("OUI") && p.Anywhere("NON"); });
  term.Press("O");

  const std::string list_title(std::string_view("Entrée pour selectionner le client"_cp850));
  pane = term.WaitFor([&](const Pane& p) { return p.Anywhere(list_title) && p.Anywhere("Enregistrements :"); });
  EXPECT_TRUE(pane.Anywhere(list_title)) << pane.Dump();
  term.Press("Enter");
  const std::string bar = "F1-AIDE   F6-IMPRIME   F9-PRECEDENT   F10-SUIVANT";
  pane = term.WaitFor([&](const Pane& p) { return p.Has(0, 33, " FICHE CLIENT ") && p.Has(24, 15, bar); });
  EXPECT_TRUE(pane.Has(24, 15, bar)) << pane.Dump();
  const std::string first = pane.At(2, 4, 8);
  term.Press("F10");
  pane = term.WaitFor([&](const Pane& p) { return p.At(2, 4, 8) != first && p.Has(24, 15, bar); });
  EXPECT_NE(pane.At(2, 4, 8), first) << "the next customer of the route\n" << pane.Dump();
  EXPECT_TRUE(pane.Has(24, 15, bar)) << "the route's bar stays after paging\n" << pane.Dump();

  term.Press("Escape");
  pane = term.WaitFor([&](const Pane& p) { return p.Anywhere(list_title); });
  EXPECT_TRUE(pane.Anywhere(list_title)) << pane.Dump();
  term.Press("Escape");
  pane = term.WaitFor([&](const Pane& p) { return p.Anywhere("Analyse Secteur"); });
  EXPECT_TRUE(pane.Has(8, 25, route_entry)) << pane.Dump();
  term.Press("Q");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("EXIT="); });
  EXPECT_TRUE(pane.Anywhere("EXIT=0")) << pane.Dump();
  EXPECT_FALSE(fs::exists(dir.data() / "TEMP.NTX"));
  for (const StoredCustomer& c : ReadCustomers(dir.data())) EXPECT_TRUE(c.scrambled) << c.ref;
}

// The representative's money path on the real binary: a customer's card,
// "  -  Saisie", two lines chosen in the article list, the settlement, the
// save and the form; then the order as the administration tool shows it.
TEST_F(TerminalRun, AnOrderTakenOnARealTerminal) {
  BuildData(60);
  const std::string ref = OrderingCustomer(dir.data());
  ASSERT_FALSE(ref.empty());

  term.Start(dir.data(), dir.local());
  Pane pane = term.LogIn();
  term.CardByReference(ref);
  pane = term.WaitFor([&](const Pane& p) { return p.Has(0, 33, " FICHE CLIENT ") && p.Anywhere(ref); });
  ASSERT_TRUE(pane.Anywhere(ref)) << pane.Dump();

  term.Press("F2");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("  -  Saisie"); });
  for (int i = 0; i < 5; ++i) term.Press("Down");
  term.Press("Enter");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("COMMANDE : "); });
  ASSERT_TRUE(pane.Anywhere("SAISIE COMMANDE")) << pane.Dump();
  // The program reads with the confirm setting: a full field ends with Enter.
  term.Type("88888");
  term.Press("Enter");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("CONFIRMATION SAISIE"); });
  term.Press("Enter");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("Remise EXCEPTIONNELLE (%):"); });
  term.Press("Enter");
  term.Press("Enter");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("COMMANDE : C88888") && p.Anywhere("TOTAL NET"); });
  ASSERT_TRUE(pane.Anywhere("TOTAL NET")) << pane.Dump();

  // Two lines, each article chosen with F5 in the list.
  for (int line = 0; line < 2; ++line) {
    if (line > 0) term.Press("Down");
    term.Press("Enter");
    term.Press("F5");
    pane = term.WaitFor([](const Pane& p) { return p.Anywhere("A R T I C L E S"); });
    ASSERT_TRUE(pane.Anywhere("A R T I C L E S")) << pane.Dump();
    if (line > 0) term.Press("Down");
    term.Press("Enter");
    pane = term.WaitFor([](const Pane& p) { return !p.Anywhere("A R T I C L E S"); });
    term.Press("Enter");  // the code as chosen
    term.Press("Enter");  // the label
    term.Type(std::to_string(line + 1));
    for (int field = 0; field < 4; ++field) term.Press("Enter");
    pane = term.WaitFor([&](const Pane& p) { return p.Has(6 + line, 0, "+"); });
    ASSERT_TRUE(pane.Has(6 + line, 0, "+")) << pane.Dump();
  }
  term.Press("Escape");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("TARIF TTC :") && p.Anywhere("OUI"); });
  ASSERT_TRUE(pane.Anywhere("NET TTC :")) << pane.Dump();
  term.Press("O");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("Abandon sans mise"); });
  term.Press("Enter");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("ECHEANCES :"); });
  ASSERT_TRUE(pane.Anywhere("ECHEANCES :")) << pane.Dump();

  // One instalment of the whole amount, shown after " MONTANT TTC :".
  const size_t label = pane.rows[7].find(" MONTANT TTC :");
  ASSERT_NE(label, std::string::npos) << pane.Dump();
  std::string amount = pane.rows[7].substr(label + 15, 10);
  amount = amount.substr(amount.find_first_not_of(' '));
  for (int field = 0; field < 11; ++field) term.Press("Enter");
  term.Type(amount);
  term.Press("Enter");
  // Due a month after the order's date, which is the machine's today.
  const size_t dated = pane.rows[5].find("DATE COMM. : ");
  ASSERT_NE(dated, std::string::npos) << pane.Dump();
  const Date due = Date::FromDmy(pane.rows[5].substr(dated + 13, 8)) + 30;
  term.Type("3");
  term.Press("Enter");
  term.Type(due.Dtos().substr(6, 2) + due.Dtos().substr(4, 2) + due.Dtos().substr(2, 2));
  term.Press("NPage");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("RETOUR") && p.Anywhere(" FICHE CLIENT "); });
  ASSERT_TRUE(pane.Anywhere("RETOUR")) << "back in the customer menu\n" << pane.Dump();

  term.Press("Escape");
  term.Press("Escape");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("AUTRES CRITERES (O/N)"); });
  term.Press("Escape");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("QUITTER"); });
  term.Press("O");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("EXIT="); });
  EXPECT_TRUE(pane.Anywhere("EXIT=0")) << pane.Dump();

  const test::ToolRun dump = test::RunTool("veldor-db", "dump " + ShellQuote((dir.data() / "COM.DBF").string()));
  ASSERT_EQ(dump.status, 0) << dump.err;
  EXPECT_NE(dump.out.find("C88888"), std::string::npos) << dump.out;
  EXPECT_NE(dump.out.find(ref), std::string::npos);
  EXPECT_NE(dump.out.find(amount), std::string::npos) << amount;
}

// The live events of `ref`, newest first as the history lists them: their
// BONREF and TYPE.
std::vector<std::pair<std::string, std::string>> HistoryOf(const fs::path& data, const std::string& ref) {
  store::Workspace ws;
  ws.Use((data / "EVENT.DBF").string(), "EVENT", false);
  store::WorkArea& event = ws.Current();
  event.SetIndex((data / "EVENT.NTX").string());
  std::vector<std::pair<std::string, std::string>> out;
  for (event.Seek(Value::Str(ref)); !event.Eof() && Trimmed(event.FieldGet("REFCLI").str()) == ref; event.Skip())
    out.emplace_back(Trimmed(event.FieldGet("BONREF").str()), Trimmed(event.FieldGet("TYPE").str()));
  return out;
}

// The zooms' F2 and the history's Ctrl-PgDn, then an order on head office's
// narrower fields, on the binary in tmux: F2 in an order's zoom opens the
// order menu, F2 in a contact's zoom the record menu; after Ctrl-PgDn the
// history still shows only its customer's events; "999999" is typed as
// the article, and a price wider than the line table's field cannot be.
TEST_F(TerminalRun, ZoomMenusHistoryEndAndNarrowFieldsOnARealTerminal) {
  BuildData(120, {{"PU", 9}});

  // A customer with a contact in the history whose reference one code
  // higher is another customer's with events (that one stands just before
  // it in the descending history index), and a customer with an order.
  std::string with_contact, with_order;
  int contact_place = -1;
  std::set<std::string> others;
  {
    std::set<std::string> refs_with_events;
    store::Workspace ws;
    ws.Use((dir.data() / "EVENT.DBF").string(), "EVENT", false);
    for (store::WorkArea& e = ws.Current(); !e.Eof(); e.Skip())
      refs_with_events.insert(Trimmed(e.FieldGet("REFCLI").str()));
    ws.Use((dir.data() / "COM.DBF").string(), "COM", false);
    std::set<std::string> ordering;
    for (store::WorkArea& c = ws.Current(); !c.Eof(); c.Skip())
      if (!c.Deleted()) ordering.insert(Trimmed(c.FieldGet("REFCLI").str()));
    for (const StoredCustomer& c : ReadCustomers(dir.data())) {
      if (!c.live) continue;
      if (with_order.empty() && ordering.count(c.ref)) with_order = c.ref;
      std::string next = c.ref;
      next.back() = char(next.back() + 1);
      if (!with_contact.empty() || !refs_with_events.count(next)) continue;
      const auto history = HistoryOf(dir.data(), c.ref);
      for (size_t i = 0; i < history.size() && i < 10; ++i)
        if (history[i].first.size() == 6 && history[i].first.starts_with("95")) {
          with_contact = c.ref;
          contact_place = int(i);
          for (const auto& [bonref, type] : HistoryOf(dir.data(), next)) others.insert(bonref);
          break;
        }
    }
  }
  ASSERT_FALSE(with_order.empty());
  ASSERT_FALSE(with_contact.empty()) << "the data set has a contact next to another customer's events";
  const std::string ordering = OrderingCustomer(dir.data());
  ASSERT_FALSE(ordering.empty());

  term.Start(dir.data(), dir.local());
  Pane pane = term.LogIn();
  const std::string bar = "F1-AIDE   F2-MENU   F5-TARIF   F6-IMPRIME   F9-PRECEDENT   F10-SUIVANT";
  const auto card = [&](const std::string& ref) {
    term.CardByReference(ref);
    return term.WaitFor(
        [&](const Pane& p) { return p.Has(0, 33, " FICHE CLIENT ") && p.Has(2, 4, ref) && p.Anywhere(bar); });
  };
  const auto menu_entry = [&](int downs) {
    term.Press("F2");
    term.WaitFor([](const Pane& p) { return p.Anywhere("Saisie CONTACT"); });
    for (int i = 0; i < downs; ++i) term.Press("Down");
    term.Press("Enter");
  };
  const auto back_to_selection = [&] {
    term.Press("Escape");  // the card
    Pane at = term.WaitFor([](const Pane& p) { return p.Anywhere("AUTRES CRITERES (O/N)"); });
    // The selection's window shows before its first field waits.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return at;
  };

  // "Commandes en cours", Enter on the first order: its zoom; F2 there.
  pane = card(with_order);
  ASSERT_TRUE(pane.Has(2, 4, with_order)) << pane.Dump();
  menu_entry(4);
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("F9 - ZOOM COMMANDE"); });
  term.Press("Enter");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("F2-MENU") && p.Anywhere("CLIENT REF"); });
  ASSERT_TRUE(pane.Anywhere("CLIENT REF")) << "the order's zoom\n" << pane.Dump();
  term.Press("F2");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("         Lignes"); });
  EXPECT_TRUE(pane.Has(14, 54, "Modifier En-t\x88te")) << "F2 in the order's zoom: the order menu\n" << pane.Dump();
  EXPECT_TRUE(pane.Anywhere("Esc pour terminer")) << pane.Dump();
  term.Press("Escape");  // the menu, as "RETOUR"
  pane = term.WaitFor([](const Pane& p) { return !p.Anywhere("         Lignes"); });
  term.Press("Escape");  // the zoom
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("F9 - ZOOM COMMANDE"); });
  term.Press("Escape");  // the list
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("Saisie CONTACT"); });
  term.Press("Escape");  // the customer menu
  pane = term.WaitFor([&](const Pane& p) { return !p.Anywhere("Saisie CONTACT") && p.Anywhere(bar); });
  back_to_selection();

  // "Historique", Enter on the contact: its record; F2 there.
  pane = card(with_contact);
  ASSERT_TRUE(pane.Has(2, 4, with_contact)) << pane.Dump();
  menu_entry(6);
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("F9 - ZOOM"); });
  for (int i = 0; i < contact_place; ++i) term.Press("Down");
  term.Press("Enter");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("ACTION AVANT LE :"); });
  ASSERT_TRUE(pane.Anywhere("ACTION AVANT LE :")) << "the contact's zoom\n" << pane.Dump();
  term.Press("F2");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("Imprimer") && p.Anywhere("Supprimer"); });
  EXPECT_TRUE(pane.Anywhere("Imprimer") && pane.Anywhere("Modifier")) << "F2 in the contact's zoom: the record menu\n"
                                                                      << pane.Dump();
  term.Press("Escape");  // the menu: the zoom shows the record again
  pane = term.WaitFor([](const Pane& p) { return !p.Anywhere("Supprimer") && p.Anywhere("ACTION AVANT LE :"); });
  term.Press("Escape");  // the zoom
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("F9 - ZOOM"); });

  // Ctrl-PgDn: the end of the customer's own events, nothing of the
  // customer whose reference is one code higher.
  term.Press("C-NPage");
  term.Press("PPage");
  term.Press("C-NPage");
  pane = term.WaitFor([](const Pane&) { return false; });  // let it settle
  ASSERT_TRUE(pane.Anywhere("F9 - ZOOM")) << pane.Dump();
  for (int row = 9; row <= 22; ++row)
    for (const std::string& b : others) {
      EXPECT_EQ(pane.rows[size_t(row)].find(" " + b + " "), std::string::npos)
          << "another customer's event " << b << "\n"
          << pane.Dump();
    }
  term.Press("Escape");  // the list
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("Saisie CONTACT"); });
  term.Press("Escape");
  pane = term.WaitFor([&](const Pane& p) { return !p.Anywhere("Saisie CONTACT") && p.Anywhere(bar); });
  back_to_selection();

  // "  -  Saisie": "999999" at both asks, a price of eight digits typed
  // where the field holds six before the point; then the lines abandoned.
  pane = card(ordering);
  ASSERT_TRUE(pane.Has(2, 4, ordering)) << pane.Dump();
  menu_entry(5);
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("COMMANDE : "); });
  term.Type("99997");
  term.Press("Enter");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("CONFIRMATION SAISIE"); });
  term.Press("Enter");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("Remise EXCEPTIONNELLE (%):"); });
  term.Press("Enter");
  term.Press("Enter");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("TOTAL NET"); });
  term.Press("Enter");
  term.Type("999999");
  term.Press("Enter");
  pane = term.WaitFor([](const Pane& p) { return p.Has(5, 2, "999999"); });
  EXPECT_TRUE(pane.Has(5, 2, "999999")) << "the miscellaneous article typed\n" << pane.Dump();
  term.Press("Enter");  // the code stands
  term.Type("DIVERS");
  term.Press("Enter");
  term.Type("1");
  term.Press("Enter");
  term.Type("99999999");
  term.Press("Enter");
  term.Press("Enter");  // the discount
  term.Press("Enter");  // the delivery flag
  // Back in the grid: the line holds the article and at most the widest
  // price its field takes.
  pane = term.WaitFor([](const Pane& p) { return p.Has(6, 0, "+"); });
  ASSERT_TRUE(pane.Has(5, 0, "999999 DIVERS")) << pane.Dump();
  EXPECT_NE(pane.rows[5].find(" 999999.99 "), std::string::npos) << pane.Dump();
  EXPECT_EQ(pane.rows[5].find("9999999"), std::string::npos) << pane.Dump();
  term.Press("Escape");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("TARIF TTC :"); });
  term.Press("O");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("Abandon sans mise"); });
  term.Press("Down");
  term.Press("Enter");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("ECHEANCES :"); });
  term.Press("NPage");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("RETOUR") && p.Anywhere(" FICHE CLIENT "); });
  ASSERT_TRUE(pane.Anywhere("RETOUR")) << "back in the customer menu\n" << pane.Dump();
  term.Press("Escape");
  pane = term.WaitFor([&](const Pane& p) { return !p.Anywhere("Saisie CONTACT") && p.Anywhere(bar); });
  back_to_selection();
  term.Press("Escape");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("QUITTER"); });
  term.Press("O");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("EXIT="); });
  EXPECT_TRUE(pane.Anywhere("EXIT=0")) << pane.Dump();
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The terminal a representative meets in a multiplexer: TERM screen-256color
// and a window of 80 x 24. The program asks for 25 rows (which the
// multiplexer does not give), shows why it waits, draws once the window has
// them; then the keypad's Enter (ESC O M, which the description lacks)
// enters, and Ctrl-PgDn (ESC [ 6 ; 5 ~, which it lacks too) goes to the
// end of the result list.
TEST_F(TerminalRun, KeysTheDescriptionLacksAndA24RowWindowInAMultiplexer) {
  BuildData(60);
  const std::vector<StoredCustomer> group = NameGroup(ReadCustomers(dir.data()), 0);
  ASSERT_GE(group.size(), 2u);
  const fs::path output = dir.local() / "terminal-output";

  term.Start(dir.data(), dir.local(), {"screen-256color", 24, output});
  Pane pane = term.WaitFor([](const Pane& p) { return p.Anywhere("80 x 25"); });
  EXPECT_TRUE(
      pane.Anywhere("L'\x82"
                    "cran doit avoir 80 x 25 cases."))
      << pane.Dump();
  EXPECT_FALSE(pane.Anywhere("SYSTEM COMMERCIAL")) << pane.Dump();
  EXPECT_NE(ReadText(output).find("\x1b[8;25;80t"), std::string::npos) << "the window is asked for 25 rows";

  term.Resize(80, 25);
  pane = term.LogIn("KPEnter");
  ASSERT_TRUE(pane.Anywhere("AUTRES CRITERES (O/N)")) << "the keypad's Enter logs in\n" << pane.Dump();

  term.Type(group[0].clear_name.substr(0, kFixedPadLength));
  for (int field = 0; field < 4; ++field) term.Press("KPEnter");
  const std::string list_title(std::string_view("Entrée pour selectionner le client"_cp850));
  pane = term.WaitFor([&](const Pane& p) { return p.Anywhere(list_title) && p.Anywhere("Enregistrements :"); });
  ASSERT_TRUE(pane.Anywhere(list_title)) << pane.Dump();
  const std::string first = pane.At(11, 3, 10);

  term.Press("C-NPage");
  term.Press("KPEnter");
  pane = term.WaitFor([](const Pane& p) { return p.Has(0, 33, " FICHE CLIENT "); });
  ASSERT_TRUE(pane.Has(0, 33, " FICHE CLIENT ")) << pane.Dump();
  EXPECT_NE(pane.At(2, 4, 10), first) << "Ctrl-PgDn went to the end of the list\n" << pane.Dump();
  EXPECT_FALSE(pane.Anywhere("[6;5~")) << pane.Dump();

  term.Press("Escape");
  pane = term.WaitFor([&](const Pane& p) { return p.Anywhere(list_title); });
  term.Press("Escape");
  pane = term.WaitFor([&](const Pane& p) { return !p.Anywhere(list_title) && p.Anywhere("SELECTION CLIENT"); });
  term.Press("Escape");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("QUITTER"); });
  term.Press("O");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("EXIT="); });
  EXPECT_TRUE(pane.Anywhere("EXIT=0")) << pane.Dump();
}

// A window closed while a card is up: the terminal gone ends the input,
// and the run ends as it would on any failure, the customer scrambled
// again, then this run's marker goes.
TEST_F(TerminalRun, AWindowClosedOnACardEndsTheRunCleanly) {
  BuildData(60);
  const std::vector<StoredCustomer> group = NameGroup(ReadCustomers(dir.data()), 1);
  ASSERT_FALSE(group.empty());
  const fs::path marker = dir.local() / "veldor" / "PWD.MVF";
  term.Start(dir.data(), dir.local());
  term.LogIn();
  term.CardByReference(group[0].ref);
  const Pane pane =
      term.WaitFor([&](const Pane& p) { return p.Has(0, 33, " FICHE CLIENT ") && p.Has(2, 4, group[0].ref); });
  ASSERT_TRUE(pane.Has(2, 4, group[0].ref)) << pane.Dump();
  ASSERT_TRUE(fs::exists(marker));

  term.Close();
  for (int i = 0; i < 40 && fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(fs::exists(marker)) << "the run ended within two seconds";
  for (const StoredCustomer& c : ReadCustomers(dir.data())) EXPECT_TRUE(c.scrambled) << c.ref;
}

// The program's end at start-up, without a terminal multiplexer: its
// standard output a file, what it says on standard error.
struct Ended {
  int status = -1;
  std::string shown;  // standard output: what the screens wrote
  std::string said;   // standard error
  double seconds = 0;
};
Ended RunWithout(const fs::path& data, const fs::path& state, const std::string& env, const std::string& input) {
  const fs::path err = state / "stderr", out = state / "stdout";
  const auto start = std::chrono::steady_clock::now();
  const std::string status =
      CommandOutput("cd " + ShellQuote(data.string()) + " && env " + env +
                    " LANG=C.UTF-8 LC_ALL=C.UTF-8 XDG_STATE_HOME=" + ShellQuote(state.string()) +
                    " XDG_DATA_HOME=" + ShellQuote(state.string()) + " timeout 10 " + ShellQuote(VELDOR_PROGRAM) + " " +
                    input + " >" + ShellQuote(out.string()) + " 2>" + ShellQuote(err.string()) + "; echo $?");
  Ended ended;
  ended.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ended.status = std::atoi(status.c_str());
  ended.said = ReadText(err);
  ended.shown = ReadText(out);
  return ended;
}

TEST(ProgramStart, AnEndedInputOrAMissingTerminalTypeEndsTheProgramWithAClearMessage) {
  StationDir dir;
  dataset::DatasetOptions options;
  options.customers = 20;
  dataset::BuildDataset(dir.data().string(), options);
  const fs::path marker = dir.local() / "veldor" / "PWD.MVF";

  // At its end, or closed.
  for (const std::string& input : std::vector<std::string>{"</dev/null", "<&-"}) {
    const Ended closed = RunWithout(dir.data(), dir.local(), "TERM=xterm-256color", input);
    EXPECT_EQ(closed.status, 2) << input;
    EXPECT_LT(closed.seconds, 1.0) << input << ": no spinning on the login";
    EXPECT_NE(closed.said.find("l'entr\u00e9e du programme est ferm\u00e9e"), std::string::npos) << closed.said;
    EXPECT_FALSE(fs::exists(marker));
  }

  // A marker an earlier run left waits for the repair after the next login.
  fs::create_directories(marker.parent_path());
  { std::ofstream(marker) << "earlier"; }
  fs::last_write_time(marker, fs::last_write_time(marker) - std::chrono::hours(1));
  EXPECT_EQ(RunWithout(dir.data(), dir.local(), "TERM=xterm-256color", "</dev/null").status, 2);
  EXPECT_TRUE(fs::exists(marker)) << "an earlier run's marker stays";
  fs::remove(marker);

  for (const std::string& env : std::vector<std::string>{"-u TERM", "TERM=foo-term"}) {
    const Ended ended = RunWithout(dir.data(), dir.local(), env, "</dev/null");
    EXPECT_EQ(ended.status, 2) << env;
    EXPECT_NE(ended.said.find("TERM=xterm-256color"), std::string::npos) << env << ": " << ended.said;
    EXPECT_EQ(ended.said.find("pr\u00e9venez le si\u00e8ge"), std::string::npos) << env << ": " << ended.said;
  }
  EXPECT_NE(RunWithout(dir.data(), dir.local(), "TERM=foo-term", "").said.find("\"foo-term\""), std::string::npos);
}

// Keys that end with a customer's card up: the run ends there, the
// customer scrambled again and this run's marker gone, as at a normal end.
TEST(ProgramStart, AnInputEndingOnACardEndsTheRunCleanly) {
  StationDir dir;
  dataset::DatasetOptions options;
  options.customers = 20;
  dataset::BuildDataset(dir.data().string(), options);
  const std::vector<StoredCustomer> group = NameGroup(ReadCustomers(dir.data()), 1);
  ASSERT_FALSE(group.empty());
  const fs::path keys = dir.local() / "keys";
  {
    std::ofstream(keys, std::ios::binary)
        << dataset::kDemoPassword << "\r" << group[0].clear_name.substr(0, kFixedPadLength) << "\r\r\r\r\r";
  }
  const Ended ended = RunWithout(dir.data(), dir.local(), "TERM=xterm-256color", "<" + ShellQuote(keys.string()));
  EXPECT_EQ(ended.status, 2) << ended.said;
  EXPECT_NE(ended.shown.find("FICHE CLIENT"), std::string::npos) << "the card was up";
  EXPECT_FALSE(fs::exists(dir.local() / "veldor" / "PWD.MVF"));
  for (const StoredCustomer& c : ReadCustomers(dir.data())) EXPECT_TRUE(c.scrambled) << c.ref;
}

}  // namespace
}  // namespace veldor::scenario
