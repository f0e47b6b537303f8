// veldor-db: looks inside dBASE tables and changes them from scripts, sharing
// them safely with running stations (shared opens, record and header locks).
//
//   veldor-db info   TABLE.dbf
//   veldor-db dump   TABLE.dbf [--deleted]
//   veldor-db copy   SRC.dbf DST.dbf [--for EXPR]     (live records only)
//   veldor-db append TABLE.dbf FIELD=VALUE...
//   veldor-db set    TABLE.dbf RECNO FIELD=VALUE...
//   veldor-db delete TABLE.dbf RECNO
//   veldor-db index  TABLE.dbf OUT.ntx EXPR [--unique] [--descending] [--for COND]
//   veldor-db keys   TABLE.dbf INDEX.ntx
//   veldor-db check  TABLE.dbf INDEX.ntx...
//   veldor-db seek   TABLE.dbf INDEX.ntx KEY [--soft]
//   veldor-db verify DIR                  (a whole data folder; exit 1 on a fault)
//   veldor-db backup DIR DEST             (a consistent copy, verified)
// append, set and delete take --index FILE.ntx (repeatable) and keep those
// indexes up to date.
//
// Command-line values and dumped text are UTF-8; tables hold code page 850.
// Every error is one line on stderr naming the file or field; exit status 1.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/common/cp850.h"
#include "platform/store/dbf.h"
#include "platform/store/error.h"
#include "platform/store/expr.h"
#include "platform/store/memo.h"
#include "platform/store/ntx_key.h"
#include "platform/store/share_probe.h"
#include "platform/store/workspace.h"
#include "tools/folder_check.h"

