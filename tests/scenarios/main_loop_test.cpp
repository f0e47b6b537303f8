// The main customer loop as the representative meets it on a demo data set:
// login, a search, the list, a card under its key bar, paging, the customer
// menu, and the way out through "QUITTER". Whatever path leaves a card, the
// customer's record must be scrambled again and unlocked.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/key_bar.h"
#include "platform/common/cp850.h"
#include "tests/scenarios/demo_book.h"
#include "tests/scenarios/fixture.h"
#include "tools/dataset/dataset.h"

namespace veldor::scenario {
namespace {

using namespace veldor::literals;

// A key no screen binds or reads as text: the card's wait ignores it, and
// the device runs the test's probe when it hands it over.
constexpr int kProbe = 5000;
const std::string kProbeKey = "{5000}";
// A pressed button stays down, then up, each for a moment that a key typed
// ahead cuts short and swallows: two keys no screen reads, to follow an
// answer when more keys come after it.
const std::string kButtonPauses = "{4999}{4999}";

// The recording device, with a probe run as the probe key is read, while
// the program stands exactly where the script put it.
class ProbingBackend : public RecordingBackend {
 public:
  using RecordingBackend::RecordingBackend;
  int ReadKey(int timeout_ms) override {
    const int k = RecordingBackend::ReadKey(timeout_ms);
    if (k == kProbe && probe) probe();
    return k;
  }
  std::function<void()> probe;
};

// A demo data set of a few dozen customers, and what the tests read of it.
class MainLoopTest : public testing::Test {
 protected:
  void SetUp() override {
    dataset::DatasetOptions options;
    options.customers = 60;
    dataset::BuildDataset(dir_.data().string(), options);
  }

  std::vector<StoredCustomer> Customers() const { return ReadCustomers(dir_.data()); }

  StoredCustomer Customer(const std::string& ref) const {
    for (const StoredCustomer& c : Customers())
      if (c.ref == ref) return c;
    ADD_FAILURE() << "no customer " << ref;
    return {};
  }

  std::vector<StoredCustomer> Group(size_t n) const {
    std::vector<StoredCustomer> group = NameGroup(Customers(), n);
    if (group.empty()) ADD_FAILURE() << "the demo data set has no such name prefix";
    return group;
  }

  // True when another station could lock record `recno` now.
  bool Unlocked(int64_t recno) const {
    store::Workspace other;
    other.Use((dir_.data() / "CLIENT.DBF").string(), "CLIENT", false);
    other.Current().Goto(recno);
    return other.Current().RLock();
  }

  // Starts the program on the headless console with `script`; `probe`
  // runs at each probe key of the script. Returns the exit code.
  int Run(const std::string& script, std::function<void()> probe = {}) {
    auto device =
        std::make_unique<ProbingBackend>(console::Keys(script), console::HeadlessBackend::Options{true, false});
    device_ = device.get();
    device_->probe = std::move(probe);
    session_ = std::make_unique<Session>(std::move(device), Paths(dir_.data(), dir_.local()),
                                         [] { return dataset::DefaultReferenceDate(); });
    return MAIN(*session_, {});
  }

  // The customer whose card is up: its reference, and whether this
  // station holds it locked and in clear.
  struct OnCard {
    std::string fref;
    std::string ref;  // CLIENT's current record
    int64_t recno;
    bool in_clear;
    bool locked;
  };
  OnCard Card() {
    store::WorkArea& c = *session_->ws.Area("CLIENT");
    return {Trimmed(session_->pub.fref), Trimmed(c.FieldGet("CLIREF").str()), c.RecNo(),
            !c.FieldGet("CLISCRAMBL").logical(), c.IsLocked()};
  }

  // After the run: the customer is stored scrambled, under a name that is
  // not its clear one, and nobody holds it.
  void ExpectScrambledAndFree(const std::string& ref) {
    SCOPED_TRACE(ref);
    session_->ws.CloseAll();
    const StoredCustomer c = Customer(ref);
    EXPECT_TRUE(c.scrambled);
    EXPECT_NE(c.stored_name, c.clear_name);
    EXPECT_TRUE(Unlocked(c.recno));
  }

  int Tones125() const {
    int n = 0;
    for (const auto& t : device_->tones()) n += t.frequency == kEndTone ? 1 : 0;
    return n;
  }

  // The selection's first screen: name, postal code, reference, further
  // criteria; every field left with Enter.
  static std::string Select(std::string_view name, std::string_view ref = "") {
    return std::string(name) + "{Enter}{Enter}" + std::string(ref) + "{Enter}{Enter}";
  }
  static std::string Login() { return std::string(dataset::kDemoPassword) + "{Enter}"; }
  // Esc on the selection, then "OUI" to "QUITTER".
  static std::string Quit() { return "{Esc}O"; }

