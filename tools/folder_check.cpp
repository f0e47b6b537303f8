#include "tools/folder_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/common/blanks.h"
#include "platform/store/error.h"
#include "platform/store/expr.h"
#include "platform/store/file.h"
#include "platform/store/dbf.h"
#include "platform/store/memo.h"
#include "platform/store/ntx.h"
#include "platform/store/ntx_key.h"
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

// The fields of one record buffer, seen by expressions as work area 1:
// keys and conditions are evaluated over the stored bytes, as the index
// files were built from them.
class RecordEnv : public store::ExprEnv {
 public:
  explicit RecordEnv(const store::DbfFile& dbf) : dbf_(dbf) {}
  void Point(const char* rec, int64_t recno) {
    rec_ = rec;
    recno_ = recno;
  }
  std::optional<store::FieldRef> FindField(int home_area, std::string_view alias, std::string_view name) override {
    if (!alias.empty() || home_area != 1) return std::nullopt;
    const auto& fields = dbf_.fields();
    for (size_t i = 0; i < fields.size(); ++i)
      if (Upper(fields[i].name) == Upper(name)) return store::FieldRef{1, int(i)};
    return std::nullopt;
  }
  const store::ExprFunction* FindFunction(std::string_view) override { return nullptr; }
  Value GetField(store::FieldRef ref) override {
    return store::DecodeField(dbf_.fields()[size_t(ref.field)], rec_ + dbf_.offset(ref.field));
  }
  int64_t RecNo(int) override { return recno_; }
  bool Deleted(int) override { return rec_[0] == store::kDeletedFlag; }
  std::optional<Value> GetVariable(std::string_view) override { return std::nullopt; }
  bool Exact() override { return true; }
  Date Today() override { return Date(); }

 private:
  const store::DbfFile& dbf_;
  const char* rec_ = nullptr;
  int64_t recno_ = 0;
};

// A 64-bit digest of a key; 0 is kept for "no key".
uint64_t KeyHash(std::string_view key) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (const char c : key) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 32;
  return h == 0 ? 1 : h;
}

// One index checked against its table: the key (and condition) of each
// record, kept as a digest per record while the table is read, then the
// index walked beside them.
struct IndexCheck {
  std::string path;
  store::NtxIndex ix;
  store::Expr key, cond;
  int size = 0, decimals = 0;
  std::vector<uint64_t> want;  // per record, from record 1: its key's digest, 0 when not a member
  std::string fault;           // the first fault found; checking stops there
  uint64_t keys = 0;           // entries of a sound index
};

// Opens `path` read-only and readies its check over the table of `env`: the key and
// condition compiled from the texts the file carries, the condition a
// logical one. The fault, if any, is left in the check.
void OpenIndexCheck(IndexCheck& c, const std::string& path, RecordEnv& env, const std::string& blank) {
  c.path = path;
  try {
    c.ix.Open(path, store::OpenMode::kReadOnly);
    const store::NtxHeader& h = c.ix.header();
    c.key = store::Expr::Compile(h.key_expr, env, 1);
    env.Point(blank.data(), 0);
    const Value sample = c.key.Eval(env);
    const store::NtxKeySpec spec = store::KeySpecOf(sample);
    c.size = h.key_size;
    c.decimals = h.decimals;
    // A numeric key's width comes from its field or from the header; a
    // text's or a date's from the value itself.
    if (!sample.is_num() && spec.size != h.key_size)
      c.fault = "its key " + std::string(Trim(h.key_expr)) + " is " + std::to_string(spec.size) +
                " characters wide, the header says " + std::to_string(h.key_size);
    if (!std::string(Trim(h.for_expr)).empty()) {
      c.cond = store::Expr::Compile(h.for_expr, env, 1);
      if (!c.cond.Eval(env).is_bool())
        c.fault = "its condition " + std::string(Trim(h.for_expr)) + " is not a logical expression";
    }
  } catch (const store::StoreError& e) {
    c.fault = e.what();
  } catch (const store::ExprError& e) {
    c.fault = e.what();
  }
}

