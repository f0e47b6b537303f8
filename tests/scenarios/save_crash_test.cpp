// Crash safety of the saves that write several tables: a station taking a
// new order or a new contact from the customer menu is killed at one write
// after another;
// after each kill the next start repairs, and then every table reads, every
// index holds exactly its keys, no order is half-made, the balance is that
// of the orders the files hold, and no customer is in clear. In one case
// another station changes the customer between the kill and the restart,
// and its change stays.
//
// `make test` kills at a spread of the writes; `make crash-sweep` (set
// VELDOR_CRASH_SWEEP=full) at every one.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

#include "app/app.h"
#include "orders/pricing.h"
#include "platform/store/error.h"
#include "tests/scenarios/demo_book.h"
#include "tests/scenarios/fixture.h"
#include "toolkit/catalogue.h"
#include "tools/dataset/dataset.h"

namespace veldor::scenario {
namespace {

constexpr int kDone = 3, kKilled = 4, kFailed = 5;
constexpr std::string_view kOrder = "C99999";

// Keys go only to waits without limit, as a patient typist's would.
class PatientRecorder : public RecordingBackend {
 public:
  using RecordingBackend::RecordingBackend;
  int ReadKey(int timeout_ms) override { return timeout_ms < 0 ? RecordingBackend::ReadKey(timeout_ms) : 0; }
};

bool FullSweep() {
  const char* v = std::getenv("VELDOR_CRASH_SWEEP");
  return v != nullptr && std::string_view(v) == "full";
}

// The program over dir with the script, killed at write `at` (never when
// at <= 0); in the child, returns how it ended. A run that ends first
// leaves the count of its writes in the file "writes" of dir, and the last
// write made while a save's journal held its start entry in "in_save".
int RunKilledAt(const StationDir& dir, const std::string& script, int64_t at) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid != 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int code = kDone;
  try {
    auto seen = std::make_shared<int64_t>(0);
    auto in_save = std::make_shared<int64_t>(0);
    const fs::path journal = dir.local() / "SAVE.JNL";
    auto device =
        std::make_unique<PatientRecorder>(console::Keys(script), console::HeadlessBackend::Options{true, false});
    Session s(std::move(device), Paths(dir.data(), dir.local()), [] { return dataset::DefaultReferenceDate(); });
    store::FileOptions files;
    files.before_write = [seen, in_save, at, journal](const std::string&) {
      if (++*seen == at) ::_exit(kKilled);
      // A save stands while the journal holds its start entry.
      std::ifstream in(journal, std::ios::binary);
      if (in.get() == 'H') *in_save = *seen;
    };
    s.ws.set_file_options(files);
    if (MAIN(s, {}) != 0) code = kFailed;
    std::ofstream(dir.path() / "writes") << *seen;
    std::ofstream(dir.path() / "in_save") << *in_save;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "order save: %s\n", e.what());
    code = kFailed;
  }
  ::_exit(code);
}

