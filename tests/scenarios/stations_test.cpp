// Several stations on one data folder, each a process of its own. One
// station stands at a point of its work (a card in clear after a change, a
// contact form open, a route being typed, an order number just confirmed, a
// customer locked) while another, forked at that moment, does what a
// colleague would do on the same files.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "orders/pricing.h"
#include "platform/console/headless.h"
#include "platform/store/workspace.h"
#include "tests/scenarios/demo_book.h"
#include "tests/scenarios/fixture.h"
#include "tools/dataset/dataset.h"

namespace veldor::scenario {
namespace {

using orders::Decimal;

constexpr int kProbe = 5000;
const std::string kProbeKey = "{5000}";
// Read by a patient station, the next wait with a time limit (a lock's or
// an open's) gets the next key of the script rather than nothing.
constexpr int kToTheWait = 5001;
const std::string kToTheWaitKey = "{5001}";
constexpr int kRanOut = 77;  // a station's script ran out of keys
constexpr int kNoEnd = -1;   // a station still running when its time was up
constexpr int kChildSeconds = 60;

// A station's console: the recording device, patient or not (a patient one
// gives keys only to waits without limit), running the test's probe when it
// hands over the probe key, while the program stands where the script put it.
class StationDevice : public RecordingBackend {
 public:
  StationDevice(std::vector<int> keys, bool patient)
      : RecordingBackend(std::move(keys), console::HeadlessBackend::Options{true, false}), patient_(patient) {}
  int ReadKey(int timeout_ms) override {
    if (patient_ && timeout_ms >= 0 && !to_the_wait_) return 0;
    if (timeout_ms >= 0) to_the_wait_ = false;
    const int k = RecordingBackend::ReadKey(timeout_ms);
    if (k == kProbe && probe) probe();
    if (k == kToTheWait) to_the_wait_ = true;
    return k;
  }
  std::function<void()> probe;

 private:
  bool patient_;
  bool to_the_wait_ = false;
};

// One station: the program over the shared data folder with its own drive.
class Station {
 public:
  Station(fs::path data, fs::path local) : data_(std::move(data)), local_(std::move(local)) {}
  // Runs the program with `script`; its exit code, or kRanOut.
  int Run(const std::string& script, bool patient, std::vector<std::string> args = {},
          std::function<void()> probe = {}) {
    auto device = std::make_unique<StationDevice>(console::Keys(script), patient);
    device_ = device.get();
    device_->probe = std::move(probe);
    session_ = std::make_unique<Session>(std::move(device), Paths(data_, local_),
                                         [] { return dataset::DefaultReferenceDate(); });
    try {
      return MAIN(*session_, args);
    } catch (const console::KeysExhausted&) {
      return kRanOut;
    }
  }
  StationDevice& device() { return *device_; }
  Session& session() { return *session_; }

 private:
  fs::path data_, local_;
  StationDevice* device_ = nullptr;
  std::unique_ptr<Session> session_;
};

// Runs `work` in a child process; its exit status, or kNoEnd when it had
// not ended after `seconds` (it is killed then).
int InChild(const std::function<int()>& work, int seconds = kChildSeconds) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    int code = 120;
    try {
      code = work();
    } catch (...) {
      code = 121;  // a failure ended the station
    }
    ::_exit(code);
  }
  if (pid < 0) return -2;
  for (int tick = 0; tick < seconds * 50; ++tick) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
    ::usleep(20000);
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return kNoEnd;
}

std::string Login() { return std::string(dataset::kDemoPassword) + "{Enter}"; }
// The selection's first screen: name, postal code, reference, further criteria.
std::string Select(std::string_view name, std::string_view ref = "") {
  return std::string(name) + "{Enter}{Enter}" + std::string(ref) + "{Enter}{Enter}";
}
std::string Quit() { return "{Esc}O"; }
std::string Ddmmyy(Date d) { return d.Dtos().substr(6, 2) + d.Dtos().substr(4, 2) + d.Dtos().substr(2, 2); }

class Stations : public testing::Test {
 protected:
  void SetUp() override {
    dataset::DatasetOptions options;
    options.customers = 60;
    dataset::BuildDataset(dir_.data().string(), options);
  }

  StoredCustomer Customer(const std::string& ref) const {
    for (const StoredCustomer& c : ReadCustomers(dir_.data()))
      if (c.ref == ref) return c;
    ADD_FAILURE() << "no customer " << ref;
    return {};
  }

