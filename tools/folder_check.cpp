#include "tools/folder_check.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/common/blanks.h"
#include "platform/store/error.h"
#include "platform/store/expr.h"
#include "platform/store/file.h"
#include "platform/store/memo.h"
#include "platform/store/workspace.h"
#include "records/money.h"
#include "records/records.h"
#include "toolkit/catalogue.h"

namespace veldor::tools {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A file of `dir` named `name` whatever the case of its letters; the upper
// case name when there is none.
fs::path FindFile(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  if (fs::exists(dir / name, ec)) return dir / name;
  std::string lower = name;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string n = it->path().filename().string();
    for (char& c : n) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (n == lower) return it->path();
  }
  return dir / name;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Progress on a terminal, once the work has taken more than a second, at
// most five times a second, on one line rubbed out at the end.
class Progress {
 public:
  explicit Progress(bool on) : on_(on && ::isatty(STDERR_FILENO) == 1) {}
  ~Progress() { Done(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  void Show(const std::string& what, int64_t done, int64_t total) {
    if (!on_) return;
    const auto now = Clock::now();
    if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    std::fprintf(stderr, "\r%-60.60s", (what + " " + std::to_string(done) + "/" + std::to_string(total)).c_str());
    std::fflush(stderr);
    shown_ = true;
  }
  void Done() {
    if (!shown_) return;
    std::fprintf(stderr, "\r%60s\r", "");
    std::fflush(stderr);
    shown_ = false;
  }

 private:
  bool on_;
  bool shown_ = false;
  Clock::time_point start_ = Clock::now(), last_ = {};
};

// What one pass over the tables gathers for the checks across tables.
struct Gathered {
  std::map<std::string, records::Decimal> orders;  // REFCLI -> amounts to invoice of its live orders
  struct Event {
    std::string refcli, type;
    Date day;
  };
  std::multimap<std::string, Event> events;  // by BONREF, trimmed
  struct Record {
    int64_t recno;
    std::string code, client, type;
    Date written;
  };
  std::vector<Record> litiges;  // the live contacts and disputes
  struct Customer {
    int64_t recno;
    std::string ref;
    records::Decimal balance;
    bool live;
  };
  std::vector<Customer> customers;
  std::vector<int64_t> in_clear;  // customer records without CLISCRAMBL
};

std::string Trimmed(const Value& v) { return std::string(Trim(v.is_str() ? v.str() : std::string())); }

class Verifier {
 public:
  Verifier(const fs::path& dir, std::ostream& out, bool progress) : dir_(dir), out_(out), progress_(progress) {}

  bool Run() {
    for (const toolkit::TableDef& t : toolkit::Tables())
      if (!t.work_file) Table(t);
    CrossChecks();
    progress_.Done();
    out_ << (faults_ == 0 ? "verify: no fault\n" : "verify: " + std::to_string(faults_) + " fault(s)\n");
    return faults_ == 0;
  }

 private:
  void Fault(const std::string& where, const std::string& what) {
    ++faults_;
    out_ << where << ": FAULT " << what << "\n";
  }
  // A store error under the file it names (the memo file rather than its
  // table, say).
  void Fault(const store::StoreError& e) {
    const std::string what = e.what();
    const std::string prefix = e.file() + ": ";
    Fault(e.file(), what.rfind(prefix, 0) == 0 ? what.substr(prefix.size()) : what);
  }

  void Table(const toolkit::TableDef& t) {
    const fs::path path = FindFile(dir_, std::string(t.file) + ".DBF");
    const std::string name(t.file);
    store::Workspace ws;
    try {
      if (!fs::exists(path)) return Fault(path.string(), "the table is missing");
      if (!ws.Use(path.string(), "", false)) return Fault(path.string(), "held exclusively by a station");
      store::WorkArea& a = ws.Current();
      std::vector<int> memos;
      for (int i = 0; i < a.FieldCount(); ++i)
        if (a.Fields()[size_t(i)].type == 'M') memos.push_back(i);
      const int64_t total = a.LastRec();
      int64_t seen = 0;
      a.Eval([&] {
        for (int m : memos) a.FieldGet(m);  // a damaged memo throws, naming the memo file
        Gather(t, a);
        progress_.Show(name, ++seen, total);
      });
      out_ << path.string() << ": ok, " << total << " records\n";
      read_.insert(Upper(t.file));
      for (const toolkit::IndexDef& ix : t.indexes) Index(t, a, ix);
    } catch (const store::StoreError& e) {
      Fault(e);
    } catch (const store::ExprError& e) {
      Fault(path.string(), e.what());
    }
  }

  void Index(const toolkit::TableDef& t, store::WorkArea& a, const toolkit::IndexDef& ix) {
    const fs::path path = FindFile(dir_, std::string(ix.tag) + ".NTX");
    try {
      if (!fs::exists(path)) return Fault(path.string(), "the index file is missing");
      a.ClearIndexes();
      a.SetIndex(path.string());
      // A supplied index is exact on head office's own key.
      if (ix.origin == toolkit::IndexOrigin::kRebuildable &&
          !toolkit::KeyMatches(t, ix, a.IndexKey(1), a.IndexDescending(1)))
        return Fault(path.string(), "keyed on " + std::string(Trim(a.IndexKey(1))) +
                                        (a.IndexDescending(1) ? " (descending)" : "") + ", not on " +
                                        std::string(ix.key) + (ix.descending ? " (descending)" : ""));
      if (const std::string fault = a.VerifyOrder(1); !fault.empty()) return Fault(path.string(), fault);
      out_ << path.string() << ": ok\n";
    } catch (const store::StoreError& e) {
      Fault(e);
    } catch (const store::ExprError& e) {
      Fault(path.string(), e.what());
    }
  }

  void Gather(const toolkit::TableDef& t, store::WorkArea& a) {
    const std::string file = Upper(t.file);
    const bool live = !a.Deleted();
    if (file == "COM" && live) {
      const auto amount =
          records::AmountToInvoice(records::FieldDecimal(a, "MONTANT"), records::FieldDecimal(a, "REM_SUP"));
      g_.orders[Trimmed(a.FieldGet("REFCLI"))] += amount;
    } else if (file == "EVENT" && live) {
      g_.events.emplace(
          Trimmed(a.FieldGet("BONREF")),
          Gathered::Event{Trimmed(a.FieldGet("REFCLI")), Trimmed(a.FieldGet("TYPE")), a.FieldGet("D_CRE").date()});
    } else if (file == "LITIGE" && live) {
      g_.litiges.push_back({a.RecNo(), Trimmed(a.FieldGet("CODE")), Trimmed(a.FieldGet("CLIENT")),
                            Trimmed(a.FieldGet("TYPE")), a.FieldGet("D_ECR").date()});
    } else if (file == "CLIENT") {
      g_.customers.push_back({a.RecNo(), Trimmed(a.FieldGet("CLIREF")), records::FieldDecimal(a, "CLISOLDE"), live});
      // Deleted records too: one left in clear and then deleted is still a
      // customer in clear on the share.
      if (!a.FieldGet("CLISCRAMBL").logical()) g_.in_clear.push_back(a.RecNo());
    }
  }

  void CrossChecks() {
    const std::string client = FindFile(dir_, "CLIENT.DBF").string();
    const std::string litige = FindFile(dir_, "LITIGE.DBF").string();
    // A table that could not be read whole gives no check across tables.
    if (read_.count("CLIENT") && read_.count("COM")) Balances(client);
    if (read_.count("CLIENT")) {
      for (int64_t recno : g_.in_clear) Fault(client, "record " + std::to_string(recno) + " is in clear");
      if (g_.in_clear.empty()) out_ << client << ": every customer scrambled\n";
    }
    if (read_.count("LITIGE") && read_.count("EVENT")) Mirrors(litige);
  }

  void Balances(const std::string& client) {
    int64_t balances = 0;
    for (const Gathered::Customer& c : g_.customers) {
      if (!c.live) continue;
      const auto it = g_.orders.find(c.ref);
      const records::Decimal expected = it == g_.orders.end() ? records::Decimal() : it->second;
      if (c.balance.Round(2) == expected.Round(2)) {
        ++balances;
        continue;
      }
      char text[160];
      std::snprintf(text, sizeof text, "record %lld (%s): balance %.2f, its live orders %.2f",
                    static_cast<long long>(c.recno), c.ref.c_str(), c.balance.ToDouble(2), expected.ToDouble(2));
      Fault(client, text);
    }
    out_ << client << ": " << balances << " balances equal to their live orders\n";
  }

  void Mirrors(const std::string& litige) {
    int64_t mirrored = 0;
    for (const Gathered::Record& r : g_.litiges) {
      const auto [first, last] = g_.events.equal_range(r.code);
      bool found = false;
      for (auto it = first; it != last && !found; ++it)
        found = it->second.refcli == r.client && it->second.type == r.type && it->second.day == r.written;
      if (found)
        ++mirrored;
      else
        Fault(litige,
              "record " + std::to_string(r.recno) + " (" + r.code + ") has no event of its customer, type and date");
    }
    out_ << litige << ": " << mirrored << " records mirrored by their event\n";
  }

  fs::path dir_;
  std::ostream& out_;
  Progress progress_;
  Gathered g_;
  std::set<std::string> read_;  // the tables read whole
  int faults_ = 0;
};

// How long a table's copy waits for its file lock, and how often a copy
// spoilt by a save across tables is taken again.
constexpr auto kLockPatience = std::chrono::seconds(30);
constexpr auto kLockPause = std::chrono::milliseconds(50);
constexpr int kAttempts = 3;

// Copies `from` to `to` byte for byte.
void CopyBytes(const fs::path& from, const fs::path& to) {
  store::File in;
  if (!in.Open(from.string(), store::OpenMode::kReadOnly)) throw store::StoreError(from.string(), "cannot be read");
  store::File out;
  out.Create(to.string());
  std::vector<char> buf(1 << 20);
  for (uint64_t at = 0;;) {
    const size_t got = in.ReadAt(at, buf.data(), buf.size());
    if (got == 0) break;
    out.WriteAt(at, buf.data(), got);
    at += got;
  }
}

// One pass: every table under its file lock, with its memo and indexes.
bool CopyTables(const fs::path& dir, const fs::path& dest, std::ostream& out, Progress& progress) {
  const auto tables = toolkit::Tables();
  int64_t done = 0;
  for (const toolkit::TableDef& t : tables) {
    ++done;
    if (t.work_file) continue;
    const fs::path path = FindFile(dir, std::string(t.file) + ".DBF");
    if (!fs::exists(path)) {
      out << path.string() << ": FAULT the table is missing\n";
      return false;
    }
    store::Workspace ws;
    if (!ws.Use(path.string(), "", false)) {
      out << path.string() << ": FAULT held exclusively by a station\n";
      return false;
    }
    store::WorkArea& a = ws.Current();
    // The file lock keeps writers out (they need a record or the header
    // lock, which it covers) while readers go on; it is held for this
    // table's copy only.
    const auto deadline = Clock::now() + kLockPatience;
    while (!a.FLock()) {
      if (Clock::now() >= deadline) {
        out << path.string() << ": FAULT the table stays locked by another station\n";
        return false;
      }
      std::this_thread::sleep_for(kLockPause);
    }
    std::vector<fs::path> files = {path};
    if (t.has_memo()) files.push_back(store::MemoPathFor(path.string()));
    for (const toolkit::IndexDef& ix : t.indexes)
      if (const fs::path p = FindFile(dir, std::string(ix.tag) + ".NTX"); fs::exists(p)) files.push_back(p);
    for (const fs::path& f : files) CopyBytes(f, dest / f.filename());
    a.Unlock();
    progress.Show("backup", done, int64_t(tables.size()));
  }
  return true;
}

}  // namespace

bool VerifyFolder(const std::string& dir, std::ostream& out, bool progress) {
  return Verifier(dir, out, progress).Run();
}

bool BackupFolder(const std::string& dir, const std::string& dest, std::ostream& out, bool progress) {
  if (fs::exists(dir) && fs::exists(dest) && fs::equivalent(dir, dest))
    throw store::StoreError(dest, "is the folder being copied");
  fs::create_directories(dest);
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    {
      Progress p(progress);
      if (!CopyTables(dir, dest, out, p)) return false;
    }
    std::ostringstream report;
    if (VerifyFolder(dest, report, progress)) {
      out << report.str() << "backup: " << dest << " copied and verified\n";
      return true;
    }
    if (attempt == kAttempts) {
      out << report.str() << "backup: the copy in " << dest << " does not verify\n";
      return false;
    }
  }
  return false;
}

}  // namespace veldor::tools
