// How long the customer selection takes from what the representative typed
// to a filled "C:TEMPCLIN", against SQLite doing the same work on the same
// stored rows in the same run:
//
//   search-name      a five-letter name prefix, scrambled under the fixed pad
//                    and sought in the name index, live records only;
//   search-cp        a postal code sought in the postal-code index;
//   search-criteria  the further-criteria search with the fax criterion: a
//                    full read of the table, fifteen blanks scrambled under
//                    every record's own pad and compared with its fax.
//
// Our side is the selection screen itself, driven by keys on the headless
// console over a data set of 1,000,000 customers made by the data-set
// builder (kept between runs, see dataset_cache.h). SQLite gets the same stored bytes (scrambled names, towns and
// faxes), an index on each search key, and writes the matching references
// into a table of its own. Each side is warmed once; the best of five runs
// counts (the full search: of two).

#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/dataset_cache.h"
#include "customers/customers.h"
#include "platform/console/headless.h"
#include "platform/console/keys.h"
#include "platform/testing/testutil.h"
#include "protection/protection.h"
#include "session/session.h"
#include "tools/dataset/dataset.h"

namespace {

using veldor::bench::Best;
using veldor::bench::BestOurs;
using veldor::bench::Check;
using veldor::bench::Ms;
using veldor::bench::Report;
using veldor::bench::Typist;

namespace fs = std::filesystem;
using veldor::Value;

constexpr int64_t kCustomers = 1'000'000;
constexpr int64_t kSample = 424'242;  // the record whose name and postal code are searched

using veldor::test::ScratchDir;

std::string Field(veldor::store::WorkArea& a, const char* name) { return a.FieldGet(name).str(); }

// The rows SQLite searches: the stored bytes of the customer table.
void LoadSqlite(sqlite3* db, veldor::store::WorkArea& client) {
  Check(sqlite3_exec(db,
                     "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                     "CREATE TABLE client(recno INTEGER PRIMARY KEY, cliref TEXT, clinom BLOB, clicp TEXT,"
                     " cliville BLOB, clistatus TEXT, clifax BLOB, nomkey BLOB, cpkey BLOB);"
                     "CREATE TABLE tempclin(cliref TEXT);",
                     nullptr, nullptr, nullptr),
        db, "create");
  Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  sqlite3_stmt* ins = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO client VALUES(?,?,?,?,?,?,?,?,?)", -1, &ins, nullptr), db, "prepare");
  client.Eval([&] {
    const std::string nom = Field(client, "CLINOM"), cp = Field(client, "CLICP"), ville = Field(client, "CLIVILLE");
    const std::string nomkey = nom.substr(0, 5), cpkey = cp + ville.substr(0, 5);
    const std::string ref = Field(client, "CLIREF"), status = Field(client, "CLISTATUS"), fax = Field(client, "CLIFAX");
    sqlite3_bind_int64(ins, 1, client.RecNo());
    sqlite3_bind_text(ins, 2, ref.data(), int(ref.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(ins, 3, nom.data(), int(nom.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 4, cp.data(), int(cp.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(ins, 5, ville.data(), int(ville.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 6, status.data(), int(status.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(ins, 7, fax.data(), int(fax.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(ins, 8, nomkey.data(), int(nomkey.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(ins, 9, cpkey.data(), int(cpkey.size()), SQLITE_TRANSIENT);
    Check(sqlite3_step(ins), db, "insert");
    sqlite3_reset(ins);
  });
  sqlite3_finalize(ins);
  Check(sqlite3_exec(db,
                     "COMMIT; CREATE INDEX client_nom ON client(nomkey, recno);"
                     "CREATE INDEX client_cp ON client(cpkey, recno);",
                     nullptr, nullptr, nullptr),
        db, "index");
}

// The pad-scrambled fifteen blanks of a record, as the fax criterion wants.
void BlankFax(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const double key = *static_cast<const double*>(sqlite3_user_data(ctx));
  const int64_t recno = sqlite3_value_int64(argv[0]);
  const std::string pad = veldor::RANDOM(veldor::RecordSeed(key, recno), veldor::kRecordPadLength, veldor::kPadRange);
  const std::string s = veldor::SCRAMBLE(std::string(15, ' '), pad);
  sqlite3_result_blob(ctx, s.data(), int(s.size()), SQLITE_TRANSIENT);
}

// Runs one prefix search in SQLite: the references of the live records whose
// key begins with prefix, in key order, into tempclin. Returns the count.
int64_t SqlitePrefix(sqlite3* db, const char* column, const std::string& prefix) {
  Check(sqlite3_exec(db, "DELETE FROM tempclin", nullptr, nullptr, nullptr), db, "delete");
  const std::string sql = std::string("INSERT INTO tempclin SELECT cliref FROM client WHERE ") + column + ">=?1 AND " +
                          column + "<?2 AND CAST(clistatus AS INTEGER)<3 ORDER BY " + column + ", recno";
  sqlite3_stmt* st = nullptr;
  Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), db, "prepare");
  const std::string upper = prefix + std::string(1, '\xFF');
  sqlite3_bind_blob(st, 1, prefix.data(), int(prefix.size()), SQLITE_TRANSIENT);
  sqlite3_bind_blob(st, 2, upper.data(), int(upper.size()), SQLITE_TRANSIENT);
  Check(sqlite3_step(st), db, "search");
  sqlite3_finalize(st);
  return sqlite3_changes(db);
}

int64_t SqliteFax(sqlite3* db) {
  Check(sqlite3_exec(db, "DELETE FROM tempclin", nullptr, nullptr, nullptr), db, "delete");
  Check(sqlite3_exec(db,
                     "INSERT INTO tempclin SELECT cliref FROM client"
                     " WHERE CAST(clistatus AS INTEGER)<3 AND clifax<>blank_fax(recno) ORDER BY recno",
                     nullptr, nullptr, nullptr),
        db, "fax search");
  return sqlite3_changes(db);
}

}  // namespace

int main() {
  try {
    ScratchDir dir("bench");
    fs::create_directories(dir.path() / "local");
    veldor::dataset::DatasetOptions options;
    options.customers = kCustomers;
    const fs::path data = veldor::bench::KeptDataset(options);

    auto device = std::make_unique<Typist>();
    Typist* typist = device.get();
    veldor::Session s(std::move(device), veldor::Paths(data, dir.path() / "local"));
    s.pub.SEED = veldor::dataset::kDemoKey;
    s.pub.M_Resp = Value::Str(std::string(veldor::dataset::kOwner));
    s.ws.set_deleted(true);
    s.ws.set_exact(true);
    s.ws.Select(1);
    s.ws.Use(s.paths.File("CLIENT", ".DBF").string(), "CLIENT", false);
    veldor::store::WorkArea& client = s.ws.Current();
    // Orders 1-3 as the start-up attaches them.
    for (const char* tag : {"CLIREF", "CLINOM", "CLICP"}) client.SetIndex(s.paths.File(tag, ".NTX").string());
    client.SetOrder(0);

    // What the representative types: the sample customer's name prefix and
    // postal code, in clear.
    client.Goto(kSample);
    const veldor::CustomerPads pads = veldor::MakeCustomerPads(s.pub.SEED, kSample);
    const std::string name =
        veldor::UnscrambleCustomerField(*veldor::FindScrambledField("CLINOM"), Field(client, "CLINOM"), pads);
    std::string typed_name = name.substr(0, 5);
    typed_name.erase(typed_name.find_last_not_of(' ') + 1);
    const std::string cp = Field(client, "CLICP");
    const std::string stored_prefix =
        veldor::SCRAMBLE(typed_name, veldor::RANDOM(s.pub.SEED, veldor::kFixedPadLength, veldor::kPadRange));

    sqlite3* db = nullptr;
    Check(sqlite3_open(":memory:", &db), db, "open");
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> guard(db, sqlite3_close);
    LoadSqlite(db, client);
    double key = s.pub.SEED;
    Check(sqlite3_create_function(db, "blank_fax", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, &key, BlankFax, nullptr,
                                  nullptr),
          db, "function");

    auto search = [&](const std::string& keys) {
      typist->AddKeys(veldor::console::Keys(keys));
      if (veldor::customers::R_CLI(s, true) != veldor::customers::SelectionResult::kListed)
        throw std::runtime_error("the search found nothing: " + keys);
      return int64_t(s.Vars<veldor::customers::SelectionVars>().N_Rec.num());
    };

    int64_t ours_rows = 0, sqlite_rows = 0;
    const std::string name_keys = typed_name + "{Enter}{Enter}{Enter}{Enter}";
    double peak = 0;
    double ours = BestOurs(
        5, [&] { ours_rows = search(name_keys); }, &peak);
    double theirs = Best(5, [&] { sqlite_rows = SqlitePrefix(db, "nomkey", stored_prefix); });
    Report("search-name", ours, theirs, ours_rows, sqlite_rows, peak);

    const std::string cp_keys = "{Enter}" + cp + "{Enter}{Enter}";
    ours = BestOurs(
        5, [&] { ours_rows = search(cp_keys); }, &peak);
    theirs = Best(5, [&] { sqlite_rows = SqlitePrefix(db, "cpkey", cp); });
    Report("search-cp", ours, theirs, ours_rows, sqlite_rows, peak);

    // "O" for further criteria, the contact left blank, no activity, "O" for
    // the fax, then the remaining criteria left as they are.
    const std::string fax_keys = "{Enter}{Enter}{Enter}O{Enter}{Enter}O{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}";
    ours = BestOurs(
        2, [&] { ours_rows = search(fax_keys); }, &peak);
    theirs = Best(2, [&] { sqlite_rows = SqliteFax(db); });
    Report("search-criteria", ours, theirs, ours_rows, sqlite_rows, peak);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "customer_search_bench: %s\n", e.what());
    return 1;
  }
}