// The digest of record `recno`'s entry in the index (0: not a member).
void AddRecord(IndexCheck& c, RecordEnv& env, int64_t recno) {
  if (!c.fault.empty()) return;
  try {
    if (!c.cond.empty() && !c.cond.EvalBool(env)) {
      c.want[size_t(recno - 1)] = 0;
      return;
    }
    c.want[size_t(recno - 1)] = KeyHash(store::EncodeKey(c.key.Eval(env), c.size, c.decimals));
  } catch (const store::ExprError& e) {
    c.fault = e.what();
  }
}

// Walks the index beside the digests. A plain index holds each member
// record once, under its key; a unique one each distinct key of the
// members once, under a record that has it. Records in `pending` (held by
// a station) are not held against the index.
void WalkIndex(IndexCheck& c, const std::set<int64_t>& pending) {
  if (!c.fault.empty()) return;
  const int64_t count = int64_t(c.want.size());
  const bool unique = c.ix.unique();
  std::vector<uint64_t> found;  // unique: the digests of its entries
  try {
    c.keys = c.ix.CheckEach([&](std::string_view key, uint32_t recno) {
      if (!c.fault.empty()) return;
      if (recno < 1 || int64_t(recno) > count) {
        c.fault = "an entry names record " + std::to_string(recno) + ", past the table's " + std::to_string(count);
        return;
      }
      uint64_t& w = c.want[recno - 1];
      const uint64_t h = KeyHash(key);
      if (w != h) {
        if (!pending.count(recno))
          c.fault = "record " + std::to_string(recno) + " is indexed under a key it does not have";
        return;
      }
      if (unique)
        found.push_back(h);
      else
        w = 0;  // seen: a second entry of the record is wrong
    });
  } catch (const store::StoreError& e) {
    c.fault = e.what();
  }
  if (!c.fault.empty()) return;
  if (unique) {
    std::sort(found.begin(), found.end());
    for (int64_t r = 1; r <= count; ++r) {
      const uint64_t w = c.want[size_t(r - 1)];
      if (w != 0 && !pending.count(r) && !std::binary_search(found.begin(), found.end(), w)) {
        c.fault = "record " + std::to_string(r) + " has a key the index lacks (" + std::to_string(c.keys) +
                  " keys, each distinct key once expected)";
        return;
      }
    }
    return;
  }
  int64_t missing = 0, first = 0;
  for (int64_t r = 1; r <= count; ++r)
    if (c.want[size_t(r - 1)] != 0 && !pending.count(r) && ++missing == 1) first = r;
  if (missing > 0)
    c.fault = "record " + std::to_string(first) + " is missing under its key (" + std::to_string(c.keys) + " keys, " +
              std::to_string(c.keys + uint64_t(missing)) + " expected)";
}

// Records a table is read in at a time.
constexpr size_t kReadBlock = 8u << 20;

// What one pass over the tables gathers for the checks across tables.
struct Gathered {
  struct Customer {
    std::array<char, 10> ref;  // CLIREF as stored
    uint32_t recno;
    int64_t balance, orders;  // in cents
    bool pending;             // it or one of its orders in progress on a station
  };
  std::vector<Customer> customers;  // the live ones, sorted by ref once CLIENT is read
  struct Mirror {
    uint64_t what;  // digest of code, customer, type and date
    uint32_t recno;
    std::array<char, 10> code;
    bool pending;  // in progress on a station: looked up, never at fault
    bool operator<(const Mirror& o) const { return what < o.what; }
  };
  std::vector<Mirror> litiges;    // the live contacts and disputes
  std::vector<Mirror> events;     // the live events of contacts and disputes
  std::vector<int64_t> in_clear;  // customer records without CLISCRAMBL
};

// Text of at most ten characters as a fixed array, blank-padded.
std::array<char, 10> Ten(std::string_view s) {
  std::array<char, 10> a;
  a.fill(' ');
  std::copy_n(s.begin(), std::min(s.size(), a.size()), a.begin());
  return a;
}
std::string Text(const std::array<char, 10>& a) { return std::string(Trim(std::string_view(a.data(), a.size()))); }

