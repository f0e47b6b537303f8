// The veldor program on a real terminal: started inside a terminal
// multiplexer of 80 x 25 cells in the folder of a demo data set, driven by
// keys sent to it, read back from what the pane shows.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/common/cp850.h"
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

  // Starts the program in `data` with its local drive under `state`; when it
  // ends, the pane shows "EXIT=" and its exit status.
  void Start(const fs::path& data, const fs::path& state) {
    const std::string command = "cd " + ShellQuote(data.string()) +
                                " && env TERM=xterm-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 XDG_STATE_HOME=" +
                                ShellQuote(state.string()) + " " + ShellQuote(VELDOR_PROGRAM) +
                                "; echo EXIT=$?; sleep 30";
    CommandOutput(prefix_ + "new-session -d -x 80 -y 25 -s run " + ShellQuote("sh -c " + ShellQuote(command)) +
                  " 2>&1");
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

TEST(TerminalRun, LoginSearchListCardAndQuitOnARealTerminal) {
  if (CommandOutput("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  StationDir dir;
  dataset::DatasetOptions options;
  options.customers = 60;
  dataset::BuildDataset(dir.data().string(), options);
  const std::vector<StoredCustomer> group = NameGroup(ReadCustomers(dir.data()), 1);
  ASSERT_FALSE(group.empty());
  const StoredCustomer& one = group[0];
  const fs::path marker = dir.local() / "veldor" / "PWD.MVF";

  Terminal term;
  term.Start(dir.data(), dir.local());

  const std::string title = "VELDOR EQUIPEMENT - SYSTEM COMMERCIAL";
  Pane pane = term.WaitFor([&](const Pane& p) { return p.Anywhere(title); });
  ASSERT_TRUE(pane.Anywhere(title)) << pane.Dump();
  term.Type(std::string(dataset::kDemoPassword));
  term.Press("Enter");

  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("SELECTION CLIENT"); });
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

// The representative's money path on the real binary: a customer's card,
// "  -  Saisie", two lines chosen in the article list, the settlement, the
// save and the form; then the order as the administration tool shows it.
TEST(TerminalRun, AnOrderTakenOnARealTerminal) {
  if (CommandOutput("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  StationDir dir;
  dataset::DatasetOptions options;
  options.customers = 60;
  dataset::BuildDataset(dir.data().string(), options);
  const std::string ref = OrderingCustomer(dir.data());
  ASSERT_FALSE(ref.empty());

  Terminal term;
  term.Start(dir.data(), dir.local());
  Pane pane = term.WaitFor([](const Pane& p) { return p.Anywhere("SYSTEM COMMERCIAL"); });
  term.Type(std::string(dataset::kDemoPassword));
  term.Press("Enter");
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("SELECTION CLIENT"); });
  term.Press("Enter");
  term.Press("Enter");
  term.Type(ref);
  term.Press("Enter");
  term.Press("Enter");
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
  pane = term.WaitFor([](const Pane& p) { return p.Anywhere("SELECTION CLIENT"); });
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

}  // namespace
}  // namespace veldor::scenario