  template <typename Visit>
  void Each(std::string_view table, Visit visit) const {
    store::Workspace ws;
    ws.Use((dir_.data() / (std::string(table) + ".DBF")).string(), "T", false);
    store::WorkArea& t = ws.Current();
    for (int64_t r = 1; r <= t.LastRec(); ++r) {
      t.Goto(r);
      visit(t);
    }
  }

  // Whether another station's name search on `prefix` lists `ref`: a
  // station of its own, in a child process, whose result list is read back
  // from its drive.
  bool FoundByName(const std::string& prefix, const std::string& ref) const {
    const StationDir other("other");
    return InChild([&] {
             Station b(test::OtherClient(dir_.data()), other.local());
             b.Run(Login() + Select(prefix) + "{Esc}" + Quit(), false);
             store::Workspace ws;
             ws.Use(b.session().paths.File("C:TEMPCLIN", ".DBF").string(), "L", false);
             for (int64_t r = 1; r <= ws.Current().LastRec(); ++r) {
               ws.Current().Goto(r);
               if (Trimmed(ws.Current().FieldGet("CLIREF").str()) == ref) return 0;
             }
             return 1;
           }) == 0;
  }

  // The keys of an order of two articles from the customer menu, the menu
  // left open at the end (the scenario of the order test).
  std::string OrderKeys(std::string_view number) {
    std::map<std::string, Decimal> prices;
    Each("STOCK", [&](store::WorkArea& t) {
      prices[t.FieldGet("STCOMMREF").str()] = Decimal::FromStored(t.FieldGet("STPRIXV").num(), 2);
    });
    const Decimal first = prices.begin()->second, second = std::next(prices.begin())->second;
    const Decimal amount = ((first + second * Decimal::Whole(2)) * Decimal::Scaled(1206, 3)).Round(2);
    const std::string shown = amount.Format(12, 2);
    return "{F2}{Down 5}{Enter}" + std::string(number) + "{Enter}" + "{Enter}{Enter}" +
           "{Enter}{F5}{Enter}{Enter}{Enter}1{Enter}{Enter}{Enter}{Enter}" +
           "{Down}{Enter}{F5}{Down}{Enter}{Enter}{Enter}2{Enter}{Enter}{Enter}{Enter}" + "{Esc}O" + "{Enter}" +
           "{Enter 11}" + shown.substr(shown.find_first_not_of(' ')) + "{Enter}3{Enter}" +
           Ddmmyy(dataset::DefaultReferenceDate() + 30) + "{PgDn}";
  }

  StationDir dir_;
};