// An amount of two decimals in cents.
int64_t Cents(const records::Decimal& d) { return std::llround(d.Round(2).ToDouble(2) * 100); }

std::string FieldText(const store::DbfFile& t, const char* rec, int i) {
  return std::string(Trim(std::string_view(rec + t.offset(i), size_t(t.fields()[size_t(i)].len))));
}

int FieldIndex(const store::DbfFile& t, std::string_view name) {
  for (size_t i = 0; i < t.fields().size(); ++i)
    if (t.fields()[i].name == name) return int(i);
  return -1;
}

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

  // The table's header against the catalogue: the version byte says
  // whether memo fields are there, and each field has the catalogue's
  // type. False when the records cannot be read as the catalogue's.
  bool Structure(const toolkit::TableDef& t, const store::DbfFile& dbf, const std::string& path) {
    bool memo = false;
    for (const store::FieldDef& f : dbf.fields()) memo |= f.type == 'M';
    char version[8];
    std::snprintf(version, sizeof version, "0x%02X", dbf.version());
    if (memo && dbf.version() != store::kVersionMemo)
      Fault(path, std::string("the version byte ") + version + " says the table has no memo, yet it has memo fields");
    if (!memo && dbf.version() == store::kVersionMemo)
      Fault(path, std::string("the version byte ") + version + " says the table has memos, yet it has no memo field");
    bool sound = true;
    for (const toolkit::FieldDef& want : t.fields) {
      const int i = FieldIndex(dbf, want.name);
      if (i < 0) {
        Fault(path, "field " + std::string(want.name) + " is missing");
        sound = false;
      } else if (dbf.fields()[size_t(i)].type != want.type) {
        Fault(path, "field " + std::string(want.name) + " is of type " + std::string(1, dbf.fields()[size_t(i)].type) +
                        ", not " + std::string(1, want.type));
        sound = false;
      }
    }
    return sound;
  }

  // The index file's header against the catalogue: its key (a supplied
  // index keeps head office's own), no unique flag, no condition.
  std::string Header(const toolkit::IndexDef& ix, const store::NtxIndex& index) {
    const store::NtxHeader& h = index.header();
    if (ix.origin == toolkit::IndexOrigin::kRebuildable && !toolkit::KeyMatches(current_, ix, h.key_expr, h.descending))
      return "keyed on " + std::string(Trim(h.key_expr)) + (h.descending ? " (descending)" : "") + ", not on " +
             std::string(ix.key) + (ix.descending ? " (descending)" : "");
    if (h.unique) return "its header says unique, the catalogue's index is not";
    if (!std::string(Trim(h.for_expr)).empty())
      return "its header holds the condition " + std::string(Trim(h.for_expr)) + ", the catalogue's index has none";
    return {};
  }

  void Table(const toolkit::TableDef& t) {
    current_ = t;
    const fs::path path = FindFile(dir_, std::string(t.file) + ".DBF");
    const std::string name = Upper(t.file);
    const std::string where = path.string();
    try {
      if (!fs::exists(path)) return Fault(where, "the table is missing");
      store::DbfFile dbf;
      dbf.Open(where, store::OpenMode::kReadOnly);
      if (!Structure(t, dbf, where)) return;
      std::optional<store::MemoFile> memo;
      std::vector<int> memos;
      for (size_t i = 0; i < dbf.fields().size(); ++i)
        if (dbf.fields()[i].type == 'M') memos.push_back(int(i));
      if (!memos.empty()) {
        const std::string memo_path = store::MemoPathFor(where);
        if (!fs::exists(memo_path)) return Fault(memo_path, "the memo file of the table is missing");
        memo.emplace();
        memo->Open(memo_path, store::OpenMode::kReadOnly);
      }
      RecordEnv env(dbf);
      const std::string blank(size_t(dbf.record_length()), ' ');
      std::vector<std::unique_ptr<IndexCheck>> checks;
      for (const toolkit::IndexDef& ix : t.indexes) {
        const fs::path ipath = FindFile(dir_, std::string(ix.tag) + ".NTX");
        if (!fs::exists(ipath)) {
          Fault(ipath.string(), "the index file is missing");
          continue;
        }
        auto c = std::make_unique<IndexCheck>();
        OpenIndexCheck(*c, ipath.string(), env, blank);
        if (c->fault.empty() && c->ix.is_open()) c->fault = Header(ix, c->ix);
        checks.push_back(std::move(c));
      }
      const int64_t total = dbf.ReadCount();
      const std::set<int64_t> pending = Pending(dbf, total, where);
      for (auto& c : checks)
        if (c->fault.empty()) c->want.assign(size_t(total), 0);

      const size_t len = size_t(dbf.record_length());
      const int64_t per = std::max<int64_t>(1, int64_t(kReadBlock / len));
      std::vector<char> buf(size_t(per) * len);
      int64_t bad_flags = 0;
      std::vector<uint32_t> blocks;  // where the records' memos start
      for (int64_t r = 1; r <= total; r += per) {
        const int64_t n = std::min(per, total - r + 1);
        if (dbf.ReadRecords(r, n, buf.data()) != n) throw store::StoreError(where, "damaged table: records missing");
        for (int64_t i = 0; i < n; ++i) {
          const char* rec = buf.data() + size_t(i) * len;
          const int64_t recno = r + i;
          if (rec[0] != store::kLiveFlag && rec[0] != store::kDeletedFlag && ++bad_flags <= 3) {
            char text[96];
            std::snprintf(text, sizeof text, "record %lld has the deletion flag 0x%02X, neither blank nor '*'",
                          static_cast<long long>(recno), static_cast<unsigned char>(rec[0]));
            Fault(where, text);
          }
          for (int m : memos)
            if (const uint32_t block = store::MemoBlockOf(rec + dbf.offset(m), dbf.fields()[size_t(m)].len))
              blocks.push_back(block);
          env.Point(rec, recno);
          for (auto& c : checks) AddRecord(*c, env, recno);
          Gather(name, dbf, rec, recno, pending.count(recno) != 0);
        }
        progress_.Show(std::string(t.file), r + n - 1, total);
      }
      if (memo) memo->CheckBlocks(std::move(blocks));  // a damaged memo throws, naming the memo file
      if (bad_flags > 3)
        Fault(where, std::to_string(bad_flags) + " records in all have a deletion flag neither blank nor '*'");
      out_ << where << ": ok, " << total << " records\n";
      read_.insert(name);
      if (name == "CLIENT")
        std::stable_sort(g_.customers.begin(), g_.customers.end(),
                         [](const Gathered::Customer& x, const Gathered::Customer& y) { return x.ref < y.ref; });
      for (auto& c : checks) {
        WalkIndex(*c, pending);
        c->want = {};
        if (c->fault.empty())
          out_ << c->path << ": ok, " << c->keys << " keys\n";
        else
          Fault(c->path, c->fault.rfind(c->path + ": ", 0) == 0 ? c->fault.substr(c->path.size() + 2) : c->fault);
      }
    } catch (const store::StoreError& e) {
      Fault(e);
    } catch (const store::ExprError& e) {
      Fault(where, e.what());
    }
  }

  // The records a station holds under its lock now: in progress, reported
  // each in one line and held against nothing.
  std::set<int64_t> Pending(const store::DbfFile& dbf, int64_t count, const std::string& where) {
    const std::vector<int64_t> locked = dbf.LockedRecords(count);
    if (locked.size() > 10)  // the whole table locked: a save under way
      out_ << where << ": " << locked.size() << " records in progress on a station, from record " << locked[0] << "\n";
    else
      for (const int64_t r : locked) out_ << where << ": record " << r << " in progress on a station\n";
    return std::set<int64_t>(locked.begin(), locked.end());
  }

  void Gather(const std::string& file, const store::DbfFile& t, const char* rec, int64_t recno, bool pending) {
    const bool live = rec[0] != store::kDeletedFlag;
    auto text = [&](std::string_view field) { return FieldText(t, rec, FieldIndex(t, field)); };
    auto number = [&](std::string_view field) {
      const int i = FieldIndex(t, field);
      const store::FieldDef& f = t.fields()[size_t(i)];
      return records::Decimal::FromStored(store::ParseNumber(std::string_view(rec + t.offset(i), size_t(f.len))),
                                          f.dec);
    };
    auto mirror = [](std::string_view code, std::string_view client, std::string_view type, std::string_view day) {
      return KeyHash(std::string(code) + '\0' + std::string(client) + '\0' + std::string(type) + '\0' +
                     std::string(day));
    };
    // A record in progress is held against nothing, but what it stands
    // for is still there for the records that point to it.
    if (file == "COM" && live) {
      const int64_t amount = Cents(records::AmountToInvoice(number("MONTANT"), number("REM_SUP")));
      const std::array<char, 10> ref = Ten(text("REFCLI"));
      auto it = std::lower_bound(g_.customers.begin(), g_.customers.end(), ref,
                                 [](const Gathered::Customer& c, const std::array<char, 10>& r) { return c.ref < r; });
      // Every customer of that code counts the order, as a lookup by code would.
      for (; it != g_.customers.end() && it->ref == ref; ++it) {
        it->orders += amount;
        it->pending |= pending;
      }
    } else if (file == "EVENT" && live) {
      const std::string type = text("TYPE");
      if (type == "FACTURE" || type == "AVOIR" || type == "COMMANDE") return;
      const std::string code = text("BONREF");
      g_.events.push_back({mirror(code, text("REFCLI"), type, text("D_CRE")), uint32_t(recno), Ten(code), pending});
    } else if (file == "LITIGE" && live) {
      const std::string code = text("CODE");
      g_.litiges.push_back(
          {mirror(code, text("CLIENT"), text("TYPE"), text("D_ECR")), uint32_t(recno), Ten(code), pending});
    } else if (file == "CLIENT") {
      if (live) g_.customers.push_back({Ten(text("CLIREF")), uint32_t(recno), Cents(number("CLISOLDE")), 0, pending});
      // Deleted records too: one left in clear and then deleted is still a
      // customer in clear on the share. A blank record holds nothing.
      const int flag = FieldIndex(t, "CLISCRAMBL");
      const char c = rec[t.offset(flag)];
      const bool blank =
          std::string_view(rec + 1, size_t(t.record_length() - 1)).find_first_not_of(' ') == std::string_view::npos;
      if (c != 'T' && c != 't' && c != 'Y' && c != 'y' && !blank && !pending) g_.in_clear.push_back(recno);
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
    if (read_.count("LITIGE") && read_.count("EVENT")) {
      Mirrors(litige, FindFile(dir_, "EVENT.DBF").string());
    }
  }

  void Balances(const std::string& client) {
    int64_t balances = 0;
    std::vector<const Gathered::Customer*> wrong;
    for (const Gathered::Customer& c : g_.customers) {
      if (c.balance == c.orders || c.pending)
        ++balances;
      else
        wrong.push_back(&c);
    }
    std::sort(wrong.begin(), wrong.end(), [](auto* x, auto* y) { return x->recno < y->recno; });
    for (const Gathered::Customer* c : wrong) {
      char text[160];
      std::snprintf(text, sizeof text, "record %lu (%s): balance %.2f, its live orders %.2f",
                    static_cast<unsigned long>(c->recno), Text(c->ref).c_str(), double(c->balance) / 100,
                    double(c->orders) / 100);
      Fault(client, text);
    }
    out_ << client << ": " << balances << " balances equal to their live orders\n";
  }

  // Each live contact or dispute is mirrored by a live event of its code,
  // customer, type and date, and each live event of a contact or dispute
  // (any type but the documents') by such a record.
  void Mirrors(const std::string& litige, const std::string& event) {
    std::sort(g_.litiges.begin(), g_.litiges.end());
    std::sort(g_.events.begin(), g_.events.end());
    auto in = [](const std::vector<Gathered::Mirror>& v, uint64_t what) {
      return std::binary_search(v.begin(), v.end(), Gathered::Mirror{what, 0, {}, false});
    };
    auto by_recno = [](std::vector<const Gathered::Mirror*>& v) {
      std::sort(v.begin(), v.end(), [](auto* x, auto* y) { return x->recno < y->recno; });
    };
    std::vector<const Gathered::Mirror*> lone;
    for (const Gathered::Mirror& r : g_.litiges)
      if (!r.pending && !in(g_.events, r.what)) lone.push_back(&r);
    by_recno(lone);
    for (const Gathered::Mirror* r : lone)
      Fault(litige, "record " + std::to_string(r->recno) + " (" + Text(r->code) +
                        ") has no event of its customer, type and date");
    out_ << litige << ": " << g_.litiges.size() - lone.size() << " records mirrored by their event\n";
    lone.clear();
    for (const Gathered::Mirror& e : g_.events)
      if (!e.pending && !in(g_.litiges, e.what)) lone.push_back(&e);
    by_recno(lone);
    for (const Gathered::Mirror* e : lone)
      Fault(event, "record " + std::to_string(e->recno) + " (" + Text(e->code) +
                       ") has no live contact or dispute of its customer, type and date");
    out_ << event << ": " << g_.events.size() - lone.size() << " contact and dispute events mirrored by their record\n";
  }

  fs::path dir_;
  std::ostream& out_;
  Progress progress_;
  Gathered g_;
  toolkit::TableDef current_{};
  std::set<std::string> read_;  // the tables read whole
  int faults_ = 0;
};