namespace veldor::store {
namespace {

// A mistake in the command line itself.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How long set/delete/append wait for a lock another station holds.
constexpr auto kLockPatience = std::chrono::seconds(5);
constexpr auto kLockPause = std::chrono::milliseconds(50);

// Options that take a value; any other "--name" is a flag. Verbs added later
// (index files, key listings) only need to name theirs here.
const std::set<std::string_view> kValueOptions = {"--for", "--index", "--rounds"};

struct Args {
  std::vector<std::string> positional;                       // after the verb
  std::map<std::string, std::string> options;                // "--for" -> text; flags -> ""
  std::map<std::string, std::vector<std::string>> repeated;  // every value of an option, in order
  bool Has(const std::string& o) const { return options.count(o) != 0; }
  std::vector<std::string> All(const std::string& o) const {
    auto it = repeated.find(o);
    return it == repeated.end() ? std::vector<std::string>() : it->second;
  }
  std::string Get(const std::string& o) const {
    auto it = options.find(o);
    return it == options.end() ? std::string() : it->second;
  }
};

struct Verb {
  std::string_view name;
  std::string_view usage;              // arguments after the verb
  std::string_view what;               // what it does, for --help
  size_t min_args;                     // positional arguments needed
  std::set<std::string_view> options;  // options the verb accepts
  int (*run)(const Args&);
};

// --- values --------------------------------------------------------------------

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

void AppendJsonString(std::string& out, std::string_view cp850_text) {
  out.push_back('"');
  for (size_t i = 0; i < cp850_text.size(); ++i) {
    auto b = static_cast<unsigned char>(cp850_text[i]);
    // The memo editors' soft line break 0x8D 0x0A is a line end, not a letter.
    if (b == 0x8D && i + 1 < cp850_text.size() && cp850_text[i + 1] == '\n') b = '\r';
    switch (b) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (b < 0x20 || b == 0x7F) {
          char tmp[8];
          std::snprintf(tmp, sizeof tmp, "\\u%04x", b);
          out += tmp;
        } else {
          cp850::AppendUtf8(out, cp850::ToUnicode(b));
        }
    }
  }
  out.push_back('"');
}

// The JSON form of a stored field (memo fields are handled by the caller).
void AppendJsonField(std::string& out, const FieldDef& f, const char* bytes) {
  const std::string_view raw(bytes, size_t(f.len));
  switch (f.type) {
    case 'N': {
      const bool blank = raw.find_first_not_of(' ') == std::string_view::npos;
      const bool stars = raw.find_first_not_of(" *") == std::string_view::npos;
      if (blank || stars) {
        out += "null";
      } else {
        char tmp[64];
        std::snprintf(tmp, sizeof tmp, "%.*f", f.dec, ParseNumber(raw));
        out += tmp;
      }
      return;
    }
    case 'D': {
      const Date d = Date::FromDtos(raw);
      out += '"';
      if (!d.empty()) out += d.Dtos();
      out += '"';
      return;
    }
    case 'L': {
      const char c = bytes[0];
      if (c == 'T' || c == 't' || c == 'Y' || c == 'y')
        out += "true";
      else if (c == 'F' || c == 'f' || c == 'N' || c == 'n')
        out += "false";
      else
        out += "null";
      return;
    }
    default: AppendJsonString(out, Trimmed(std::string(raw)));
  }
}

// The value of FIELD=VALUE text for field f, or UsageError naming the field.
Value ParseValue(const FieldDef& f, const std::string& text) {
  auto bad = [&](const char* what) -> Value {
    throw UsageError("field " + f.name + ": '" + text + "' is not " + what);
  };
  switch (f.type) {
    case 'C':
    case 'M': {
      for (size_t i = 0; i < text.size();) {
        const char32_t c = cp850::DecodeUtf8(text, i);
        if (c == cp850::kBadUtf8 || cp850::FromUnicode(c) < 0) return bad("text of code page 850");
      }
      std::string stored = cp850::FromUtf8(text);
      if (f.type == 'C' && stored.size() > size_t(f.len))
        throw UsageError("field " + f.name + ": '" + text + "' has " + std::to_string(stored.size()) +
                         " characters, the field holds " + std::to_string(f.len));
      return Value::Str(std::move(stored));
    }
    case 'N': {
      if (text.empty()) return Value();
      // Plain decimal notation only: strtod would also read hexadecimal,
      // exponents and infinities.
      const std::string_view body = std::string_view(text).substr(text[0] == '+' || text[0] == '-' ? 1 : 0);
      if (body.find_first_not_of("0123456789.") != std::string_view::npos ||
          std::count(body.begin(), body.end(), '.') > 1 || body.find_first_of("0123456789") == std::string_view::npos)
        return bad("a number");
      if (const size_t point = body.find('.');
          point != std::string_view::npos && body.size() - point - 1 > size_t(f.dec))
        throw UsageError("field " + f.name + ": '" + text + "' has " + std::to_string(body.size() - point - 1) +
                         " decimals, the field holds " + std::to_string(f.dec));
      return Value::Num(std::strtod(text.c_str(), nullptr), f.dec);
    }
    case 'D': {
      if (text.empty()) return Value::Dat(Date());
      const Date d = Date::FromDtos(text);
      if (text.size() != 8 || d.empty()) return bad("a date YYYYMMDD");
      return Value::Dat(d);
    }
    case 'L':
      if (text.empty()) return Value();
      if (text == "T" || text == "t" || text == "Y" || text == "y") return Value::Bool(true);
      if (text == "F" || text == "f" || text == "N" || text == "n") return Value::Bool(false);
      return bad("a logical T or F");
  }
  return bad("storable");
}

// FIELD=VALUE arguments as (field position, value), checked against a's
// fields and widths before anything is written.
std::vector<std::pair<int, Value>> ParseAssignments(WorkArea& a, std::span<const std::string> assignments) {
  std::vector<std::pair<int, Value>> out;
  std::string scratch;
  for (const std::string& arg : assignments) {
    const size_t eq = arg.find('=');
    if (eq == std::string::npos || eq == 0) throw UsageError("'" + arg + "' is not FIELD=VALUE");
    const std::string name = arg.substr(0, eq);
    const int pos = a.FieldPos(name);
    if (pos < 0) throw StoreError(a.path(), "no field " + name);
    const FieldDef& f = a.Fields()[size_t(pos)];
    Value v = ParseValue(f, arg.substr(eq + 1));
    if (f.type != 'M') {
      scratch.assign(size_t(f.len), ' ');
      EncodeField(a.path(), f, v, scratch.data());  // throws when it does not fit
    }
    out.emplace_back(pos, std::move(v));
  }
  return out;
}

bool WritesMemo(const WorkArea& a, const std::vector<std::pair<int, Value>>& values) {
  for (const auto& [pos, v] : values)
    if (a.Fields()[size_t(pos)].type == 'M') return true;
  return false;
}

void PutAll(WorkArea& a, const std::vector<std::pair<int, Value>>& values) {
  for (const auto& [pos, v] : values) a.FieldPut(pos, v);
}

int64_t ParseRecno(const std::string& text) {
  char* end = nullptr;
  const long long r = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || r < 1) throw UsageError("'" + text + "' is not a record number");
  return r;
}