std::string Trim(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// What the files hold of the order and its customer.
struct Seen {
  int headers = 0;    // live headers of the order
  int lines = 0;      // live lines of the order ("+" line included)
  double balance = 0; // the customer's CLISOLDE
  std::string email;  // the customer's CLIEMAIL
};

// Checks a data folder as the next start left it; returns what it holds of
// the order.
Seen ExpectConsistent(const StationDir& dir, const std::string& ref, const std::string& where) {
  SCOPED_TRACE(where);
  Seen seen;
  store::Workspace ws;
  ws.set_deleted(true);
  // Every table reads, every index is exact.
  for (const toolkit::TableDef& t : toolkit::Tables()) {
    if (t.work_file) continue;
    const fs::path table = dir.data() / (std::string(t.file) + ".DBF");
    if (!fs::exists(table)) continue;
    try {
      if (!ws.Use(table.string())) {
        ADD_FAILURE() << table << " refused";
        continue;
      }
      store::WorkArea& a = ws.Current();
      a.Eval([&] {
        for (int i = 0; i < a.FieldCount(); ++i) a.FieldGet(i);
      });
      for (const toolkit::IndexDef& ix : t.indexes) {
        const fs::path path = dir.data() / (std::string(ix.tag) + ".NTX");
        if (!fs::exists(path)) continue;
        a.SetIndex(path.string());
        EXPECT_EQ(a.VerifyOrder(a.OrderCount()), "") << ix.tag;
      }
    } catch (const store::StoreError& e) {
      ADD_FAILURE() << e.what();
    }
    ws.Close();
  }
  // No half-made order: each live header has its "+" line and each live
  // line a live header; no blank live record.
  std::set<std::string> headers, plus_lines, line_orders;
  int blank = 0;
  ws.Use((dir.data() / "COM.DBF").string());
  ws.Current().Eval([&] {
    const std::string n = Trim(ws.Current().FieldGet("COMMANDE").str());
    if (n.empty()) ++blank;
    headers.insert(n);
    seen.headers += n == kOrder ? 1 : 0;
  });
  ws.Use((dir.data() / "FACTA.DBF").string());
  ws.Current().Eval([&] {
    const std::string n = Trim(ws.Current().FieldGet("FACTURE").str());
    if (n.empty()) ++blank;
    line_orders.insert(n);
    if (Trim(ws.Current().FieldGet("ARTICLE").str()) == "+") plus_lines.insert(n);
    seen.lines += n == kOrder ? 1 : 0;
  });
  EXPECT_EQ(blank, 0) << "blank live records";
  for (const std::string& h : headers) EXPECT_TRUE(plus_lines.contains(h)) << "order " << h << " without its + line";
  for (const std::string& l : line_orders) EXPECT_TRUE(headers.contains(l)) << "lines of no order " << l;
  // No customer in clear; the customer's balance and mail.
  int64_t clear = 0;
  ws.Use((dir.data() / "CLIENT.DBF").string());
  store::WorkArea& c = ws.Current();
  c.Eval([&] {
    clear += c.FieldGet("CLISCRAMBL").logical() ? 0 : 1;
    if (Trim(c.FieldGet("CLIREF").str()) == ref) {
      seen.balance = c.FieldGet("CLISOLDE").num();
      seen.email = Trim(c.FieldGet("CLIEMAIL").str());
    }
  });
  EXPECT_EQ(clear, 0) << "customers in clear";
  return seen;
}

// The state after the next start: what the station's own start repaired.
void Restart(const StationDir& dir) {
  ScriptedRun restart = StartRun(dir, std::string(dataset::kDemoPassword) + "{Enter}");
  StartCustomerApplication(*restart.session);
}

// What the files hold of the customer's orders and contacts: the save
// under test must leave this as it was before it or as it is after it.
std::string Snapshot(const StationDir& dir, const std::string& ref) {
  const Seen seen = ExpectConsistent(dir, ref, "snapshot");
  store::Workspace ws;
  ws.set_deleted(true);
  int contacts = 0, events = 0;
  std::string visit, follow_up;
  ws.Use((dir.data() / "LITIGE.DBF").string());
  ws.Current().Eval([&] { contacts += Trim(ws.Current().FieldGet("CLIENT").str()) == ref ? 1 : 0; });
  ws.Use((dir.data() / "EVENT.DBF").string());
  ws.Current().Eval([&] { events += Trim(ws.Current().FieldGet("REFCLI").str()) == ref ? 1 : 0; });
  ws.Use((dir.data() / "CLIENT.DBF").string());
  store::WorkArea& c = ws.Current();
  c.Eval([&] {
    if (Trim(c.FieldGet("CLIREF").str()) != ref) return;
    visit = c.FieldGet("DERNVISIT").date().Dtos();
    follow_up = c.FieldGet("RELANCE").date().Dtos();
  });
  char balance[32];
  std::snprintf(balance, sizeof balance, "%.2f", seen.balance);
  return "order headers " + std::to_string(seen.headers) + ", lines " + std::to_string(seen.lines) + ", balance " +
         balance + ", contacts " + std::to_string(contacts) + ", events " + std::to_string(events) + ", visit " +
         visit + ", follow-up " + follow_up;
}

// One save driven from the card by keys.
struct Save {
  std::string name;
  std::string keys;  // from the card of the customer to the end of the program
};

class SaveCrash : public testing::Test {
 protected:
  void SetUp() override {
    dataset::DatasetOptions options;
    options.customers = 60;
    dataset::BuildDataset(pristine_.data().string(), options);
    ref_ = OrderingCustomer(pristine_.data());
    ASSERT_FALSE(ref_.empty());
  }
  void Fresh(const StationDir& dir) const {
    fs::copy(pristine_.data(), dir.data(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
  std::string Script(const Save& save) const {
    return std::string(dataset::kDemoPassword) + "{Enter}" + "{Enter}{Enter}" + ref_ + "{Enter}{Enter}" + save.keys;
  }
  std::vector<Save> Saves() const {
    const Date due = dataset::DefaultReferenceDate() + 30;
    const std::string ddmmyy = due.Dtos().substr(6, 2) + due.Dtos().substr(4, 2) + due.Dtos().substr(2, 2);
    return {
        // "  -  Saisie", one article, the amount proposed, the save, the
        // form with its one instalment; back out and quit.
        {"new order", "{F2}{Down 5}{Enter}" "99999{Enter}" "{Enter}{Enter}"
                      "{Enter}{F5}{Enter}{Enter}{Enter}1{Enter}{Enter}{Enter}{Enter}"
                      "{Down}{Enter}{F5}{Down}{Enter}{Enter}{Enter}2{Enter}{Enter}{Enter}{Enter}" "{Esc}O" "{Enter}"
                      "{Enter 11}" + OrderAmount() + "{Enter}3{Enter}" + ddmmyy + "{PgDn}" "{Esc}{Esc}{Esc}O"},
        // "Saisie CONTACT": a visit, its follow-up date and comment, the
        // notice; back out and quit.
        {"new contact", "{F2}{Down 7}{Enter}" "{Down}{Enter}" "{Enter}" + ddmmyy + "{Enter}Vu le gerant{CtrlW}{Esc}"
                        "{Esc}{Esc}{Esc}O"},
    };
  }

  // The amount of the order: the first article once and the second twice,
  // with VAT, as the settlement asks it.
  std::string OrderAmount() const {
    std::map<std::string, orders::Decimal> prices;
    store::Workspace ws;
    ws.Use((pristine_.data() / "STOCK.DBF").string(), "T", false);
    store::WorkArea& t = ws.Current();
    for (int64_t r = 1; r <= t.LastRec(); ++r) {
      t.Goto(r);
      prices[t.FieldGet("STCOMMREF").str()] = orders::Decimal::FromStored(t.FieldGet("STPRIXV").num(), 2);
    }
    const orders::Decimal first = prices.begin()->second, second = std::next(prices.begin())->second;
    const orders::Decimal amount =
        ((first + second * orders::Decimal::Whole(2)) * orders::Decimal::Scaled(1206, 3)).Round(2);
    const std::string text = amount.Format(12, 2);
    return text.substr(text.find_first_not_of(' '));
  }

  StationDir pristine_;
  std::string ref_;
};

TEST_F(SaveCrash, ASaveKilledAtItsWritesIsWholeOrAbsentAfterTheNextStart) {
  const std::string before = Snapshot(pristine_, ref_);
  int64_t all_kills = 0, all_inconsistent = 0;
  for (const Save& save : Saves()) {
    SCOPED_TRACE(save.name);
    const std::string script = Script(save);
    // The run never killed: the save is whole, and its writes are counted.
    std::string after;
    int64_t writes = 0;
    {
      StationDir dir;
      Fresh(dir);
      ASSERT_EQ(RunKilledAt(dir, script, -1), kDone);
      std::ifstream(dir.path() / "writes") >> writes;
      Restart(dir);
      after = Snapshot(dir, ref_);
      ASSERT_NE(after, before) << "the save changes the files";
    }
    ASSERT_GT(writes, 0);
    // Every write, or a spread of them and the last few.
    std::set<int64_t> points;
    for (int64_t at = 1; at <= writes; at += FullSweep() ? 1 : 7) points.insert(at);
    for (int64_t at = std::max<int64_t>(1, writes - 2); at <= writes; ++at) points.insert(at);
    int64_t inconsistent = 0;
    for (const int64_t at : points) {
      StationDir dir;
      Fresh(dir);
      ASSERT_EQ(RunKilledAt(dir, script, at), kKilled) << "at write " << at;
      Restart(dir);
      const std::string now = Snapshot(dir, ref_);
      EXPECT_TRUE(now == before || now == after)
          << save.name << " killed at write " << at << " of " << writes << ":\n  " << now << "\nbefore: " << before
          << "\nafter:  " << after;
      inconsistent += now == before || now == after ? 0 : 1;
    }
    std::printf("%s: %lld writes, %zu kills, %lld inconsistent after the restart\n", save.name.c_str(),
                static_cast<long long>(writes), points.size(), static_cast<long long>(inconsistent));
    all_kills += int64_t(points.size());
    all_inconsistent += inconsistent;
  }
  std::printf("%lld kills in all, %lld inconsistent\n", static_cast<long long>(all_kills),
              static_cast<long long>(all_inconsistent));
}

// Killed at the last write of a new order's save; before the restart another
// station changes the customer: the order is undone, the other station's
// change stays.
TEST_F(SaveCrash, AChangeOfTheCustomerBetweenTheKillAndTheRestartStays) {
  const Save order = Saves()[0];
  const std::string script = Script(order);
  const Seen before = ExpectConsistent(pristine_, ref_, "pristine");
  int64_t writes = 0;
  {
    StationDir dir;
    Fresh(dir);
    ASSERT_EQ(RunKilledAt(dir, script, -1), kDone);
    std::ifstream(dir.path() / "in_save") >> writes;
  }
  ASSERT_GT(writes, 0);
  StationDir dir;
  Fresh(dir);
  ASSERT_EQ(RunKilledAt(dir, script, writes), kKilled);
  {
    store::Workspace other;
    ASSERT_TRUE(other.Use((dir.data() / "CLIENT.DBF").string()));
    store::WorkArea& c = other.Current();
    c.SetIndex((dir.data() / "CLIREF.NTX").string());
    ASSERT_TRUE(c.Seek(Value::Str(ref_), false));
    ASSERT_TRUE(c.RLock());
    c.FieldPut("CLIEMAIL", Value::Str("autre.poste@exemple.fr"));
    c.Unlock();
  }
  Restart(dir);
  const Seen now = ExpectConsistent(dir, ref_, "changed by another station after the kill");
  EXPECT_EQ(now.email, "autre.poste@exemple.fr") << "lost update";
  EXPECT_EQ(now.headers, 0);
  EXPECT_EQ(now.lines, 0);
  EXPECT_EQ(now.balance, before.balance);
}

}  // namespace
}  // namespace veldor::scenario