// How often a copy spoilt by a save across tables is taken again.
constexpr int kAttempts = 3;

// Copies `from` to `to` byte for byte, and puts it on the disk.
void CopyBytes(const fs::path& from, const fs::path& to, const store::FileOptions& files) {
  store::File in;
  if (!in.Open(from.string(), store::OpenMode::kReadOnly)) throw store::StoreError(from.string(), "cannot be read");
  store::File out;
  out.Create(to.string(), files);
  std::vector<char> buf(1 << 20);
  for (uint64_t at = 0;;) {
    const size_t got = in.ReadAt(at, buf.data(), buf.size());
    if (got == 0) break;
    out.WriteAt(at, buf.data(), got);
    at += got;
  }
}

// Puts a renamed or created folder entry on the disk.
void SyncFolder(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Puts every file of `dir` on the disk: done once the copy has verified,
// so that the disk writes the copy while the verify reads it.
void SyncFiles(const fs::path& dir) {
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    store::File f;
    if (f.Open(e.path().string(), store::OpenMode::kReadOnly)) f.Sync();
  }
  SyncFolder(dir);
}

// In the copy at `copy`, marks deleted each record of `records` that is
// blank (a record a station has appended and is filling: it becomes a
// record of nothing, as the station's own undo would make it) and gives it
// its keys in the copied indexes `indexes`, as every deleted record has.
// Records that hold data are left as the station last saved them.
void SetAsideBlanks(const fs::path& copy, const std::vector<int64_t>& records, const std::vector<fs::path>& indexes,
                    const store::FileOptions& files) {
  store::DbfFile dbf;
  dbf.Open(copy.string(), store::OpenMode::kExclusive, files);
  std::vector<int64_t> blanks;
  std::string rec;
  const int64_t count = dbf.ReadCount();
  for (const int64_t r : records) {
    if (r > count) continue;
    dbf.ReadRecord(r, rec);
    if (rec.find_first_not_of(' ', 1) != std::string::npos) continue;
    rec[0] = store::kDeletedFlag;
    dbf.WriteRecord(r, rec.data());
    blanks.push_back(r);
  }
  if (blanks.empty()) return;
  RecordEnv env(dbf);
  for (const fs::path& p : indexes) {
    store::NtxIndex ix;
    ix.Open(p.string(), store::OpenMode::kExclusive, files);
    const store::Expr key = store::Expr::Compile(ix.header().key_expr, env, 1);
    const std::string cond_text(Trim(ix.header().for_expr));
    const store::Expr cond = cond_text.empty() ? store::Expr() : store::Expr::Compile(cond_text, env, 1);
    for (const int64_t r : blanks) {
      dbf.ReadRecord(r, rec);
      env.Point(rec.data(), r);
      if (!cond.empty() && !cond.EvalBool(env)) continue;
      const std::string k = store::EncodeKey(key.Eval(env), ix.key_size(), ix.header().decimals);
      if (!ix.SeekEntry(k, uint32_t(r))) ix.Insert(k, uint32_t(r));
    }
    ix.Close();
  }
}