// An existing file named `path` whatever the case of its letters, as the
// application finds its tables on a share that keeps the case it was
// given; `path` itself when none or several match.
std::string OnDisk(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::exists(path, ec)) return path;
  const fs::path p(path);
  const fs::path dir = p.parent_path().empty() ? fs::path(".") : p.parent_path();
  auto lower = [](std::string t) {
    for (char& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
    return t;
  };
  const std::string want = lower(p.filename().string());
  std::string found;
  int matches = 0;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (lower(it->path().filename().string()) == want) {
      found = (p.parent_path() / it->path().filename()).string();
      ++matches;
    }
  return matches == 1 ? found : path;
}

bool IsTableOrIndex(const std::string& arg) {
  if (arg.size() < 4) return false;
  std::string ext = arg.substr(arg.size() - 4);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".dbf" || ext == ".ntx";
}

// A writer of memo fields refuses a memo file whose next-free block lies at
// or below a block a record points to, as a reader does: a text appended
// there would overwrite that record's memo. Blocks past next-free that no
// record points to are the tail another writer or a killed save leaves.
void CheckMemoPointers(WorkArea& a) {
  const std::string memo_path = a.memo_path();
  if (memo_path.empty()) return;
  DbfFile t;
  t.Open(a.path(), OpenMode::kReadOnly);
  MemoFile memo;
  memo.Open(memo_path, OpenMode::kReadOnly);
  const int64_t count = t.ReadCount();
  const int64_t len = t.record_length();
  const int64_t per = std::max<int64_t>(1, (1 << 20) / len);
  std::string chunk(size_t(per * len), '\0');
  uint32_t highest = 0;
  int64_t at = 0;
  for (int64_t r = 1; r <= count; r += per) {
    const int64_t n = t.ReadRecords(r, std::min(per, count - r + 1), chunk.data());
    for (int64_t i = 0; i < n; ++i)
      for (size_t k = 0; k < t.fields().size(); ++k) {
        const FieldDef& f = t.fields()[k];
        if (f.type != 'M') continue;
        const uint32_t block = MemoBlockOf(chunk.data() + i * len + t.offset(int(k)), f.len);
        if (block > highest) highest = block, at = r + i;
      }
  }
  // Read after the records: a writer moves next-free before it writes the
  // record that points past the old one.
  const uint32_t next_free = memo.ReadNextFree();
  if (highest >= next_free)
    throw StoreError(memo_path, "damaged memo file: record " + std::to_string(at) + " points at block " +
                                    std::to_string(highest) + ", and the next free block is " +
                                    std::to_string(next_free));
}

// Opens path shared in a fresh workspace, or throws naming the file.
WorkArea& OpenShared(Workspace& ws, const std::string& path) {
  if (!ws.Use(path)) throw StoreError(path, "the table is open exclusively elsewhere");
  return ws.Current();
}

// Retries `attempt` until it succeeds or the patience runs out.
template <typename F>
bool Patiently(F attempt) {
  const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
  for (;;) {
    if (attempt()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kLockPause);
  }
}

// --- verbs ---------------------------------------------------------------------

