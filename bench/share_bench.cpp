// The cost of sharing on a real file share: a shared append with three
// indexes, with its data folder on a mount of the share (VELDOR_SHARE_A,
// which `make bench` sets when it can mount one) beside the same on the
// local disk, and beside SQLite on the same mount with its rollback journal
// (one durable transaction per row, as each append is seen by the others
// at once). For each, the time per append and the system calls per append
// that reach the file system (counted by strace over a run, less a run of
// no appends): on a share every one of them is a round trip to the server.
// Without a share, or without strace, it says so and prints no line.
//
//   share_bench                    the lines
//   share_bench ours DIR N         N appends, our side (run under strace)
//   share_bench sqlite DIR N       N inserts, SQLite's side

#include <sqlite3.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "platform/store/workspace.h"
#include "platform/testing/testutil.h"

namespace {

namespace fs = std::filesystem;
using namespace veldor;
using namespace veldor::store;

constexpr int kAppends = 200;

struct IndexSpec {
  const char* tag;
  const char* key;
  const char* sql;
};
constexpr IndexSpec kIndexes[] = {
    {"XREF", "REF", "ref"},
    {"XNOM", "SUBSTR(NOM,1,5)", "substr(nom,1,5)"},
    {"XCP", "CP+SUBSTR(VILLE,1,5)", "(cp || substr(ville,1,5))"},
};

std::string Random(std::mt19937& rng, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += char('A' + rng() % 26);
  return s;
}

void MakeOurs(const std::string& dir) {
  Workspace ws;
  const std::string table = dir + "/T.DBF";
  ws.CreateTable(
      table,
      {{"REF", 'C', 10, 0}, {"NOM", 'C', 30, 0}, {"CP", 'C', 5, 0}, {"VILLE", 'C', 25, 0}, {"SOLDE", 'N', 12, 2}});
  ws.Use(table, "", true);
  for (const IndexSpec& i : kIndexes) ws.Current().CreateIndex(dir + "/" + i.tag + ".NTX", i.key);
}

int RunOurs(const std::string& dir, int n) {
  Workspace ws;
  if (!ws.Use(dir + "/T.DBF")) return 2;
  WorkArea& a = ws.Current();
  for (const IndexSpec& i : kIndexes) a.SetIndex(dir + "/" + i.tag + ".NTX");
  std::mt19937 rng(7);
  for (int r = 0; r < n; ++r) {
    if (!a.AppendBlank()) return 3;
    a.FieldPut("REF", Value::Str("R" + std::to_string(r)));
    a.FieldPut("NOM", Value::Str(Random(rng, 12)));
    a.FieldPut("CP", Value::Str(std::to_string(69000 + r % 900)));
    a.FieldPut("VILLE", Value::Str(Random(rng, 10)));
    a.FieldPut("SOLDE", Value::Num(r, 2));
    a.Unlock();
  }
  return 0;
}

void Sql(sqlite3* db, const std::string& sql) {
  bench::Check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db, sql.c_str());
}

void MakeSqlite(const std::string& dir) {
  sqlite3* db = nullptr;
  bench::Check(sqlite3_open((dir + "/t.db").c_str(), &db), db, "open");
  Sql(db, "PRAGMA journal_mode=DELETE");
  Sql(db, "CREATE TABLE t(ref TEXT, nom TEXT, cp TEXT, ville TEXT, solde REAL)");
  for (const IndexSpec& i : kIndexes) Sql(db, std::string("CREATE INDEX ") + i.tag + " ON t(" + i.sql + ")");
  sqlite3_close(db);
}