  StationDir dir_;
  std::unique_ptr<Session> session_;
  ProbingBackend* device_ = nullptr;
};

constexpr std::string_view kListTitle = "Entrée pour selectionner le client"_cp850;
constexpr std::string_view kCardTitle = " FICHE CLIENT ";
constexpr int kBarCol = 40 - int(kCardKeyBar.size()) / 2;

TEST_F(MainLoopTest, NameSearchListCardAndBackThenQuit) {
  const StoredCustomer one = Group(1).at(0);
  std::optional<OnCard> seen;
  bool held = false, marker = false;
  const int code =
      Run(Login() + Select(one.clear_name.substr(0, 5)) + "{Enter}" + kProbeKey + "{Esc}" + "{Esc}" + Quit(), [&] {
        seen = Card();
        held = !Unlocked(one.recno);
        marker = fs::exists(dir_.local() / "PWD.MVF");
      });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(device_->pending(), 0u);

  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->fref, one.ref);
  EXPECT_EQ(seen->ref, one.ref);
  EXPECT_TRUE(seen->in_clear);
  EXPECT_TRUE(seen->locked);
  EXPECT_TRUE(held) << "another station cannot lock the customer while its card is up";
  EXPECT_TRUE(marker) << "the run marker is there while the program runs";

  EXPECT_TRUE(device_->Showed(23, 35, "F1 : Aide"));
  EXPECT_TRUE(device_->ShowedAnywhere(kListTitle));
  EXPECT_TRUE(device_->Showed(0, 33, kCardTitle));
  EXPECT_TRUE(device_->Showed(2, 4, one.ref));
  EXPECT_TRUE(device_->Showed(2, 15, Trimmed(one.clear_name.substr(0, 30))));
  EXPECT_TRUE(device_->Showed(24, kBarCol, kCardKeyBar));
  EXPECT_TRUE(device_->ShowedAnywhere("QUITTER"));
  for (int r = 0; r < console::Screen::kRows; ++r)
    EXPECT_EQ(session_->con.screen().RowText(r).find_first_not_of(' '), std::string::npos) << "cleared at the end";

