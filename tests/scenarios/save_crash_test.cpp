// Crash safety of the saves: a station making one save from the customer
// menu (a new order, an order's header changed, an order deleted under the
// month rule, an order's lines changed with its amount, a contact recorded,
// changed or deleted, the comment saved or erased, the park, the card, a
// customer created or deleted) is killed at one write after another; after
// each kill the next start repairs, and then every table reads, every
// index holds exactly its keys, no order, line, contact or event is
// half-made, every balance is that of its customer's live orders, memo
// files are sound (the head office's check of the folder passes), no
// customer is in clear, and what the files hold of the customer is as
// before the save or as after it. In two cases another station changes
// the customer between the kill and the restart, and its change stays.
//
// `make test` kills at a spread of the writes; `make crash-sweep` (set
// VELDOR_CRASH_SWEEP=full) at every one.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "orders/pricing.h"
#include "platform/store/error.h"
#include "platform/testing/testutil.h"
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
// leaves the count of its writes in the file "writes" of dir, and the first
// and the last write made while a save's journal held its start entry in
// "first_in_save" and "in_save".
int RunKilledAt(const StationDir& dir, const std::string& script, int64_t at, const fs::path& data = {}) {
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
    auto first_in_save = std::make_shared<int64_t>(0);
    const fs::path journal = dir.local() / "SAVE.JNL";
    auto device =
        std::make_unique<PatientRecorder>(console::Keys(script), console::HeadlessBackend::Options{true, false});
    Session s(std::move(device), Paths(data.empty() ? dir.data() : data, dir.local()),
              [] { return dataset::DefaultReferenceDate(); });
    store::FileOptions files;
    files.before_write = [seen, in_save, first_in_save, at, journal](const std::string&) {
      if (++*seen == at) ::_exit(kKilled);
      // A save stands while the journal holds its start entry.
      std::ifstream in(journal, std::ios::binary);
      if (in.get() != 'H') return;
      *in_save = *seen;
      if (*first_in_save == 0) *first_in_save = *seen;
    };
    s.ws.set_file_options(files);
    if (MAIN(s, {}) != 0) code = kFailed;
    std::ofstream(dir.path() / "writes") << *seen;
    std::ofstream(dir.path() / "in_save") << *in_save;
    std::ofstream(dir.path() / "first_in_save") << *first_in_save;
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
  int headers = 0;     // live headers of the order
  int lines = 0;       // live lines of the order ("+" line included)
  double balance = 0;  // the customer's CLISOLDE
  std::string email;   // the customer's CLIEMAIL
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
  // No half-made order: each live header has its "+" line; each live line
  // a header, live, or deleted in another month than its own (the line
  // then carries REPORT 99, its "+" line excepted); no blank live record.
  std::set<std::string> headers, deleted_headers, plus_lines;
  std::map<std::string, bool> line_orders;  // order of live lines: all marked 99 or "+"
  int blank = 0;
  ws.set_deleted(false);
  ws.Use((dir.data() / "COM.DBF").string());
  ws.Current().Eval([&] {
    const std::string n = Trim(ws.Current().FieldGet("COMMANDE").str());
    if (ws.Current().Deleted()) {
      deleted_headers.insert(n);
      return;
    }
    if (n.empty()) ++blank;
    headers.insert(n);
    seen.headers += n == kOrder ? 1 : 0;
  });
  ws.Use((dir.data() / "FACTA.DBF").string());
  ws.Current().Eval([&] {
    if (ws.Current().Deleted()) return;
    const std::string n = Trim(ws.Current().FieldGet("FACTURE").str());
    if (n.empty()) ++blank;
    const bool plus = Trim(ws.Current().FieldGet("ARTICLE").str()) == "+";
    const bool marked = plus || ws.Current().FieldGet("REPORT").num() == 99;
    line_orders.try_emplace(n, true).first->second &= marked;
    if (plus) plus_lines.insert(n);
    seen.lines += n == kOrder ? 1 : 0;
  });
  ws.set_deleted(true);
  EXPECT_EQ(blank, 0) << "blank live records";
  for (const std::string& h : headers) EXPECT_TRUE(plus_lines.contains(h)) << "order " << h << " without its + line";
  for (const auto& [l, marked] : line_orders)
    EXPECT_TRUE(headers.contains(l) || (deleted_headers.contains(l) && marked)) << "lines of no order " << l;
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

// A field as text: dates as YYYYMMDD, numbers with their decimals, memos
// as their text.
std::string AsText(const Value& v) {
  if (v.is_str()) return Trim(v.str());
  if (v.is_date()) return v.date().Dtos();
  if (v.is_num()) {
    char text[48];
    std::snprintf(text, sizeof text, "%.4f", v.num());
    return text;
  }
  if (v.is_bool()) return v.logical() ? "T" : "F";
  return {};
}

std::string RecordText(store::WorkArea& a) {
  std::string out;
  for (int i = 0; i < a.FieldCount(); ++i) out += AsText(a.FieldGet(i)) + "|";
  return out;
}

// What the files hold of the customer: its record, its live orders with
// their lines, its live contacts and events; and how many live records each
// table has. The save under test must leave this as it was before it or as
// it is after it.
std::string Snapshot(const StationDir& dir, const std::string& ref) {
  ExpectConsistent(dir, ref, "snapshot");
  store::Workspace ws;
  ws.set_deleted(false);
  std::string out;
  std::set<std::string> orders;  // of the customer, live or deleted
  const auto table = [&](const std::string& file, const std::function<bool(store::WorkArea&)>& mine) {
    ws.Use((dir.data() / (file + ".DBF")).string());
    store::WorkArea& a = ws.Current();
    int64_t live = 0;
    for (int64_t r = 1; r <= a.LastRec(); ++r) {
      a.Goto(r);
      const bool of_customer = mine(a);
      if (a.Deleted()) continue;
      ++live;
      if (of_customer) out += file + " " + std::to_string(r) + ": " + RecordText(a) + "\n";
    }
    out += file + ": " + std::to_string(live) + " live\n";
    ws.Close();
  };
  table("CLIENT", [&](store::WorkArea& a) { return Trim(a.FieldGet("CLIREF").str()) == ref; });
  table("COM", [&](store::WorkArea& a) {
    if (Trim(a.FieldGet("REFCLI").str()) != ref) return false;
    orders.insert(Trim(a.FieldGet("COMMANDE").str()));
    return true;
  });
  table("FACTA", [&](store::WorkArea& a) { return orders.contains(Trim(a.FieldGet("FACTURE").str())); });
  table("LITIGE", [&](store::WorkArea& a) { return Trim(a.FieldGet("CLIENT").str()) == ref; });
  table("EVENT", [&](store::WorkArea& a) { return Trim(a.FieldGet("REFCLI").str()) == ref; });
  return out;
}

// The head office's check of the whole folder: tables, indexes, memo files,
// every balance against its customer's live orders, every contact mirrored
// by its event, every customer scrambled. "" when it passes.
std::string FolderFaults(const StationDir& dir) {
  const test::ToolRun r = test::RunTool("veldor-db", "verify " + test::ShellQuote(dir.data().string()));
  return r.status == 0 ? std::string() : r.out + r.err;
}

// One save driven from the login by keys, and what its folder needs first.
struct Save {
  std::string name;
  std::string ref;     // the customer it changes
  std::string script;  // from the login to the end of the program
  std::function<void(const fs::path& data)> prepare = {};
};

// Live records of a table of the pristine folder, fields as text.
std::vector<std::map<std::string, std::string>> LiveRows(const fs::path& data, const std::string& file,
                                                         const std::string& index = {}) {
  store::Workspace ws;
  ws.set_deleted(true);
  ws.Use((data / (file + ".DBF")).string(), file, false);
  store::WorkArea& t = ws.Current();
  if (!index.empty()) t.SetIndex((data / (index + ".NTX")).string());
  std::vector<std::map<std::string, std::string>> out;
  for (t.GoTop(); !t.Eof(); t.Skip()) {
    std::map<std::string, std::string> row;
    for (const store::FieldDef& d : t.Fields())
      if (d.type != 'M') row[d.name] = AsText(t.FieldGet(d.name));
    out.push_back(std::move(row));
  }
  return out;
}

std::string Ddmmyy(Date d) { return d.Dtos().substr(6, 2) + d.Dtos().substr(4, 2) + d.Dtos().substr(2, 2); }
std::string Down(int n) { return n > 0 ? "{Down " + std::to_string(n) + "}" : std::string(); }

// The configuration date (whose month alone an order's deletion compares).
void SetDateMax(const fs::path& data, Date d) {
  store::Workspace ws;
  ws.Use((data / "ATTACH.DBF").string(), "ATTACH", true);
  ws.Current().Goto(1);
  ws.Current().FieldPut("DATE_MAX", Value::Dat(d));
}

// Another station records an order of its own for the customer `ref`,
// adding `amount` to the balance it reads, and changes the customer's mail.
void AnotherStationOrders(const StationDir& dir, const std::string& ref, double amount) {
  store::Workspace other;
  const auto open = [&](const std::string& file, std::initializer_list<std::string> tags) -> store::WorkArea& {
    other.Select(0);
    EXPECT_TRUE(other.Use((dir.data() / (file + ".DBF")).string()));
    for (const std::string& tag : tags) other.Current().SetIndex((dir.data() / (tag + ".NTX")).string());
    return other.Current();
  };
  store::WorkArea& bon = open("COM", {"COM", "COMCL"});
  ASSERT_TRUE(bon.AppendBlank());
  bon.FieldPut("COMMANDE", Value::Str("C88888"));
  bon.FieldPut("REFCLI", Value::Str(ref));
  bon.FieldPut("D_COMM", Value::Dat(dataset::DefaultReferenceDate()));
  bon.FieldPut("C_STATUS", Value::Str("00"));
  bon.FieldPut("MONTANT", Value::Num(amount, 2));
  bon.Unlock();
  store::WorkArea& facta = open("FACTA", {"FACTR"});
  ASSERT_TRUE(facta.AppendBlank());
  facta.FieldPut("FACTURE", Value::Str("C88888"));
  facta.FieldPut("LIGNE", Value::Str(" 1"));
  facta.FieldPut("ARTICLE", Value::Str("+"));
  facta.Unlock();
  store::WorkArea& c = open("CLIENT", {"CLIREF"});
  ASSERT_TRUE(c.Seek(Value::Str(ref), false));
  ASSERT_TRUE(c.RLock());
  c.FieldPut("CLISOLDE", Value::Num(c.FieldGet("CLISOLDE").num() + amount, 2));
  c.FieldPut("CLIEMAIL", Value::Str("autre.poste@exemple.fr"));
  c.Unlock();
}

class SaveCrash : public testing::Test {
 protected:
  void SetUp() override {
    dataset::DatasetOptions options;
    options.customers = 200;  // orders of every status, contacts of every kind
    dataset::BuildDataset(pristine_.data().string(), options);
    ref_ = OrderingCustomer(pristine_.data());
    ASSERT_FALSE(ref_.empty());
  }
  void Fresh(const StationDir& dir, const Save& save) const {
    fs::copy(pristine_.data(), dir.data(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    if (save.prepare) save.prepare(dir.data());
  }
  // A fresh station in `dir` killed at the last write of `save` (counted by a
  // run that is not killed).
  // `data`: the folder as the killed station reaches it (dir's by default).
  void KillAtItsLastWrite(const StationDir& dir, const Save& save, const fs::path& data = {}) const {
    int64_t writes = 0;
    {
      StationDir counting;
      Fresh(counting, save);
      ASSERT_EQ(RunKilledAt(counting, save.script, -1), kDone);
      std::ifstream(counting.path() / "in_save") >> writes;
    }
    ASSERT_GT(writes, 0);
    Fresh(dir, save);
    ASSERT_EQ(RunKilledAt(dir, save.script, writes, data), kKilled);
  }
  // From the login to the card of `ref`.
  static std::string ToCard(const std::string& ref) {
    return std::string(dataset::kDemoPassword) + "{Enter}" + "{Enter}{Enter}" + ref + "{Enter}{Enter}";
  }
  // From the customer menu to the end of the program.
  static constexpr std::string_view kOut = "{Esc}{Esc}{Esc}O";

  std::vector<Save> Saves() const {
    const Date today = dataset::DefaultReferenceDate();
    const std::string ddmmyy = Ddmmyy(today + 30);
    std::vector<Save> saves = {
        // "  -  Saisie", one article, the amount proposed, the save, the
        // form with its one instalment; back out and quit.
        {"new order", ref_,
         ToCard(ref_) +
             "{F2}{Down 5}{Enter}"
             "99999{Enter}"
             "{Enter}{Enter}"
             "{Enter}{F5}{Enter}{Enter}{Enter}1{Enter}{Enter}{Enter}{Enter}"
             "{Down}{Enter}{F5}{Down}{Enter}{Enter}{Enter}2{Enter}{Enter}{Enter}{Enter}"
             "{Esc}O"
             "{Enter}"
             "{Enter 11}" +
             OrderAmount() + "{Enter}3{Enter}" + ddmmyy + "{PgDn}" + std::string(kOut)},
        // "Saisie CONTACT": a visit, its follow-up date and comment, the
        // notice; back out and quit.
        {"new contact", ref_,
         ToCard(ref_) +
             "{F2}{Down 7}{Enter}"
             "{Down}{Enter}"
             "{Enter}" +
             ddmmyy + "{Enter}Vu le gerant{CtrlW}{Esc}" + std::string(kOut)},
    };
    // "Commandes en cours", the order's zoom, F2: "Modifier En-tête" with
    // the customer's own reference typed, the form ended with PgDn.
    if (const OrderPick pick = PickOrder("00"); !pick.ref.empty())
      saves.push_back({"order header change", pick.ref,
                       ToCard(pick.ref) + "{F2}{Down 4}{Enter}" + Down(pick.place) +
                           "{Enter}{F2}{Down}{Enter}REF-CRASH{Enter}{PgDn}{Esc}{Esc}{Esc}" + std::string(kOut)});
    // "Supprimer", "OUI": the configuration date in the order's month (its
    // lines go) or in another (they stay, REPORT 99).
    if (const OrderPick pick = PickOrder("09"); !pick.ref.empty())
      for (const bool same_month : {true, false}) {
        const int month = same_month ? pick.ordered.month() : pick.ordered.month() % 12 + 1;
        const Date limit = Date::FromYmd(pick.ordered.year() + 2, month, 1);
        saves.push_back({same_month ? "order deletion, its month" : "order deletion, another month", pick.ref,
                         ToCard(pick.ref) + "{F2}{Down 4}{Enter}" + Down(pick.place) + "{Enter}{F2}{Down 3}{Enter}O" +
                             std::string(kOut),
                         [limit](const fs::path& data) { SetDateMax(data, limit); }});
      }
    // "Commandes en cours", the order's zoom, F2: "Lignes"; the first
    // article line's quantity up by one, the cheapest article added on the
    // "+" line, the grid left; the amount proposed refused and the old one
    // and ten typed, confirmed; "Mise à jour des fichiers"; the form with
    // its one instalment at the new amount, ended with PgDn.
    if (const LinesPick pick = PickLinesOrder(); !pick.ref.empty()) {
      std::string typed = (pick.amount + orders::Decimal::Whole(10)).Format(12, 2);
      typed = typed.substr(typed.find_first_not_of(' '));
      saves.push_back({"order lines change", pick.ref,
                       ToCard(pick.ref) + "{F2}{Down 4}{Enter}" + Down(pick.place) + "{Enter}{F2}{Down 2}{Enter}" +
                           Down(pick.row) + "{Right 2}{Enter}" + std::to_string(pick.quantity + 1) + "{Enter}" +
                           Down(pick.lines - 1 - pick.row) + "{Left 2}{Enter}" + CheapestArticle().first +
                           "{Enter}{Enter}{Enter}1{Enter}{Enter}{Enter}{Enter}"
                           "{Esc}{Enter}" +
                           typed + "{Enter}O{Enter}{Enter}{Enter 11}" + typed + "{PgDn}{Esc}{Esc}{Esc}" +
                           std::string(kOut)});
    }
    // "Historique", the contact's zoom, F2: "Modifier" with the writing
    // date moved to today, Esc on the follow-up date; or "Supprimer", "OUI".
    if (const ContactPick pick = PickContact(today); !pick.ref.empty()) {
      const std::string zoom = ToCard(pick.ref) + "{F2}{Down 6}{Enter}" + Down(pick.place) + "{Enter}";
      saves.push_back({"contact change", pick.ref,
                       zoom + "{F2}{Down}{Enter}" + Ddmmyy(today) + "{Enter}{Esc}{Esc}{Esc}" + std::string(kOut)});
      saves.push_back({"contact deletion", pick.ref, zoom + "{F2}{Up}{Enter}O{Esc}" + std::string(kOut)});
    }
    // The customer menu's own saves, on the ordering customer (who has a
    // comment): the comment edited (Ctrl-W) or erased, the park with one
    // quantity, the card with its name changed, the customer deleted.
    const std::string card = ToCard(ref_);
    saves.push_back({"comment save", ref_,
                     card + "{F2}{Down 2}{Enter}{Down}{Enter}Rappeler en mars{CtrlW}{Esc}" + std::string(kOut)});
    saves.push_back({"comment erase", ref_, card + "{F2}{Down 2}{Enter}{Down 3}{Enter}O{Esc}" + std::string(kOut)});
    saves.push_back({"park", ref_, card + "{F2}{Down 3}{Enter}5{PgDn}" + std::string(kOut)});
    saves.push_back({"card change", ref_, card + "{F2}{Down}{Enter}ZZ{PgDn}" + std::string(kOut)});
    saves.push_back({"customer deletion", ref_, card + "{F2}{Down 8}{Enter}O{Esc}O"});
    // A prospect created from the selection: name, postal code, "*" for a
    // new number, the card ended with PgDn. Its reference is the one the
    // run that is never killed drew.
    saves.push_back(
        {"customer creation", "",
         std::string(dataset::kDemoPassword) + "{Enter}NOUVEAU CRASH{Enter}69001{Enter}*{Enter}{Enter}O{PgDn}{Esc}O"});
    return saves;
  }

  // The reference of the one customer of dir's folder the pristine one
  // does not have.
  std::string NewCustomer(const StationDir& dir) const {
    std::set<std::string> known;
    for (const auto& c : LiveRows(pristine_.data(), "CLIENT")) known.insert(c.at("CLIREF"));
    for (const auto& c : LiveRows(dir.data(), "CLIENT"))
      if (!known.contains(c.at("CLIREF"))) return c.at("CLIREF");
    ADD_FAILURE() << "no new customer";
    return {};
  }

  // A live customer's order of status `status`, and its place in the
  // customer's list of orders (by customer, then record number).
  struct OrderPick {
    std::string ref;
    Date ordered;
    int place = -1;
  };
  OrderPick PickOrder(const std::string& status) const {
    std::set<std::string> live;
    for (const auto& c : LiveRows(pristine_.data(), "CLIENT"))
      if (std::atoi(c.at("CLISTATUS").c_str()) < 3) live.insert(c.at("CLIREF"));
    std::map<std::string, int> seen;  // orders listed so far, by customer
    for (const auto& h : LiveRows(pristine_.data(), "COM")) {
      const std::string& ref = h.at("REFCLI");
      const int place = seen[ref]++;
      if (live.contains(ref) && ref != ref_ && h.at("C_STATUS") == status)
        return {ref, Date::FromDtos(h.at("D_COMM")), place};
    }
    return {};
  }

  // The cheapest article of the list: its code and price (without VAT).
  std::pair<std::string, orders::Decimal> CheapestArticle() const {
    std::pair<std::string, orders::Decimal> cheapest;
    for (const auto& a : LiveRows(pristine_.data(), "STOCK")) {
      const orders::Decimal price = orders::Decimal::FromStored(std::atof(a.at("STPRIXV").c_str()), 2);
      if (price > orders::Decimal() && (cheapest.first.empty() || price < cheapest.second))
        cheapest = {a.at("STCOMMREF"), price};
    }
    return cheapest;
  }

  // An order in progress of a live customer whose lines the sweep changes:
  // status "00", no exceptional discount, one instalment, an article line;
  // its place in the customer's list of orders, its count of lines, the
  // row of its first article line and that line's quantity, its amount.
  // The amount typed at the settlement (ten more) must not give away more
  // than half of the tariff after the change (that line's quantity up by
  // one, the cheapest article added once).
  struct LinesPick {
    std::string ref;
    int place = -1;
    int lines = 0;
    int row = 0;
    int64_t quantity = 0;
    orders::Decimal amount;
  };
  LinesPick PickLinesOrder() const {
    std::set<std::string> live;
    for (const auto& c : LiveRows(pristine_.data(), "CLIENT"))
      if (std::atoi(c.at("CLISTATUS").c_str()) < 3) live.insert(c.at("CLIREF"));
    std::map<std::string, std::vector<std::map<std::string, std::string>>> lines;  // by order, in FACTR order
    for (auto& l : LiveRows(pristine_.data(), "FACTA", "FACTR")) lines[l.at("FACTURE")].push_back(std::move(l));
    const auto number = [](const std::map<std::string, std::string>& row, const std::string& field, int dec) {
      return orders::Decimal::FromStored(std::atof(row.at(field).c_str()), dec);
    };
    std::map<std::string, int> seen;
    for (const auto& h : LiveRows(pristine_.data(), "COM")) {
      const std::string& ref = h.at("REFCLI");
      const int place = seen[ref]++;
      if (!live.contains(ref) || ref == ref_ || h.at("C_STATUS") != "00" || !number(h, "REM_SUP", 2).IsZero() ||
          !number(h, "MECH2", 2).IsZero())
        continue;
      const auto& mine = lines[h.at("COMMANDE")];
      const auto first = std::find_if(mine.begin(), mine.end(), [](const auto& l) {
        return orders::KindOf(l.at("ARTICLE")) == orders::LineKind::kArticle;
      });
      if (first == mine.end()) continue;
      orders::Decimal tariff = CheapestArticle().second + number(*first, "PU", 2);
      for (const auto& l : mine)
        if (orders::KindOf(l.at("ARTICLE")) == orders::LineKind::kArticle)
          tariff += number(l, "PU", 2) * number(l, "QUANTITE", 0);
      if (!number(h, "EXPORT", 0).IsZero()) tariff = tariff * orders::Decimal::Scaled(1206, 3);
      const orders::Decimal amount = number(h, "MONTANT", 2);
      if (!((amount + orders::Decimal::Whole(10)) * orders::Decimal::Whole(2) > tariff)) continue;
      return {ref,   place, int(mine.size()), int(first - mine.begin()), std::atoll(first->at("QUANTITE").c_str()),
              amount};
    }
    return {};
  }

  // A live customer's contact (not a dispute) written before `today`, and
  // its place in the customer's history (newest first).
  struct ContactPick {
    std::string ref;
    int place = -1;
  };
  ContactPick PickContact(Date today) const {
    std::set<std::string> live;
    for (const auto& c : LiveRows(pristine_.data(), "CLIENT"))
      if (std::atoi(c.at("CLISTATUS").c_str()) < 3) live.insert(c.at("CLIREF"));
    std::map<std::string, std::string> written;  // D_ECR by code
    for (const auto& l : LiveRows(pristine_.data(), "LITIGE"))
      written[l.at("CODE") + "/" + l.at("CLIENT")] = l.at("D_ECR");
    std::map<std::string, int> seen;
    for (const auto& e : LiveRows(pristine_.data(), "EVENT", "EVENT")) {
      const std::string& ref = e.at("REFCLI");
      const int place = seen[ref]++;
      const std::string& code = e.at("BONREF");
      const auto record = written.find(code + "/" + ref);
      if (live.contains(ref) && ref != ref_ && code.size() == 6 && code.starts_with("95") &&
          e.at("TYPE") != "IMPAYEE" && e.at("TYPE") != "LITIGE" && record != written.end() &&
          record->second < today.Dtos())
        return {ref, place};
    }
    return {};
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

// The saves of the sweep, in the order Saves() lists them; one test each,
// so that ctest runs them side by side.
constexpr std::string_view kSaveNames[] = {
    "NewOrder",
    "NewContact",
    "OrderHeaderChange",
    "OrderDeletionInItsMonth",
    "OrderDeletionInAnotherMonth",
    "OrderLinesChange",
    "ContactChange",
    "ContactDeletion",
    "CommentSave",
    "CommentErase",
    "Park",
    "CardChange",
    "CustomerDeletion",
    "CustomerCreation",
};

class SaveSweep : public SaveCrash, public testing::WithParamInterface<size_t> {};

TEST_P(SaveSweep, IsWholeOrAbsentAfterAKillAtAnyOfItsWritesAndTheNextStart) {
  ASSERT_EQ(FolderFaults(pristine_), "") << "the demo folder checks clean";
  const std::vector<Save> saves = Saves();
  // Every kind of save found its customer in the demo data set.
  ASSERT_EQ(saves.size(), std::size(kSaveNames));
  const Save& save = saves[GetParam()];
  SCOPED_TRACE(save.name);
  // The run never killed: the save is whole, and its writes are counted.
  std::string ref = save.ref, before, after;
  int64_t writes = 0, first = 0, last = 0;
  {
    StationDir dir;
    Fresh(dir, save);
    ASSERT_EQ(RunKilledAt(dir, save.script, -1), kDone);
    std::ifstream(dir.path() / "writes") >> writes;
    std::ifstream(dir.path() / "first_in_save") >> first;
    std::ifstream(dir.path() / "in_save") >> last;
    Restart(dir);
    if (ref.empty()) ref = NewCustomer(dir);
    after = Snapshot(dir, ref);
    EXPECT_EQ(FolderFaults(dir), "");
  }
  {
    StationDir dir;
    Fresh(dir, save);
    before = Snapshot(dir, ref);
  }
  ASSERT_NE(after, before) << "the save changes the files";
  ASSERT_GT(writes, 0);
  ASSERT_GT(last, 0) << "the save goes through the journal";
  // Every write; or, for `make test`, the save's first write (its journal
  // begun), one in its middle, its last before the journal is cleared,
  // and the run's last write (the save whole).
  std::set<int64_t> points;
  if (FullSweep())
    for (int64_t at = 1; at <= writes; ++at) points.insert(at);
  else
    points = {first, (first + last) / 2, last, writes};
  int64_t inconsistent = 0;
  for (const int64_t at : points) {
    StationDir dir;
    Fresh(dir, save);
    ASSERT_EQ(RunKilledAt(dir, save.script, at), kKilled) << "at write " << at;
    Restart(dir);
    const std::string now = Snapshot(dir, ref);
    const std::string faults = FolderFaults(dir);
    EXPECT_TRUE(now == before || now == after) << save.name << " killed at write " << at << " of " << writes << ":\n"
                                               << now << "\nbefore:\n"
                                               << before << "\nafter:\n"
                                               << after;
    EXPECT_EQ(faults, "") << save.name << " killed at write " << at;
    inconsistent += (now == before || now == after) && faults.empty() ? 0 : 1;
  }
  std::printf("%s: %lld writes, %zu kills, %lld inconsistent after the restart\n", save.name.c_str(),
              static_cast<long long>(writes), points.size(), static_cast<long long>(inconsistent));
}

INSTANTIATE_TEST_SUITE_P(EverySave, SaveSweep, testing::Range<size_t>(0, std::size(kSaveNames)),
                         [](const testing::TestParamInfo<size_t>& info) {
                           return std::string(kSaveNames[info.param]);
                         });

// Killed at the last write of a new order's save; before the restart another
// station changes the customer: the order is undone, the other station's
// change stays.
TEST_F(SaveCrash, AChangeOfTheCustomerBetweenTheKillAndTheRestartStays) {
  const Save order = Saves()[0];
  const Seen before = ExpectConsistent(pristine_, ref_, "pristine");
  StationDir dir;
  KillAtItsLastWrite(dir, order);
  if (HasFatalFailure()) return;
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

// After a kill inside a new order's save the next start undoes it, and the
// repair's text, kept for a key, says that an order was not recorded.
TEST_F(SaveCrash, TheNextStartNamesTheSaveItUndid) {
  StationDir dir;
  KillAtItsLastWrite(dir, Saves()[0]);
  if (HasFatalFailure()) return;
  ScriptedRun restart = StartRun(dir, std::string(dataset::kDemoPassword) + "{Enter}");
  StartCustomerApplication(*restart.session);
  EXPECT_TRUE(restart.device->Showed(13, 0, "   Enregistrement annul\x82 : une commande (\x85 refaire)."));
  EXPECT_TRUE(restart.device->Showed(15, 0, "   Appuyez sur une touche pour continuer."));
}

// A station working through the other client of the file share, killed at
// the last write of a new order and started again there (a journal names
// its folder as the station reaches it, so a station is restarted on its own
// client): what its start repaired is what this client reads, the order
// whole or absent and every index exact.
TEST_F(SaveCrash, AStationKilledOnTheOtherClientIsRepairedThereAndSeenWholeHere) {
  const Save order = Saves()[0];
  const Seen before = ExpectConsistent(pristine_, ref_, "pristine");
  StationDir dir;
  KillAtItsLastWrite(dir, order, test::OtherClient(dir.data()));
  if (HasFatalFailure()) return;
  {
    auto device = std::make_unique<PatientRecorder>(console::Keys(std::string(dataset::kDemoPassword) + "{Enter}"),
                                                    console::HeadlessBackend::Options{true, false});
    Session s(std::move(device), Paths(test::OtherClient(dir.data()), dir.local()),
              [] { return dataset::DefaultReferenceDate(); });
    StartCustomerApplication(s);
  }
  const Seen now = ExpectConsistent(dir, ref_, "read through this client");
  EXPECT_EQ(now.headers, 0);
  EXPECT_EQ(now.lines, 0);
  EXPECT_EQ(now.balance, before.balance);
  EXPECT_EQ(FolderFaults(dir), "");
}

// Killed at the last write of a new order's save, after the balance took
// the order; before the restart another station records an order of its
// own for the customer, adding its amount to the balance it reads. The
// undo keeps that station's balance, which still carries the undone order:
// the start settles it again to the customer's live orders, the other
// station's order among them.
TEST_F(SaveCrash, AnOrderAnotherStationRecordsBetweenTheKillAndTheRestartStaysInTheBalance) {
  const Save order = Saves()[0];
  const Seen before = ExpectConsistent(pristine_, ref_, "pristine");
  StationDir dir;
  KillAtItsLastWrite(dir, order);
  if (HasFatalFailure()) return;
  const Seen killed = ExpectConsistent(dir, ref_, "as the kill left it");
  ASSERT_NE(killed.balance, before.balance) << "killed after the balance took the order";
  constexpr double kTheirs = 100.0;
  AnotherStationOrders(dir, ref_, kTheirs);
  if (HasFatalFailure()) return;
  Restart(dir);
  const Seen now = ExpectConsistent(dir, ref_, "another station's order after the kill");
  EXPECT_EQ(now.email, "autre.poste@exemple.fr") << "lost update";
  EXPECT_EQ(now.headers, 0) << "the killed order undone";
  EXPECT_NEAR(now.balance, before.balance + kTheirs, 0.001) << "the balance is that of the live orders";
  EXPECT_EQ(FolderFaults(dir), "");
}

// A start of the station over dir killed at the settlement's first write
// (a write to CLIENT once the journal is gone); returns how it ended.
int StartKilledAtTheSettlement(const StationDir& dir) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid != 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int code = kDone;
  try {
    const fs::path journal = dir.local() / "SAVE.JNL";
    auto device = std::make_unique<PatientRecorder>(console::Keys(std::string(dataset::kDemoPassword) + "{Enter}"),
                                                    console::HeadlessBackend::Options{true, false});
    Session s(std::move(device), Paths(dir.data(), dir.local()), [] { return dataset::DefaultReferenceDate(); });
    store::FileOptions files;
    files.before_write = [journal](const std::string& path) {
      if (fs::path(path).filename() == "CLIENT.DBF" && !fs::exists(journal)) ::_exit(kKilled);
    };
    s.ws.set_file_options(files);
    StartCustomerApplication(s);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "start: %s\n", e.what());
    code = kFailed;
  }
  ::_exit(code);
}

// Killed at the last write of a new order's save, another station's order
// recorded for the customer meanwhile (as above): the next start undoes the
// save and must settle the balance again. That start is killed as it
// writes the balance; the one after it finds the customer locked by a
// third station for longer than it waits, and stops, naming the table;
// once the lock is let go, the next start settles the balance. (Its own
// suite: a start waits out the lock, which the crash sweep has no time
// for.)
class SettleAgain : public SaveCrash {};

TEST_F(SettleAgain, ABalanceLeftToSettleIsSettledByALaterStart) {
  const Save order = Saves()[0];
  const Seen before = ExpectConsistent(pristine_, ref_, "pristine");
  StationDir dir;
  KillAtItsLastWrite(dir, order);
  if (HasFatalFailure()) return;
  constexpr double kTheirs = 100.0;
  AnotherStationOrders(dir, ref_, kTheirs);
  if (HasFatalFailure()) return;
  const double unsettled = ExpectConsistent(dir, ref_, "before the start").balance;
  ASSERT_GT(std::abs(unsettled - (before.balance + kTheirs)), 0.001) << "the undone order stays in the balance";

  ASSERT_EQ(StartKilledAtTheSettlement(dir), kKilled);
  EXPECT_FALSE(fs::exists(dir.local() / "SAVE.JNL")) << "the save undone";
  EXPECT_NEAR(ExpectConsistent(dir, ref_, "killed as it settles").balance, unsettled, 0.001);

  // The third station: holds the customer's lock until told to let go (its
  // pipe closed), or for half a minute at most (longer than a start waits
  // for it).
  int locked[2], release[2];
  ASSERT_EQ(::pipe(locked), 0);
  ASSERT_EQ(::pipe(release), 0);
  std::fflush(nullptr);
  const pid_t holder = ::fork();
  if (holder == 0) {
    ::close(locked[0]);
    ::close(release[1]);
    char go = 0;
    try {
      store::Workspace other;
      if (other.Use((dir.data() / "CLIENT.DBF").string())) {
        store::WorkArea& c = other.Current();
        c.SetIndex((dir.data() / "CLIREF.NTX").string());
        if (c.Seek(Value::Str(ref_), false) && c.RLock()) go = 1;
      }
      if (::write(locked[1], &go, 1) != 1) ::_exit(1);
      pollfd told{release[0], POLLIN, 0};
      ::poll(&told, 1, 30'000);
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  ::close(locked[1]);
  ::close(release[0]);
  char go = 0;
  ASSERT_EQ(::read(locked[0], &go, 1), 1);
  ASSERT_EQ(go, 1) << "the third station holds the customer";
  std::string failure;
  try {
    Restart(dir);
  } catch (const store::StoreError& e) {
    failure = e.what();
  }
  ::close(release[1]);  // let go
  int status = 0;
  ::waitpid(holder, &status, 0);
  ::close(locked[0]);
  EXPECT_NE(failure.find("CLIENT"), std::string::npos) << "the start stops on the locked customer: " << failure;
  EXPECT_NE(failure.find("locked"), std::string::npos) << failure;
  EXPECT_NEAR(ExpectConsistent(dir, ref_, "after the start that stopped").balance, unsettled, 0.001);

  Restart(dir);
  const Seen now = ExpectConsistent(dir, ref_, "after the next start");
  EXPECT_EQ(now.email, "autre.poste@exemple.fr") << "lost update";
  EXPECT_EQ(now.headers, 0) << "the killed order undone";
  EXPECT_NEAR(now.balance, before.balance + kTheirs, 0.001) << "the balance is that of the live orders";
  EXPECT_EQ(FolderFaults(dir), "");
  // Settled: the start after it has nothing left to do.
  Restart(dir);
  EXPECT_NEAR(ExpectConsistent(dir, ref_, "once more").balance, now.balance, 0.001);
}

}  // namespace
}  // namespace veldor::scenario