int Info(const Args& args) {
  DbfFile t;
  t.Open(args.positional[0], OpenMode::kReadOnly);
  char line[128];
  std::string out = "table: " + args.positional[0] + "\n";
  std::snprintf(line, sizeof line, "version: 0x%02X (%s)\n", t.version(),
                t.version() == kVersionMemo ? "dBASE III with memo" : "dBASE III");
  out += line;
  std::snprintf(line, sizeof line, "last update: %04d-%02d-%02d\n", t.year(), t.month(), t.day());
  out += line;
  out += "records: " + std::to_string(t.ReadCount()) + "\n";
  out += "header length: " + std::to_string(t.header_length()) + "\n";
  out += "record length: " + std::to_string(t.record_length()) + "\n";
  out += "fields:\n";
  for (const FieldDef& f : t.fields()) {
    std::snprintf(line, sizeof line, "  %-10s %c %3d %2d\n", f.name.c_str(), f.type, f.len, f.dec);
    out += line;
  }
  std::cout << out;
  return 0;
}

int Dump(const Args& args) {
  const std::string& path = args.positional[0];
  DbfFile t;
  t.Open(path, OpenMode::kReadOnly);
  std::optional<MemoFile> memo;
  if (t.has_memo()) {
    memo.emplace();
    memo->Open(MemoPathFor(path), OpenMode::kReadOnly);
  }
  const bool with_deleted = args.Has("--deleted");
  const int64_t count = t.ReadCount();
  const int64_t len = t.record_length();
  constexpr int64_t kChunk = 1 << 20;
  const int64_t per = std::max<int64_t>(1, kChunk / len);
  std::string chunk(size_t(per * len), '\0'), out;
  for (int64_t r = 1; r <= count; r += per) {
    const int64_t n = std::min(per, count - r + 1);
    if (t.ReadRecords(r, n, chunk.data()) != n) throw StoreError(path, "damaged table: records missing");
    out.clear();
    for (int64_t i = 0; i < n; ++i) {
      const char* rec = chunk.data() + i * len;
      const bool deleted = rec[0] == kDeletedFlag;
      if (deleted && !with_deleted) continue;
      out += "{\"recno\":" + std::to_string(r + i) + ",\"deleted\":" + (deleted ? "true" : "false");
      for (size_t k = 0; k < t.fields().size(); ++k) {
        const FieldDef& f = t.fields()[k];
        out += ",\"" + f.name + "\":";
        if (f.type == 'M') {
          const uint32_t block = MemoBlockOf(rec + t.offset(int(k)), f.len);
          AppendJsonString(out, Trimmed(block && memo ? memo->Read(block) : std::string()));
        } else {
          AppendJsonField(out, f, rec + t.offset(int(k)));
        }
      }
      out += "}\n";
    }
    std::cout << out;
  }
  return 0;
}

int Copy(const Args& args) {
  Workspace ws;
  ws.set_deleted(true);  // records marked deleted stay behind
  WorkArea& a = OpenShared(ws, args.positional[0]);
  a.CopyTo(args.positional[1], cp850::FromUtf8(args.Get("--for")));
  return 0;
}

// Attaches every --index file, so that changes keep them up to date. The
// changes check every file they will write before writing any.
void AttachIndexes(WorkArea& a, const Args& args) {
  for (const std::string& path : args.All("--index")) a.SetIndex(path);
  a.SetOrder(0);
}

int Append(const Args& args) {
  Workspace ws;
  WorkArea& a = OpenShared(ws, args.positional[0]);
  AttachIndexes(a, args);
  const auto values = ParseAssignments(a, std::span(args.positional).subspan(1));
  a.CheckWritable();
  if (WritesMemo(a, values)) CheckMemoPointers(a);
  if (!Patiently([&] { return a.AppendBlank(); }))
    throw StoreError(a.path(), "cannot append: the table stays locked by another station");
  PutAll(a, values);
  a.Unlock();
  std::cout << a.RecNo() << "\n";
  return 0;
}