  EXPECT_FALSE(fs::exists(dir_.local() / "PWD.MVF")) << "quitting removes the run marker";
  EXPECT_EQ(session_->ws.AreaOf("TEMPCLIN"), 0);
  ExpectScrambledAndFree(one.ref);
}

TEST_F(MainLoopTest, WaysBackToTheSelectionWithoutQuitting) {
  const StoredCustomer one = Group(1).at(0);
  struct Case {
    const char* what;
    std::string before;  // keys from the first selection to the probe
    bool asked;          // "QUITTER" was asked before the probe
  };
  const Case cases[] = {
      {"nothing found: the empty window, then the selection again", Select("ZZZZZ") + "{Esc}", false},
      {"Esc in the list", Select(one.clear_name.substr(0, 5)) + "{Esc}", false},
      {"Esc on a card found by reference", Select("", one.ref) + "{Esc}", false},
      {"NON to QUITTER", "{Esc}N" + kButtonPauses, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool probed = false;
    const int code = Run(Login() + c.before + kProbeKey + Quit(), [&] {
      probed = true;
      EXPECT_EQ(session_->con.screen().Text(0, 0, 80).find("SELECTION CLIENT") != std::string::npos, true);
      EXPECT_EQ(session_->ws.AreaOf("TEMPCLIN"), 0) << "no list left open";
      EXPECT_EQ(device_->ShowedAnywhere("QUITTER"), c.asked);
      EXPECT_TRUE(fs::exists(dir_.local() / "PWD.MVF"));
    });
    EXPECT_TRUE(probed);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(device_->pending(), 0u);
    EXPECT_FALSE(fs::exists(dir_.local() / "PWD.MVF"));
    session_.reset();
  }
}

TEST_F(MainLoopTest, ReferenceGoesToTheCardWhereF9AndF10KeepTheCustomer) {
  const StoredCustomer one = Group(1).at(0);
  std::vector<OnCard> seen;
  const auto probe = [&] { seen.push_back(Card()); };
  EXPECT_EQ(Run(Login() + Select("", one.ref) + kProbeKey + "{F9}" + kProbeKey + "{F10}" + kProbeKey + "{Esc}" + Quit(),
                probe),
            0);
  ASSERT_EQ(seen.size(), 3u);
  for (const OnCard& c : seen) {
    EXPECT_EQ(c.fref, one.ref);
    EXPECT_EQ(c.ref, one.ref);
    EXPECT_TRUE(c.in_clear);
    EXPECT_TRUE(c.locked);
  }
  EXPECT_EQ(Tones125(), 2) << "no list to page in: a tone for each key";
  EXPECT_FALSE(device_->ShowedAnywhere(kListTitle)) << "no list before or after the card";
  EXPECT_TRUE(device_->Showed(2, 4, one.ref));
  ExpectScrambledAndFree(one.ref);
}

TEST_F(MainLoopTest, PagingThroughTheListKeepsOnlyTheShownCustomerInClear) {
  const std::vector<StoredCustomer> group = Group(0);
  const size_t n = group.size();
  std::vector<OnCard> seen;
  std::vector<std::vector<bool>> free_on_disk;  // per probe: which of the group another station could lock
  const auto probe = [&] {
    seen.push_back(Card());
    std::vector<bool> free;
    for (const StoredCustomer& c : group) free.push_back(Unlocked(c.recno));
    free_on_disk.push_back(free);
  };
  // First row; F9 past the top; F10 to the last row; F10 past the bottom;
  // F9 one back.
  std::string script = Login() + Select(group[0].clear_name.substr(0, 5)) + "{Enter}" + kProbeKey + "{F9}" + kProbeKey;
  for (size_t i = 1; i < n; ++i) script += "{F10}" + kProbeKey;
  script += "{F10}" + kProbeKey + "{F9}" + kProbeKey + "{Esc}{Esc}" + Quit();
  EXPECT_EQ(Run(script, probe), 0);
  EXPECT_EQ(device_->pending(), 0u);

  ASSERT_EQ(seen.size(), n + 3);
  EXPECT_EQ(seen[1].fref, seen[0].fref) << "F9 on the first row shows the same customer";
  std::vector<std::string> order;  // the list's rows as the paging met them
  for (size_t i = 1; i <= n; ++i) order.push_back(seen[i].fref);
  EXPECT_EQ(std::set<std::string>(order.begin(), order.end()).size(), n) << "F10 meets every row once";
  EXPECT_EQ(seen[n + 1].fref, seen[n].fref) << "F10 on the last row shows the same customer";
  EXPECT_EQ(seen[n + 2].fref, order[n - 2]) << "F9 goes one row back";
  EXPECT_EQ(Tones125(), 2);

  for (size_t p = 0; p < seen.size(); ++p) {
    SCOPED_TRACE("probe " + std::to_string(p));
    EXPECT_EQ(seen[p].ref, seen[p].fref) << "CLIENT stands on the customer of fref";
    EXPECT_TRUE(seen[p].in_clear);
    EXPECT_TRUE(seen[p].locked);
    for (size_t g = 0; g < n; ++g) EXPECT_EQ(free_on_disk[p][g], group[g].ref != seen[p].fref) << group[g].ref;
  }
  for (const StoredCustomer& c : group) ExpectScrambledAndFree(c.ref);
}

TEST_F(MainLoopTest, DeletionThroughTheMenuLeavesTheCardScrambled) {
  const std::vector<StoredCustomer> group = Group(0);
  std::vector<OnCard> seen;
  // The menu's last entry is "Suppression" (Up wraps to it); "OUI" to its
  // confirmation; the menu then leaves the card itself, back to the list,
  // which still holds the other customers.
  EXPECT_EQ(Run(Login() + Select(group[0].clear_name.substr(0, 5)) + "{Enter}" + kProbeKey + "{F2}{Up}{Enter}O" +
                    kButtonPauses + "{Enter}" + kProbeKey + "{Esc}{Esc}" + Quit(),
                [&] { seen.push_back(Card()); }),
            0);
  EXPECT_EQ(device_->pending(), 0u);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[1].fref, seen[0].fref) << "the deleted customer left the list";
  EXPECT_TRUE(seen[1].in_clear && seen[1].locked);

  session_->ws.CloseAll();
  const StoredCustomer deleted = Customer(seen[0].fref);
  EXPECT_EQ(deleted.status, "3");
  ExpectScrambledAndFree(seen[0].fref);
  ExpectScrambledAndFree(seen[1].fref);
}

TEST_F(MainLoopTest, MenuLeftWithRetourPutsTheKeyBarBack) {
  const StoredCustomer one = Group(1).at(0);
  std::vector<bool> bar;
  const auto probe = [&] {
    bar.push_back(session_->con.screen().Text(24, kBarCol, int(kCardKeyBar.size())) == kCardKeyBar &&
                  session_->con.KeyBinding(console::key::kF2) != nullptr);
  };
  EXPECT_EQ(Run(Login() + Select("", one.ref) + "{F2}{Enter}" + kProbeKey + "{F2}{Esc}" + kProbeKey + "{Esc}" + Quit(),
                probe),
            0);
  EXPECT_EQ(bar, (std::vector<bool>{true, true}));
  ExpectScrambledAndFree(one.ref);
}

TEST_F(MainLoopTest, F5OnTheCardOpensTheArticleListAndEscPutsTheBarBack) {
  const StoredCustomer one = Group(1).at(0);
  std::vector<std::string> titles;
  std::vector<OnCard> cards;
  bool bar = false;
  const auto probe = [&] {
    titles.push_back(session_->con.screen().RowText(2));
    cards.push_back(Card());
    bar = session_->con.screen().Text(24, kBarCol, int(kCardKeyBar.size())) == kCardKeyBar &&
          session_->con.KeyBinding(console::key::kF5) != nullptr;
  };
  // The list by reference, then by label (Tab), left with Esc.
  EXPECT_EQ(
      Run(Login() + Select("", one.ref) + "{F5}" + kProbeKey + "{Tab}{Esc}" + kProbeKey + "{Esc}" + Quit(), probe), 0);
  EXPECT_EQ(device_->pending(), 0u);
  ASSERT_EQ(titles.size(), 2u);
  EXPECT_NE(titles[0].find("A R T I C L E S"), std::string::npos);
  EXPECT_TRUE(device_->ShowedAnywhere("Tri : Libellé"_cp850));
  EXPECT_EQ(titles[1].find("A R T I C L E S"), std::string::npos) << "the list is gone";
  EXPECT_TRUE(bar) << "the card's bar and its keys are back";
  EXPECT_EQ(cards[1].ref, one.ref);
  EXPECT_TRUE(cards[1].in_clear && cards[1].locked);
  ExpectScrambledAndFree(one.ref);
}

TEST_F(MainLoopTest, F1ReachesTheHelpFromTheListAndTheCard) {
  const StoredCustomer one = Group(1).at(0);
  std::vector<bool> on_card;
  const auto probe = [&] {
    on_card.push_back(session_->con.screen().Text(0, 33, int(kCardTitle.size())) == kCardTitle);
  };
  // F1 in the list: context box, topic 3 and its text; F1 on the card:
  // context box, then Esc on the topics.
  EXPECT_EQ(Run(Login() + Select(one.clear_name.substr(0, 5)) + "{F1}{Esc}{Down}{Down}{Enter}{Esc}{Enter}" +
                    "{F1}{Esc}{Esc}" + kProbeKey + "{Esc}{Esc}" + Quit(),
                probe),
            0);
  EXPECT_EQ(device_->pending(), 0u);
  EXPECT_TRUE(device_->ShowedAnywhere("R_CLI2          7 "));
  EXPECT_TRUE(device_->Showed(22, 3, "F5 pour le catalogue / tarif"));
  EXPECT_TRUE(device_->ShowedAnywhere("CLIENT          7 "));
  EXPECT_EQ(on_card, (std::vector<bool>{true}));
  ExpectScrambledAndFree(one.ref);
}

TEST_F(MainLoopTest, F6PrintsTheSelectionFromTheListAndTheCardFromTheCard) {
  const std::vector<StoredCustomer> group = Group(0);
  ASSERT_GE(group.size(), 2u);
  const fs::path home = dir_.path() / "print-home";
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  bool card_up = false;
  // The list: F6, the summary to PDF (its notice takes a key), Esc on the
  // choice; the first customer's card: F6 to PDF.
  EXPECT_EQ(Run(Login() + Select(group[0].clear_name.substr(0, 5)) + "{F6}S{Enter}{4999}{Esc}" + "{Enter}" +
                    "{F6}{Enter}{4999}" + kProbeKey + "{Esc}{Esc}" + Quit(),
                [&] { card_up = session_->con.screen().Text(0, 33, int(kCardTitle.size())) == kCardTitle; }),
            0);
  EXPECT_EQ(device_->pending(), 0u);
  EXPECT_TRUE(card_up);
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(home / "veldor" / "print")) files.push_back(e.path());
  ASSERT_EQ(files.size(), 2u);
  // The summary first, then the card.
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
    return a.string().find("liste-clients") < b.string().find("liste-clients");
  });
  EXPECT_NE(files[0].string().find("liste-clients"), std::string::npos);
  EXPECT_NE(files[1].string().find("fiche-client"), std::string::npos);
  std::string text;
  if (test::RunCommand("pdftotext -layout " + test::ShellQuote(files[1].string()) + " -", text, false) == 0) {
    EXPECT_NE(text.find(Trimmed(group[0].clear_name.substr(0, 20))), std::string::npos) << text;
  }
  for (const StoredCustomer& c : group) ExpectScrambledAndFree(c.ref);
}

TEST_F(MainLoopTest, KeysRunningOutOnACardStillScrambleIt) {
  // A failure that ends the run with a card up: the record does not stay
  // in clear, though the run marker does (the run did not end normally).
  const StoredCustomer one = Group(1).at(0);
  EXPECT_THROW(Run(Login() + Select("", one.ref)), console::KeysExhausted);
  EXPECT_TRUE(fs::exists(dir_.local() / "PWD.MVF"));
  ExpectScrambledAndFree(one.ref);
}

}  // namespace
}  // namespace veldor::scenario