// One pass: every table with its memo and indexes, read as it stands: no
// lock is taken, so no station waits and none is refused. A record a
// station holds under its lock meanwhile is in progress (SetAsideBlanks);
// a save that falls between two files is left for the verify of the copy
// to find.
bool CopyTables(const fs::path& dir, const fs::path& dest, std::ostream& out, Progress& progress,
                const store::FileOptions& files) {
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
    store::DbfFile src;
    src.Open(path.string(), store::OpenMode::kReadOnly);
    std::vector<int64_t> pending = src.LockedRecords(src.ReadCount());
    std::vector<fs::path> copied = {path};
    if (t.has_memo()) copied.push_back(store::MemoPathFor(path.string()));
    std::vector<fs::path> indexes;
    for (const toolkit::IndexDef& ix : t.indexes)
      if (const fs::path p = FindFile(dir, std::string(ix.tag) + ".NTX"); fs::exists(p)) {
        copied.push_back(p);
        indexes.push_back(dest / p.filename());
      }
    for (const fs::path& f : copied) CopyBytes(f, dest / f.filename(), files);
    store::CutToCount((dest / path.filename()).string(), files);
    for (const int64_t r : src.LockedRecords(src.ReadCount())) pending.push_back(r);
    std::sort(pending.begin(), pending.end());
    pending.erase(std::unique(pending.begin(), pending.end()), pending.end());
    if (!pending.empty()) SetAsideBlanks(dest / path.filename(), pending, indexes, files);
    progress.Show("backup", done, int64_t(tables.size()));
  }
  return true;
}