// Goes to record RECNO (second argument) and locks it, waiting a little.
void LockRecord(WorkArea& a, const Args& args) {
  const int64_t r = ParseRecno(args.positional[1]);
  a.Goto(r);
  if (a.Eof())
    throw StoreError(a.path(),
                     "no record " + std::to_string(r) + " (the table has " + std::to_string(a.LastRec()) + ")");
  if (!Patiently([&] { return a.RLock(); }))
    throw StoreError(a.path(), "record " + std::to_string(r) + " stays locked by another station");
}

int Set(const Args& args) {
  Workspace ws;
  WorkArea& a = OpenShared(ws, args.positional[0]);
  AttachIndexes(a, args);
  const auto values = ParseAssignments(a, std::span(args.positional).subspan(2));
  a.CheckWritable();
  if (WritesMemo(a, values)) CheckMemoPointers(a);
  LockRecord(a, args);
  PutAll(a, values);
  a.Unlock();
  return 0;
}

int Delete(const Args& args) {
  Workspace ws;
  WorkArea& a = OpenShared(ws, args.positional[0]);
  AttachIndexes(a, args);
  a.CheckWritable();
  LockRecord(a, args);
  a.Delete();
  a.Unlock();
  return 0;
}

// --- index verbs -----------------------------------------------------------------

int Index(const Args& args) {
  Workspace ws;
  WorkArea& a = OpenShared(ws, args.positional[0]);
  a.CreateIndex(args.positional[1], cp850::FromUtf8(args.positional[2]), args.Has("--unique"), args.Has("--descending"),
                cp850::FromUtf8(args.Get("--for")));
  return 0;
}

int Keys(const Args& args) {
  Workspace ws;
  WorkArea& a = OpenShared(ws, args.positional[0]);
  a.SetIndex(args.positional[1]);
  NtxIndex& ix = a.OrderAt(1).index;
  std::string out;
  for (bool ok = ix.First(); ok; ok = ix.Next()) {
    out += cp850::ToUtf8(Trimmed(ix.key())) + "\t" + std::to_string(ix.recno()) + "\n";
    if (out.size() > (1 << 20)) {
      std::cout << out;
      out.clear();
    }
  }
  std::cout << out;
  return 0;
}

// The value KEY stands for in order 1 of a: of the type of the index's keys.
Value KeyValue(WorkArea& a, Workspace& ws, const std::string& text) {
  const Value sample = a.OrderAt(1).key.Eval(ws);
  if (sample.is_num()) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0') throw UsageError("'" + text + "' is not a number");
    return Value::Num(v, a.OrderAt(1).index.header().decimals);
  }
  if (sample.is_date()) return Value::Dat(Date::FromDtos(text));
  if (sample.is_bool()) return Value::Bool(text == "T" || text == "t" || text == "Y" || text == "y");
  return Value::Str(cp850::FromUtf8(text));
}

int Seek(const Args& args) {
  Workspace ws;
  WorkArea& a = OpenShared(ws, args.positional[0]);
  a.SetIndex(args.positional[1]);
  const bool soft = args.Has("--soft");
  if (a.Seek(KeyValue(a, ws, args.positional[2]), soft))
    std::cout << a.RecNo() << "\n";
  else if (soft && !a.Eof())
    std::cout << "not found, next " << a.RecNo() << "\n";
  else
    std::cout << "not found\n";
  return 0;
}

// Checks each index against the table, as verify does.
int Check(const Args& args) {
  const std::string& table = args.positional[0];
  bool all_ok = true;
  for (size_t k = 1; k < args.positional.size(); ++k) {
    const std::string& path = args.positional[k];
    std::string fault;
    uint64_t keys = 0;
    try {
      fault = tools::CheckIndex(table, path, keys);
    } catch (const StoreError& e) {
      fault = e.what();
    }
    if (fault.empty()) {
      std::cout << path << ": ok, " << keys << " keys\n";
    } else {
      if (fault.rfind(path + ": ", 0) == 0) fault = fault.substr(path.size() + 2);
      std::cout << path << ": FAULT " << fault << "\n";
      all_ok = false;
    }
  }
  return all_ok ? 0 : 1;
}

