// The main customer loop as the representative meets it on a demo data set:
// login, a search, the list, a card under its key bar, paging, the customer
// menu, and the way out through "QUITTER". Whatever path leaves a card, the
// customer's record must be scrambled again and unlocked.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/key_bar.h"
#include "platform/common/cp850.h"
#include "tests/scenarios/fixture.h"
#include "tools/dataset/dataset.h"

namespace veldor::scenario {
namespace {

using namespace veldor::literals;

// A key no screen binds or reads as text: the card's wait ignores it, and
// the device runs the test's probe when it hands it over.
constexpr int kProbe = 5000;
const std::string kProbeKey = "{5000}";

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

// One customer of the demo data set as the files hold it.
struct StoredCustomer {
  int64_t recno;
  std::string ref;
  std::string clear_name;   // CLINOM unscrambled, full width
  std::string stored_name;  // CLINOM as stored
  bool scrambled;           // CLISCRAMBL
  bool live;                // neither marked deleted nor deleted by its status
  std::string status;
};

std::string Trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// A demo data set of a few dozen customers, and what the tests read of it.
class MainLoopTest : public testing::Test {
 protected:
  void SetUp() override {
    dataset::DatasetOptions options;
    options.customers = 60;
    dataset::BuildDataset(dir_.data().string(), options);
  }

  // Every customer, read from the files by a workspace of its own.
  std::vector<StoredCustomer> Customers() const {
    store::Workspace ws;
    ws.Use((dir_.data() / "CLIENT.DBF").string(), "CLIENT", false);
    store::WorkArea& c = ws.Current();
    std::vector<StoredCustomer> out;
    for (int64_t r = 1; r <= c.LastRec(); ++r) {
      c.Goto(r);
      NamedText name{"CLINOM", c.FieldGet("CLINOM").str()};
      StoredCustomer sc{r, Trimmed(c.FieldGet("CLIREF").str()), {}, name.value, c.FieldGet("CLISCRAMBL").logical(),
                        false, c.FieldGet("CLISTATUS").str()};
      UnscrambleCustomerFields({&name, 1}, dataset::kDemoKey, r);
      sc.clear_name = name.value;
      sc.live = !c.Deleted() && std::atoi(sc.status.c_str()) < 3;
      out.push_back(sc);
    }
    return out;
  }

  StoredCustomer Customer(const std::string& ref) const {
    for (const StoredCustomer& c : Customers())
      if (c.ref == ref) return c;
    ADD_FAILURE() << "no customer " << ref;
    return {};
  }

  // Live customers by the first five letters of their clear name, only
  // prefixes without blanks (a name search keys on exactly those five).
  std::map<std::string, std::vector<StoredCustomer>> ByPrefix() const {
    std::map<std::string, std::vector<StoredCustomer>> groups;
    for (const StoredCustomer& c : Customers()) {
      const std::string prefix = c.clear_name.substr(0, kFixedPadLength);
      if (c.live && prefix.find(' ') == std::string::npos) groups[prefix].push_back(c);
    }
    return groups;
  }
  // A name prefix matched by exactly `n` live customers, or by at least
  // two when n is 0.
  std::vector<StoredCustomer> Group(size_t n) const {
    for (const auto& [prefix, group] : ByPrefix())
      if (n == 0 ? group.size() >= 2 : group.size() == n) return group;
    ADD_FAILURE() << "the demo data set has no such name prefix";
    return {};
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
    auto device = std::make_unique<ProbingBackend>(console::Keys(script),
                                                   console::HeadlessBackend::Options{true, false});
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

  ScratchDir dir_;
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
  const int code = Run(Login() + Select(one.clear_name.substr(0, 5)) + "{Enter}" + kProbeKey + "{Esc}" + "{Esc}" +
                           Quit(),
                       [&] {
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

}  // namespace
}  // namespace veldor::scenario