// The names of the files a backup writes, upper case: each table of the
// catalogue with its memo and index files.
std::set<std::string> BackupNames() {
  std::set<std::string> names;
  for (const toolkit::TableDef& t : toolkit::Tables()) {
    if (t.work_file) continue;
    names.insert(Upper(t.file) + ".DBF");
    names.insert(Upper(t.file) + ".DBT");
    for (const toolkit::IndexDef& ix : t.indexes) names.insert(Upper(ix.tag) + ".NTX");
  }
  return names;
}

// A folder beside `dest` named after it.
fs::path Beside(const fs::path& dest, const char* suffix) {
  return dest.parent_path() / (dest.filename().string() + suffix);
}

// A step of the backup that changes a folder: announced to the tests'
// write hook first, as each write of a copied file is.
void Announce(const store::FileOptions& files, const fs::path& path) {
  if (files.before_write) files.before_write(path.string());
}

// One line naming the folder that cannot be made.
[[noreturn]] void CannotMake(const fs::path& folder, const std::error_code& ec) {
  throw store::StoreError(folder.string(), "the folder cannot be made: " + ec.message());
}

}  // namespace

bool VerifyFolder(const std::string& dir, std::ostream& out, bool progress) {
  return Verifier(dir, out, progress).Run();
}

std::string CheckIndex(const std::string& table, const std::string& index, uint64_t& keys) {
  keys = 0;
  store::DbfFile dbf;
  dbf.Open(table, store::OpenMode::kReadOnly);
  RecordEnv env(dbf);
  const std::string blank(size_t(dbf.record_length()), ' ');
  IndexCheck c;
  OpenIndexCheck(c, index, env, blank);
  if (!c.fault.empty()) return c.fault;
  const int64_t total = dbf.ReadCount();
  const std::vector<int64_t> locked = dbf.LockedRecords(total);
  const std::set<int64_t> pending(locked.begin(), locked.end());
  c.want.assign(size_t(total), 0);
  const size_t len = size_t(dbf.record_length());
  const int64_t per = std::max<int64_t>(1, int64_t(kReadBlock / len));
  std::vector<char> buf(size_t(per) * len);
  for (int64_t r = 1; r <= total; r += per) {
    const int64_t n = std::min(per, total - r + 1);
    if (dbf.ReadRecords(r, n, buf.data()) != n) throw store::StoreError(table, "damaged table: records missing");
    for (int64_t i = 0; i < n; ++i) {
      env.Point(buf.data() + size_t(i) * len, r + i);
      AddRecord(c, env, r + i);
    }
  }
  WalkIndex(c, pending);
  keys = c.keys;
  return c.fault;
}