int Verify(const Args& args) { return tools::VerifyFolder(args.positional[0], std::cout, true) ? 0 : 1; }

int Backup(const Args& args) {
  return tools::BackupFolder(args.positional[0], args.positional[1], std::cout, true) ? 0 : 1;
}

// Head office's check of a share before the stations go live: run at the
// same time on two stations, over the folder as each reaches it.
int ShareCheck(const Args& args) {
  const std::string& dir = args.positional[0];
  ShareProbeOptions options;
  if (args.Has("--rounds")) {
    const std::string& text = args.options.at("--rounds");
    char* end = nullptr;
    const long rounds = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || rounds < 1 || rounds > 100000)
      throw UsageError("--rounds takes a number of turns from 1 to 100000");
    options.rounds = int(rounds);
  }
  std::cerr << "share-check: " << dir << " (" << FileSystemKind(dir) << "): waiting for the second station...\n";
  const ShareProbeResult r = ProbeShare(dir, options);
  std::cout << "share-check: " << dir << " on " << r.verdict.file_system << ": this station took " << r.turns
            << " turns";
  if (r.stale_reads > 0) std::cout << ", " << r.stale_reads << " reads of an older count";
  std::cout << "\n";
  for (const std::string& f : r.faults) std::cout << "share-check: seen: " << f << "\n";
  if (r.verdict.fit)
    std::cout << "share-check: fit: the share kept both stations in step; the verdict is in " << kShareVerdictFile
              << "\n";
  else
    std::cout << "share-check: unfit: the share does not keep the stations in step; stations would lose their "
                 "saves there (see the deployment notes)\n";
  return r.verdict.fit ? 0 : 1;
}

const std::vector<Verb>& Verbs() {
  static const std::vector<Verb> verbs = {
      {"info", "TABLE.dbf", "version, count, lengths, fields", 1, {}, Info},
      {"dump", "TABLE.dbf [--deleted]", "one JSON object per record", 1, {"--deleted"}, Dump},
      {"copy", "SRC.dbf DST.dbf [--for EXPR]", "live records meeting EXPR into a new table", 2, {"--for"}, Copy},
      {"append",
       "TABLE.dbf FIELD=VALUE... [--index FILE.ntx]...",
       "prints the new record number",
       1,
       {"--index"},
       Append},
      {"set",
       "TABLE.dbf RECNO FIELD=VALUE... [--index FILE.ntx]...",
       "changes fields of a record",
       2,
       {"--index"},
       Set},
      {"delete", "TABLE.dbf RECNO [--index FILE.ntx]...", "marks a record deleted", 2, {"--index"}, Delete},
      {"index",
       "TABLE.dbf OUT.ntx EXPR [--unique] [--descending] [--for COND]",
       "builds an index file",
       3,
       {"--unique", "--descending", "--for"},
       Index},
      {"keys", "TABLE.dbf INDEX.ntx", "key (UTF-8) TAB record number, in index order", 2, {}, Keys},
      {"check", "TABLE.dbf INDEX.ntx...", "one summary line per index; exit 1 on a fault", 2, {}, Check},
      {"seek", "TABLE.dbf INDEX.ntx KEY [--soft]", "record number found, or \"not found\"", 3, {"--soft"}, Seek},
      {"verify", "DIR", "checks a whole data folder; exit 1 on a fault", 1, {}, Verify},
      {"backup", "DIR DEST", "consistent copy of a folder in use, verified, put in place", 2, {}, Backup},
      {"share-check",
       "DIR [--rounds N]",
       "run on two stations at once: is the share fit?",
       1,
       {"--rounds"},
       ShareCheck},
  };
  return verbs;
}