int RunSqlite(const std::string& dir, int n) {
  sqlite3* db = nullptr;
  bench::Check(sqlite3_open((dir + "/t.db").c_str(), &db), db, "open");
  Sql(db, "PRAGMA journal_mode=DELETE");
  Sql(db, "PRAGMA synchronous=FULL");
  sqlite3_stmt* ins = nullptr;
  bench::Check(sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?,?,?,?)", -1, &ins, nullptr), db, "prepare");
  std::mt19937 rng(7);
  for (int r = 0; r < n; ++r) {
    const std::string ref = "R" + std::to_string(r), nom = Random(rng, 12), cp = std::to_string(69000 + r % 900),
                      ville = Random(rng, 10);
    sqlite3_bind_text(ins, 1, ref.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 2, nom.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 3, cp.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 4, ville.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(ins, 5, r);
    if (sqlite3_step(ins) != SQLITE_DONE) throw std::runtime_error("sqlite insert");
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_close(db);
  return 0;
}

// The system calls of `side` making n appends in dir, by name, from
// strace's summary.
std::map<std::string, long> Calls(const std::string& self, const std::string& side, const std::string& dir, int n) {
  const std::string out = dir + "/strace.txt";
  const std::string cmd = "strace -f -c -o " + test::ShellQuote(out) + " " + test::ShellQuote(self) + " " + side + " " +
                          test::ShellQuote(dir) + " " + std::to_string(n) + " >/dev/null 2>&1";
  std::map<std::string, long> calls;
  if (std::system(cmd.c_str()) != 0) return calls;
  std::ifstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    // % time, seconds, usecs/call, calls, [errors], syscall
    if (w.size() >= 5 && std::isdigit(static_cast<unsigned char>(w[0][0])) && w.back() != "total")
      calls[w.back()] = std::atol(w[3].c_str());
  }
  fs::remove(out);
  return calls;
}

// Calls per append: the difference of a run of n and a run of none.
struct PerAppend {
  double all = 0, locks = 0, reads = 0, writes = 0, opens = 0, sizes = 0, syncs = 0;
};
PerAppend Per(const std::map<std::string, long>& with, const std::map<std::string, long>& without, int n) {
  PerAppend p;
  for (const auto& [name, count] : with) {
    const auto base = without.find(name);
    const double d = double(count - (base == without.end() ? 0 : base->second)) / n;
    p.all += d;
    if (name == "fcntl") p.locks += d;
    if (name == "pread64" || name == "read" || name == "io_uring_enter") p.reads += d;
    if (name == "pwrite64" || name == "write" || name == "ftruncate") p.writes += d;
    if (name == "openat" || name == "close") p.opens += d;
    if (name == "fstat" || name == "newfstatat" || name == "statx" || name == "lseek") p.sizes += d;
    if (name == "fdatasync" || name == "fsync" || name == "fadvise64") p.syncs += d;
  }
  return p;
}

double TimePerAppend(const std::string& self, const std::string& side, const std::string& dir, int n) {
  const std::string cmd = test::ShellQuote(self) + " " + side + " " + test::ShellQuote(dir) + " " + std::to_string(n);
  return bench::Ms([&] {
           if (std::system(cmd.c_str()) != 0) throw std::runtime_error(side + " failed in " + dir);
         }) /
         n;
}

void Line(const char* name, const char* where, double ms, const PerAppend& p) {
  std::printf(
      "bench share %s (%s): %.2f ms per append, %.1f calls per append (locks %.1f, reads %.1f, writes %.1f, "
      "opens %.1f, sizes %.1f, flushes %.1f)\n",
      name, where, ms, p.all, p.locks, p.reads, p.writes, p.opens, p.sizes, p.syncs);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 4) {
      const std::string side = argv[1];
      const int n = std::atoi(argv[3]);
      return side == "ours" ? RunOurs(argv[2], n) : RunSqlite(argv[2], n);
    }
    const char* share = std::getenv("VELDOR_SHARE_A");
    if (share == nullptr || *share == '\0') {
      std::printf("bench share: skipped, no file share mounted (make bench mounts one where it can: root, FUSE)\n");
      return 0;
    }
    if (std::system("strace -V >/dev/null 2>&1") != 0) {
      std::printf("bench share: skipped, strace is not installed\n");
      return 0;
    }
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    for (const auto& [where, base] : {std::pair<const char*, fs::path>{"local disk", fs::temp_directory_path()},
                                      std::pair<const char*, fs::path>{"share", fs::path(share)}}) {
      const test::ScratchDir ours_dir("bench-share", test::Place::kLocal),
          sqlite_dir("bench-share", test::Place::kLocal);
      // On the share, folders of their own on the mount.
      const fs::path o = base == fs::temp_directory_path() ? ours_dir.path() : base / "bench-ours";
      const fs::path q = base == fs::temp_directory_path() ? sqlite_dir.path() : base / "bench-sqlite";
      fs::create_directories(o);
      fs::create_directories(q);
      MakeOurs(o.string());
      MakeSqlite(q.string());
      const PerAppend ours =
          Per(Calls(self, "ours", o.string(), kAppends), Calls(self, "ours", o.string(), 0), kAppends);
      const PerAppend theirs =
          Per(Calls(self, "sqlite", q.string(), kAppends), Calls(self, "sqlite", q.string(), 0), kAppends);
      const double ours_ms = TimePerAppend(self, "ours", o.string(), kAppends);
      const double sqlite_ms = TimePerAppend(self, "sqlite", q.string(), kAppends);
      Line("append, three indexes", where, ours_ms, ours);
      Line("append, sqlite rollback journal", where, sqlite_ms, theirs);
      std::printf("bench share append (%s): ours %.2f ms, sqlite %.2f ms, ratio %.2f\n", where, ours_ms, sqlite_ms,
                  ours_ms / sqlite_ms);
      if (base != fs::temp_directory_path()) {
        std::error_code ec;
        fs::remove_all(o, ec);
        fs::remove_all(q, ec);
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "share_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