bool BackupFolder(const std::string& dir, const std::string& dest_text, std::ostream& out, bool progress,
                  const store::FileOptions& files) {
  fs::path dest = fs::path(dest_text).lexically_normal();
  if (dest.filename().empty()) dest = dest.parent_path();
  std::error_code ec;
  if (fs::exists(dir, ec) && fs::exists(dest, ec) && fs::equivalent(dir, dest, ec))
    throw store::StoreError(dest.string(), "is the folder being copied");
  const fs::path fresh = Beside(dest, ".new"), previous = Beside(dest, ".previous");

  // A backup killed between its two renames left the previous copy under
  // its "previous" name: it goes back in place before anything else. Killed
  // after them, the previous copy is only left to remove.
  if (fs::exists(previous, ec)) {
    if (!fs::exists(dest, ec)) {
      Announce(files, dest);
      fs::rename(previous, dest);
    } else {
      Announce(files, previous);
      fs::remove_all(previous);
    }
  }
  // The destination is replaced whole: it must hold nothing but a backup.
  if (fs::is_directory(dest, ec)) {
    const std::set<std::string> names = BackupNames();
    for (const fs::directory_entry& e : fs::directory_iterator(dest))
      if (!e.is_regular_file() || !names.count(Upper(e.path().filename().string())))
        throw store::StoreError(e.path().string(),
                                "is not a file of a backup: the destination is replaced whole, "
                                "give a folder that holds only a backup");
  } else if (fs::exists(dest, ec)) {
    CannotMake(dest, std::make_error_code(std::errc::not_a_directory));
  }
  // The copy is made beside the destination, in a folder of its own: a
  // copy left there by a killed backup is never trusted.
  if (fs::exists(fresh, ec)) {
    Announce(files, fresh);
    fs::remove_all(fresh);
  }
  if (!dest.parent_path().empty() && (fs::create_directories(dest.parent_path(), ec), ec)) CannotMake(dest, ec);
  if (fs::create_directory(fresh, ec), ec) CannotMake(fresh, ec);

  bool verified = false;
  std::ostringstream report;
  for (int attempt = 1; attempt <= kAttempts && !verified; ++attempt) {
    {
      Progress p(progress);
      if (!CopyTables(dir, fresh, out, p, files)) {
        fs::remove_all(fresh, ec);
        return false;
      }
    }
    report.str("");
    verified = VerifyFolder(fresh.string(), report, progress);
  }
  if (!verified) {
    out << report.str() << "backup: the copy of " << dir << " does not verify; " << dest.string()
        << " is left as it was\n";
    fs::remove_all(fresh, ec);
    return false;
  }
  SyncFiles(fresh);
  // In place by renames: the previous copy keeps a name that says so until
  // the new one stands in its place, and goes only then.
  if (fs::exists(dest, ec)) {
    Announce(files, previous);
    fs::rename(dest, previous);
  }
  Announce(files, dest);
  fs::rename(fresh, dest);
  SyncFolder(dest.parent_path().empty() ? fs::path(".") : dest.parent_path());
  if (fs::exists(previous, ec)) {
    Announce(files, previous);
    fs::remove_all(previous);
  }
  out << report.str() << "backup: " << dest.string() << " copied and verified\n";
  return true;
}

}  // namespace veldor::tools