// Every writer of the card: the comment, the park, a contact, an order and
// a change of the card itself. After each, with the card still up and the
// customer in clear on this station, the file holds it scrambled and
// another station's name search lists it (under its new name after the
// change).
TEST_F(Stations, EveryWriterOfTheCardLeavesTheCustomerScrambledAndFoundByAnother) {
  const std::string ref = OrderingCustomer(dir_.data());
  ASSERT_FALSE(ref.empty());
  const std::string name = Customer(ref).clear_name.substr(0, 5);
  struct Writer {
    std::string what, keys, prefix;  // prefix: the clear name's first letters afterwards
  };
  const std::vector<Writer> writers = {
      {"comment", "{F2}{Down 2}{Enter}{Down}{Enter}{End} fidele{CtrlW}{Esc}", name},
      {"park", "{F2}{Down 3}{Enter}{Down 2}12{Enter}{Esc}", name},
      {"contact",
       "{F2}{Down 7}{Enter}{Down}{Enter}{Enter}" + Ddmmyy(dataset::DefaultReferenceDate() + 20) +
           "{Enter}Vu le gerant{CtrlW}{Esc}",
       name},
      {"order", OrderKeys("99996"), name},
      {"change", "{F2}{Down}{Enter}ZYXWV{PgDn}", "ZYXWV"},
  };
  std::string script = Login() + Select("", ref);
  for (const Writer& w : writers) script += w.keys + "{Esc}" + kProbeKey;  // the menu left, on the card
  script += "{Esc}" + Quit();

  size_t step = 0;
  Station a(dir_.data(), dir_.local());
  const int code = a.Run(script, true, {}, [&] {
    ASSERT_LT(step, writers.size());
    const Writer& w = writers[step++];
    SCOPED_TRACE(w.what);
    store::WorkArea& client = *a.session().ws.Area("CLIENT");
    EXPECT_FALSE(client.FieldGet("CLISCRAMBL").logical()) << "the card shows the customer in clear";
    const StoredCustomer stored = Customer(ref);
    EXPECT_TRUE(stored.scrambled);
    EXPECT_NE(stored.stored_name.substr(0, 5), stored.clear_name.substr(0, 5));
    EXPECT_EQ(stored.clear_name.substr(0, 5), w.prefix);
    EXPECT_TRUE(FoundByName(w.prefix, ref));
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(step, writers.size());

  // What each writer wrote is in the file.
  bool seen = false;
  Each("CLIENT", [&](store::WorkArea& t) {
    if (Trimmed(t.FieldGet("CLIREF").str()) != ref) return;
    seen = true;
    EXPECT_TRUE(t.FieldGet("CLISCRAMBL").logical());
    EXPECT_NE(t.FieldGet("COMMENTAIR").str().find("fidele"), std::string::npos);
    EXPECT_EQ(t.FieldGet("Q_3").num(), 12);
    EXPECT_EQ(t.FieldGet("DCANNEE").date(), dataset::DefaultReferenceDate());
    EXPECT_EQ(t.FieldGet("DERNVISIT").date(), dataset::DefaultReferenceDate());
  });
  EXPECT_TRUE(seen);
}

// A station with a contact form open holds a record of LITIGE; another
// station opening a card whose last visit is a contact attaches LITIGE's
// index files all the same, shows the card and goes on.
TEST_F(Stations, ACardOpensWhileAnotherStationHasAContactOpen) {
  const std::string ref = OrderingCustomer(dir_.data());
  std::string visited;
  Each("EVENT", [&](store::WorkArea& t) {
    const std::string r = Trimmed(t.FieldGet("REFCLI").str());
    if (visited.empty() && r != ref && Trimmed(t.FieldGet("TYPE").str()) == "VISITE") visited = r;
  });
  ASSERT_FALSE(ref.empty());
  ASSERT_FALSE(visited.empty());

  int other = kNoEnd;
  Station a(dir_.data(), dir_.local());
  // The contact form of a new visit, waiting in its first entry.
  const std::string script =
      Login() + Select("", ref) + "{F2}{Down 7}{Enter}{Down}{Enter}" + kProbeKey + "{Esc}" + "{Esc}{Esc}{Esc}" + Quit();
  a.Run(script, true, {}, [&] {
    const StationDir b_dir("other");
    other = InChild(
        [&] {
          Station b(test::OtherClient(dir_.data()), b_dir.local());
          const int code = b.Run(Login() + Select("", visited) + kProbeKey + "{Esc}" + Quit(), false);
          return code == 0 && b.device().ShowedAnywhere(" FICHE CLIENT ") ? 0 : 1;
        },
        20);
  });
  EXPECT_EQ(other, 0) << "the second station's card (kNoEnd: still waiting after 20 s)";
}

// Two stations preparing routes at once: each sorts on its own temporary
// index in its own state folder, which goes when the route is done, and a
// leftover goes at the next start.
TEST_F(Stations, TwoRoutesAtOnce) {
  std::string cp;
  Each("CLIENT", [&](store::WorkArea& t) {
    if (cp.empty() && std::atoi(t.FieldGet("CLISTATUS").str().c_str()) < 3) cp = t.FieldGet("CLICP").str().substr(0, 5);
  });
  ASSERT_EQ(cp.size(), 5u);
  const std::string route = cp + "{Enter}{Enter}O{Esc}";
  const std::vector<std::string> analyses = {"analyses"};
  const fs::path local_temp = dir_.local() / "TEMP.NTX";

  int other = kNoEnd;
  Station a(dir_.data(), dir_.local());
  const int code = a.Run(Login() + "{Down}{Enter}" + kProbeKey + route + "{Up}{Enter}", true, analyses, [&] {
    EXPECT_TRUE(fs::exists(local_temp));
    EXPECT_FALSE(fs::exists(dir_.data() / "TEMP.NTX"));
    const StationDir b_dir("other");
    other = InChild([&] {
      Station b(test::OtherClient(dir_.data()), b_dir.local());
      return b.Run(Login() + "{Down}{Enter}" + route + "{Up}{Enter}", true, analyses);
    });
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(other, 0) << "the second station's route";
  EXPECT_FALSE(fs::exists(local_temp));

  // A leftover, as a killed run leaves it, goes at the next start.
  test::WriteBytes(local_temp, "left by a killed run");
  Station again(dir_.data(), dir_.local());
  EXPECT_EQ(again.Run(Login() + "{Enter}", true, analyses), 0);
  EXPECT_FALSE(fs::exists(local_temp));
}

// Two stations confirming one new order number: the second is refused and
// the first's order keeps its own lines.
TEST_F(Stations, TwoStationsOnOneOrderNumber) {
  const std::string ref = OrderingCustomer(dir_.data());
  const std::string other_ref = OrderingCustomer(dir_.data(), {ref});
  ASSERT_FALSE(ref.empty());
  ASSERT_FALSE(other_ref.empty());
  const std::string order = OrderKeys("99997");
  // The probe after the number and its confirmation: in the settings.
  const size_t confirmed = order.find("99997{Enter}{Enter}") + std::string("99997{Enter}{Enter}").size();
  const std::string script = Login() + Select("", ref) + order.substr(0, confirmed) + kProbeKey +
                             order.substr(confirmed) + "{Esc}{Esc}" + Quit();

  int other = kNoEnd;
  Station a(dir_.data(), dir_.local());
  const int code = a.Run(script, true, {}, [&] {
    const StationDir b_dir("other");
    other = InChild([&] {
      Station b(test::OtherClient(dir_.data()), b_dir.local());
      b.Run(Login() + Select("", other_ref) + "{F2}{Down 5}{Enter}99997{Enter}{Esc}{Enter}{Esc}{Esc}" + Quit(), true);
      return b.device().ShowedAnywhere("COMMANDE EXISTE DEJA") ? 0 : 1;
    });
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(other, 0) << "the second station was not refused";

  int headers = 0;
  Each("COM", [&](store::WorkArea& t) {
    if (Trimmed(t.FieldGet("COMMANDE").str()) != "C99997") return;
    ++headers;
    EXPECT_EQ(Trimmed(t.FieldGet("REFCLI").str()), ref);
  });
  EXPECT_EQ(headers, 1);
  std::vector<std::string> lines;
  Each("FACTA", [&](store::WorkArea& t) {
    if (Trimmed(t.FieldGet("FACTURE").str()) == "C99997" && !t.Deleted()) lines.push_back(t.FieldGet("LIGNE").str());
  });
  EXPECT_EQ(lines, (std::vector<std::string>{"99", " 1", " 2"}));
}

// Orders for one customer saved in turn from both clients of the share:
// each station reads the balance the other left under the customer's lock,
// so the balance ends equal to the live orders (which verify checks for
// every customer) and no order or line is lost.
TEST_F(Stations, OrdersOfOneCustomerFromBothClientsKeepItsBalance) {
  const std::string ref = OrderingCustomer(dir_.data());
  ASSERT_FALSE(ref.empty());
  const auto order = [&](const std::string& number) {
    return Login() + Select("", ref) + OrderKeys(number) + "{Esc}{Esc}" + Quit();
  };
  {
    Station a(dir_.data(), dir_.local());
    ASSERT_EQ(a.Run(order("99991"), true), 0);
  }
  const StationDir b_dir("other");
  ASSERT_EQ(InChild([&] {
              Station b(test::OtherClient(dir_.data()), b_dir.local());
              return b.Run(order("99992"), true);
            }),
            0);
  {
    Station a(dir_.data(), dir_.local());
    ASSERT_EQ(a.Run(order("99993"), true), 0);
  }
  std::set<std::string> saved;
  Each("COM", [&](store::WorkArea& t) {
    if (!t.Deleted() && Trimmed(t.FieldGet("REFCLI").str()) == ref) saved.insert(Trimmed(t.FieldGet("COMMANDE").str()));
  });
  for (const char* number : {"C99991", "C99992", "C99993"}) EXPECT_TRUE(saved.contains(number)) << number;
  const test::ToolRun verify = test::RunTool("veldor-db", "verify " + test::ShellQuote(dir_.data().string()));
  EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
}

// A customer another station holds: the card's wait shows its notice, and
// Esc gives up and goes back to the selection, from which the program
// ends normally.
TEST_F(Stations, EscGivesUpTheWaitForACustomerAnotherStationHolds) {
  const std::string ref = OrderingCustomer(dir_.data());
  ASSERT_FALSE(ref.empty());
  const int64_t recno = Customer(ref).recno;

  int held[2], release[2];
  ASSERT_EQ(::pipe(held), 0);
  ASSERT_EQ(::pipe(release), 0);
  std::fflush(nullptr);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    ::close(held[0]);
    ::close(release[1]);
    store::Workspace ws;
    ws.Use((dir_.data() / "CLIENT.DBF").string(), "CLIENT", false);
    ws.Current().Goto(recno);
    const char locked = ws.Current().RLock() ? 'L' : 'x';
    if (::write(held[1], &locked, 1) != 1) ::_exit(2);
    char done = 0;
    if (::read(release[0], &done, 1) < 0) ::_exit(3);  // until the parent closes its end
    ::_exit(0);
  }
  ::close(held[1]);
  ::close(release[0]);
  char locked = 0;
  ASSERT_EQ(::read(held[0], &locked, 1), 1);
  ASSERT_EQ(locked, 'L');

  const int code = InChild(
      [&] {
        Station b(test::OtherClient(dir_.data()), dir_.local());
        const int run = b.Run(Login() + Select("", ref) + "{Esc}" + Quit(), false);
        return run == 0 && b.device().Showed(0, 0, "VER. ENR. CLIENT") ? 0 : 1;
      },
      20);
  ::close(release[1]);
  int status = 0;
  ::waitpid(holder, &status, 0);
  ::close(held[0]);
  EXPECT_EQ(code, 0) << "kNoEnd: the wait could not be given up";
  EXPECT_TRUE(Customer(ref).scrambled);
}

// Another station holding a whole table locked (as a long batch would)
// from its construction until Release(), in a process of its own.
class TableHolder {
 public:
  TableHolder(const fs::path& data, const std::string& table) {
    int held[2], release[2];
    if (::pipe(held) != 0 || ::pipe(release) != 0) return;
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(held[0]);
      ::close(release[1]);
      store::Workspace ws;
      ws.Use((data / (table + ".DBF")).string(), table, false);
      const char locked = ws.Current().FLock() ? 'L' : 'x';
      if (::write(held[1], &locked, 1) != 1) ::_exit(2);
      char done = 0;
      if (::read(release[0], &done, 1) < 0) ::_exit(3);  // until the parent closes its end
      ::_exit(0);
    }
    ::close(held[1]);
    ::close(release[0]);
    char locked = 0;
    locked_ = ::read(held[0], &locked, 1) == 1 && locked == 'L';
    ::close(held[0]);
    release_ = release[1];
  }
  ~TableHolder() { Release(); }
  TableHolder(const TableHolder&) = delete;
  TableHolder& operator=(const TableHolder&) = delete;

  bool locked() const { return locked_; }
  void Release() {
    if (pid_ <= 0) return;
    ::close(release_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool locked_ = false;
};

// A second program started on a station whose customer application is in
// the middle of a new order (the journal holds the header's append): it
// finds the station held before it reads the journal. The customer
// application is refused with its message and undoes nothing, runs no
// repair and leaves the run marker; the analyses mode runs beside it in a
// folder of its own. The first program then saves its order whole.
TEST_F(Stations, ASecondProgramOnTheStationLeavesTheFirstOnesSaveAlone) {
  const std::string ref = OrderingCustomer(dir_.data());
  ASSERT_FALSE(ref.empty());
  const std::string order = OrderKeys("99995");
  const size_t confirmed = order.find("99995{Enter}{Enter}") + std::string("99995{Enter}{Enter}").size();
  const std::string script = Login() + Select("", ref) + order.substr(0, confirmed) + kProbeKey +
                             order.substr(confirmed) + "{Esc}{Esc}" + Quit();
  const fs::path journal = dir_.local() / "SAVE.JNL", marker = dir_.local() / "PWD.MVF";

  int customer = kNoEnd, analyses = kNoEnd;
  bool header_live = false;
  std::string journal_before, journal_after, marker_before, marker_after;
  Station a(dir_.data(), dir_.local());
  const int code = a.Run(script, true, {}, [&] {
    journal_before = ReadBytes(journal);
    marker_before = ReadBytes(marker);
    customer = InChild([&] {
      Station b(dir_.data(), dir_.local());
      try {
        b.Run(Login(), true);
      } catch (const ProgramEnd& end) {
        return end.code != 0 && b.device().ShowedAnywhere("Le programme est d\x82j\x85 ouvert sur ce poste") ? 0 : 1;
      }
      return 2;  // it started
    });
    analyses = InChild([&] {
      Station c(dir_.data(), dir_.local());
      const int run = c.Run(Login() + "{Enter}", true, {"analyses"});
      return run == 0 && c.session().paths.local() != dir_.local() ? 0 : 1;
    });
    journal_after = ReadBytes(journal);
    marker_after = ReadBytes(marker);
    Each("COM", [&](store::WorkArea& t) {
      if (Trimmed(t.FieldGet("COMMANDE").str()) == "C99995") header_live = !t.Deleted();
    });
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(customer, 0) << "the second customer application was not refused with its message";
  EXPECT_EQ(analyses, 0) << "the analyses mode beside it";
  EXPECT_FALSE(journal_before.empty());
  EXPECT_EQ(journal_after, journal_before) << "the save in progress was undone";
  EXPECT_FALSE(marker_before.empty());
  EXPECT_EQ(marker_after, marker_before);
  EXPECT_TRUE(header_live);

  int headers = 0;
  Each("COM", [&](store::WorkArea& t) {
    if (Trimmed(t.FieldGet("COMMANDE").str()) == "C99995" && !t.Deleted()) ++headers;
  });
  EXPECT_EQ(headers, 1);
  std::vector<std::string> lines;
  Each("FACTA", [&](store::WorkArea& t) {
    if (Trimmed(t.FieldGet("FACTURE").str()) == "C99995" && !t.Deleted()) lines.push_back(t.FieldGet("LIGNE").str());
  });
  EXPECT_EQ(lines, (std::vector<std::string>{"99", " 1", " 2"}));
}

// Esc at a wait inside a save, another station holding the table the save
// waits for: the "+" line of a new order (after its header is appended),
// the event of a new contact (after its record is appended). Nothing half
// made stays, and the next save of the station goes through at once.
TEST_F(Stations, EscAtAWaitInsideASaveLeavesNothingHalfMadeAndTheNextSaveGoes) {
  const std::string ref = OrderingCustomer(dir_.data());
  ASSERT_FALSE(ref.empty());
  const std::string contact =
      "{F2}{Down 7}{Enter}{Down}{Enter}{Enter}" + Ddmmyy(dataset::DefaultReferenceDate() + 20) + "{Enter}Vu le gerant";
  struct Case {
    std::string what, table;
    std::string given_up;  // ends at the wait, which Esc gives up; the menu stays
    std::string again;     // the same save whole, from the card
  };
  const std::vector<Case> cases = {
      {"order", "FACTA", "{F2}{Down 5}{Enter}99994{Enter}{Enter}{Enter}" + kToTheWaitKey + "{Enter}{Esc}",
       OrderKeys("99993") + "{Esc}"},
      {"contact", "EVENT", contact + kToTheWaitKey + "{CtrlW}{Esc}", contact + "{CtrlW}{Esc}{Esc}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    const auto records_of = [&] {
      int records = 0;
      if (c.what == "order") {
        Each("COM", [&](store::WorkArea& t) {
          if (Trimmed(t.FieldGet("REFCLI").str()) == ref && !t.Deleted()) ++records;
        });
      } else {
        Each("LITIGE", [&](store::WorkArea& t) {
          if (Trimmed(t.FieldGet("CLIENT").str()) == ref && !t.Deleted()) ++records;
        });
      }
      return records;
    };
    const auto events_of = [&] {
      int events = 0;
      Each("EVENT", [&](store::WorkArea& t) {
        if (Trimmed(t.FieldGet("REFCLI").str()) == ref && !t.Deleted()) ++events;
      });
      return events;
    };
    const int records = records_of(), events = events_of();
    int records_given_up = -1;
    TableHolder holder(dir_.data(), c.table);
    ASSERT_TRUE(holder.locked());
    Station a(dir_.data(), dir_.local());
    const int code =
        a.Run(Login() + Select("", ref) + c.given_up + kProbeKey + "{Esc}" + c.again + "{Esc}" + Quit(), true, {}, [&] {
          records_given_up = records_of();
          holder.Release();
        });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(records_given_up, records) << "a half-made record stayed";
    EXPECT_EQ(records_of(), records + 1) << "the next save";
    if (c.what == "contact") {
      EXPECT_EQ(events_of(), events + 1);
    }
    EXPECT_FALSE(a.device().ShowedAnywhere("inutilisable"));
  }
}

}  // namespace
}  // namespace veldor::scenario