std::string Usage() {
  std::string u = "usage:\n";
  for (const Verb& v : Verbs()) {
    std::string line = "  veldor-db " + std::string(v.name) + " " + std::string(v.usage);
    if (line.size() < 56) line.resize(56, ' ');
    u += line + "  # " + std::string(v.what) + "\n";
  }
  u += "append, set and delete take --index FILE.ntx (repeatable) and keep those index files right.\n"
       "dump writes {\"recno\":N,\"deleted\":false,\"FIELD\":value,...}; deleted records only with --deleted.\n"
       "copy writes the live records only: records marked deleted are left out; it refuses the source\n"
       "  as destination.\n"
       "Values are UTF-8 text of code page 850 no wider than the field, numbers in plain decimals with no more\n"
       "  decimals than the field, dates YYYYMMDD, logicals T or F; an empty value blanks the field.\n"
       "  EXPR and COND are UTF-8 too: their text literals are compared in code page 850.\n"
       "seek finds the first key that begins with KEY: a KEY shorter than the index's keys finds the\n"
       "  first key it begins; --soft stops on the next greater key when none matches.\n"
       "Tables are opened shared; append takes the header lock, set and delete the record lock, each\n"
       "  waiting up to five seconds for another station.\n"
       "Tables and indexes are found whatever the case of their names.\n"
       "verify reads the folder without locking or writing anything (a read-only folder will do);\n"
       "  a record a station holds under its lock is reported \"in progress on a station\", not a fault.\n"
       "backup copies into DEST.new beside DEST, verifies the copy there, then renames DEST to\n"
       "  DEST.previous, DEST.new to DEST, and removes DEST.previous; DEST holds only a backup.\n"
       "share-check, run at the same time on two stations over the folder as each reaches it, takes turns\n"
       "  with the other under a lock and says whether the share is fit (exit 0) or unfit (exit 1); its\n"
       "  verdict stays in SHARECHK.TXT (see docs/deployment.md).\n"
       "Errors are one line on stderr naming the file or field; exit status 1.\n";
  return u;
}

int Main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << Usage();
    return 1;
  }
  if (std::string_view(argv[1]) == "--help") {
    std::cout << Usage();
    return 0;
  }
  const std::string_view name = argv[1];
  const Verb* verb = nullptr;
  for (const Verb& v : Verbs())
    if (v.name == name) verb = &v;
  if (!verb) {
    std::string names;
    for (const Verb& v : Verbs()) names += (names.empty() ? "" : ", ") + std::string(v.name);
    std::cerr << "veldor-db: unknown command '" << name << "' (commands: " << names << ")\n";
    return 1;
  }
  try {
    Args args;
    for (int i = 2; i < argc; ++i) {
      const std::string a = argv[i];
      if (a.rfind("--", 0) != 0) {
        args.positional.push_back(a);
        continue;
      }
      if (!verb->options.count(a)) throw UsageError("unknown option " + a + " for " + std::string(name));
      if (kValueOptions.count(a)) {
        if (i + 1 >= argc) throw UsageError("option " + a + " needs a value");
        args.options[a] = argv[++i];
        args.repeated[a].push_back(argv[i]);
      } else {
        args.options[a] = "";
      }
    }
    // Tables and indexes are found whatever the case of their names; the
    // files a verb creates keep the name given.
    for (size_t i = 0; i < args.positional.size(); ++i)
      if (IsTableOrIndex(args.positional[i]) && !((name == "copy" || name == "index") && i == 1))
        args.positional[i] = OnDisk(args.positional[i]);
    for (auto& [option, values] : args.repeated)
      for (std::string& v : values)
        if (IsTableOrIndex(v)) v = OnDisk(v);
    if (args.positional.size() < verb->min_args)
      throw UsageError("usage: veldor-db " + std::string(verb->name) + " " + std::string(verb->usage));
    return verb->run(args);
  } catch (const StoreError& e) {
    std::cerr << "veldor-db: " << e.what() << "\n";
  } catch (const ExprError& e) {
    std::cerr << "veldor-db: " << e.what() << "\n";
  } catch (const UsageError& e) {
    std::cerr << "veldor-db: " << e.what() << "\n";
  } catch (const std::filesystem::filesystem_error& e) {
    std::cerr << "veldor-db: " << e.path1().string() << ": " << e.code().message() << "\n";
  }
  return 1;
}

}  // namespace
}  // namespace veldor::store

int main(int argc, char** argv) { return veldor::store::Main(argc, argv); }
