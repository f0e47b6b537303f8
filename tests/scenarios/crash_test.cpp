// Crash safety: a station is killed at each write of a card save, a
// deletion, a creation and an append with indexes in turn; the next start
// repairs, and then every table reads, CLIENT's indexes hold exactly its
// keys and no customer is in clear. A run that ends before the chosen
// write must leave its change in the files.
//
// The kill is a hook on the write path of the station's files: at the
// chosen write the process ends at once, as a kill or a power cut would,
// before the write reaches the file.
//
// Every write of each change is tried (30 kills in all, under two seconds).

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "app/app.h"
#include "customers/customers.h"
#include "platform/store/error.h"
#include "records/records.h"
#include "tests/scenarios/fixture.h"
#include "toolkit/toolkit.h"

namespace veldor::scenario {
namespace {

constexpr int kDone = 3, kKilled = 4, kFailed = 5;

// Counts the writes once armed and ends the process at the chosen one.
struct KillSwitch {
  bool armed = false;
  int64_t seen = 0;
  int64_t at = 0;
};

// One change a station makes, and how to tell it reached the files.
struct Operation {
  std::string name;
  std::function<void(Session&)> run;      // CLIENT open as after the start-up
  std::function<bool(Session&)> applied;  // in a session after the restart
};

store::WorkArea& Client(Session& s) {
  s.ws.Select("CLIENT");
  return s.ws.Current();
}

// The clear value of field `name` of record r, read as a card reads it.
std::string ClearField(Session& s, int64_t r, std::string_view name) {
  store::WorkArea& c = Client(s);
  c.Goto(r);
  EXPECT_TRUE(c.RLock());
  UNSCRAM_CLI(s, s.pub.SEED);
  std::string v = c.FieldGet(name).str();
  SCRAM_CLI(s, s.pub.SEED);
  c.Unlock();
  return v;
}

bool HasRef(Session& s, const std::string& ref) {
  store::WorkArea& c = Client(s);
  c.SetOrder(1);
  return c.Seek(Value::Str(ref), false);
}

const std::vector<Operation>& Operations() {
  static const std::vector<Operation> ops = {
      {"card save",
       [](Session& s) {
         // As the main loop: locked and unscrambled while the card is up,
         // changed, scrambled and unlocked when it is left.
         store::WorkArea& c = Client(s);
         c.Goto(2);
         ASSERT_TRUE(c.RLock());
         UNSCRAM_CLI(s, s.pub.SEED);
         c.FieldPut("CLINOM", Value::Str("ZOLA TOITURES"));
         c.FieldPut("CLIVILLE", Value::Str("VIENNE"));
         c.FieldPut("CLICP", Value::Str("38200"));
         c.FieldPut("COMMENTAIR", Value::Str("rappeler en mars"));
         c.FieldPut("CLISTATUS", Value::Str("1"));
         SCRAM_CLI(s, s.pub.SEED);
         c.Unlock();
       },
       [](Session& s) { return ClearField(s, 2, "CLIVILLE").starts_with("VIENNE"); }},
      {"change with the card up",
       [](Session& s) {
         // A menu entry's change (the comment, the park, a contact's dates,
         // an order) written while the card holds the customer in clear.
         Client(s).Goto(4);
         records::OpenInClear(s);
         records::ChangeCustomer(s, [](records::CustomerChange& change) {
           change.client().FieldPut("COMMENTAIR", Value::Str("rappeler en avril"));
           change.client().FieldPut("CLISTATUS", Value::Str("1"));
         });
         records::CloseInClear(s);
       },
       [](Session& s) {
         Client(s).Goto(4);
         return Client(s).FieldGet("COMMENTAIR").str() == "rappeler en avril";
       }},
      {"deletion",
       [](Session& s) {
         store::WorkArea& c = Client(s);
         c.Goto(3);
         ASSERT_TRUE(c.RLock());
         UNSCRAM_CLI(s, s.pub.SEED);
         c.FieldPut("CLISTATUS", Value::Str("3"));
         SCRAM_CLI(s, s.pub.SEED);
         c.Unlock();
       },
       [](Session& s) {
         Client(s).Goto(3);
         return Client(s).FieldGet("CLISTATUS").str().starts_with("3");
       }},
      {"creation",
       [](Session& s) {
         // As the selection creates a prospect, the card filling it in.
         const std::string ref = customers::AllocateProspectRef(s, "69001");
         ASSERT_EQ(ref, "P690700000");
         store::WorkArea& c = Client(s);
         ASSERT_TRUE(toolkit::ADD_REC(s));
         c.FieldPut("CLIREF", Value::Str(ref));
         c.FieldPut("CLINOM", Value::Str("NOUVEAU PROSPECT"));
         c.FieldPut("CLICP", Value::Str("69001"));
         c.FieldPut("CLIREGION", s.pub.M_Resp);
         c.FieldPut("CLISCRAMBL", Value::Bool(false));
         c.FieldPut("CLIVILLE", Value::Str("LYON"));
         c.FieldPut("CLISTATUS", Value::Str("1"));
         SCRAM_CLI(s, s.pub.SEED);
         c.Commit();
         c.Unlock();
       },
       [](Session& s) { return HasRef(s, "P690700000"); }},
      {"append with indexes",
       [](Session& s) {
         // A second program of the station (an administration tool) appending
         // a customer already scrambled, with CLIENT's three indexes.
         store::Workspace tool;
         tool.set_file_options(s.ws.file_options());
         ASSERT_TRUE(tool.Use(s.paths.File("CLIENT", ".DBF").string()));
         store::WorkArea& c = tool.Current();
         for (std::string_view tag : {"CLIREF", "CLINOM", "CLICP"}) c.SetIndex(s.paths.File(tag, ".NTX").string());
         ASSERT_TRUE(c.AppendBlank());
         c.FieldPut("CLIREF", Value::Str("C0100999"));
         c.FieldPut("CLINOM", Value::Str("\x8A\x95\x97\x9C\xA1 scrambled"));
         c.FieldPut("CLICP", Value::Str("01000"));
         c.FieldPut("CLISTATUS", Value::Str("1"));
         c.FieldPut("CLISCRAMBL", Value::Bool(true));
         c.Unlock();
       },
       [](Session& s) { return HasRef(s, "C0100999"); }},
  };
  return ops;
}

// Runs op in a child process over dir, killed at write `at` of the op;
// returns how it ended. A run that ends first leaves the count of its
// writes in the file "writes" of dir.
int RunKilledAt(const StationDir& dir, const Operation& op, int64_t at) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid != 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int code = kDone;
  try {
    auto kill = std::make_shared<KillSwitch>();
    kill->at = at;
    ScriptedRun run = StartRun(dir, "1234{Enter}");
    store::FileOptions files;
    files.before_write = [kill](const std::string&) {
      if (kill->armed && ++kill->seen == kill->at) ::_exit(kKilled);
    };
    run.session->ws.set_file_options(files);
    StartCustomerApplication(*run.session);
    kill->armed = true;
    op.run(*run.session);
    kill->armed = false;
    if (::testing::Test::HasFailure()) code = kFailed;
    std::ofstream(dir.path() / "writes") << kill->seen;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", op.name.c_str(), e.what());
    code = kFailed;
  }
  ::_exit(code);
}

// The state after a restart: every table reads, CLIENT's indexes are
// exact, no customer is in clear and none is half-made.
void ExpectRepaired(Session& s, const std::string& where) {
  SCOPED_TRACE(where);
  store::WorkArea& c = Client(s);
  for (int n = 1; n <= c.OrderCount(); ++n) EXPECT_EQ(c.VerifyOrder(n), "") << c.IndexKey(n);
  try {
    c.CheckWritable();  // the next save is not refused
  } catch (const store::StoreError& e) {
    ADD_FAILURE() << e.what();
  }
  s.ws.set_deleted(false);
  int64_t clear = 0, half_made = 0;
  c.SetOrder(0);
  c.Eval([&] {
    clear += c.FieldGet("CLISCRAMBL").logical() ? 0 : 1;
    const bool blank = c.FieldGet("CLIREF").str().find_first_not_of(' ') == std::string::npos;
    half_made += !c.Deleted() && blank ? 1 : 0;
  });
  EXPECT_EQ(clear, 0) << "customers in clear";
  EXPECT_EQ(half_made, 0) << "half-made records alive";
  s.ws.set_deleted(true);
  store::Workspace reader;
  for (const toolkit::TableDef& t : toolkit::Tables()) {
    if (t.work_file) continue;
    try {
      ASSERT_TRUE(reader.Use(s.paths.File(t.file, ".DBF").string()));
      store::WorkArea& a = reader.Current();
      a.Eval([&] {
        for (int i = 0; i < a.FieldCount(); ++i) a.FieldGet(i);
      });
    } catch (const store::StoreError& e) {
      ADD_FAILURE() << e.what();
    }
    reader.Close();
  }
}

// Enough customers for CLIENT's indexes to have pages under their root,
// so that an update may split or merge pages.
DataSetOptions ManyCustomers() {
  DataSetOptions o;
  for (int i = 0; i < 300; ++i) {
    const std::string n = std::to_string(100 + i);
    o.customers.push_back({"C690" + n + "0", "CLIENT " + n, "LYON", n + " RUE NEUVE", "0478000" + n, "69" + n});
  }
  return o;
}

TEST(CrashSweep, EveryWriteOfASaveADeletionACreationAndAnAppendIsRepaired) {
  StationDir pristine;
  WriteDataSet(pristine.data(), ManyCustomers());
  {
    ScriptedRun build = StartRun(pristine, "");
    REINDEX(*build.session, "*");
  }
  const auto fresh = [&](const StationDir& dir) {
    fs::copy(pristine.data(), dir.data(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  };
  int64_t restarts = 0;
  for (const Operation& op : Operations()) {
    // A run that is never killed: the change must be there, and its writes
    // are counted.
    int64_t writes = 0;
    {
      StationDir dir;
      fresh(dir);
      ASSERT_EQ(RunKilledAt(dir, op, -1), kDone) << op.name;
      std::ifstream(dir.path() / "writes") >> writes;
      ScriptedRun restart = StartRun(dir, "1234{Enter}");
      StartCustomerApplication(*restart.session);
      ExpectRepaired(*restart.session, op.name + " not killed");
      EXPECT_TRUE(op.applied(*restart.session)) << op.name << " lost without a kill";
    }
    ASSERT_GT(writes, 0) << op.name;
    for (int64_t at = 1; at <= writes; ++at) {
      StationDir dir;
      fresh(dir);
      ASSERT_EQ(RunKilledAt(dir, op, at), kKilled) << op.name << " at write " << at;
      ScriptedRun restart = StartRun(dir, "1234{Enter}");
      StartCustomerApplication(*restart.session);
      ExpectRepaired(*restart.session, op.name + " killed at write " + std::to_string(at));
      ++restarts;
    }
    std::printf("%s: %lld writes\n", op.name.c_str(), static_cast<long long>(writes));
  }
  std::printf("%lld kills, each followed by a restart and its checks\n", static_cast<long long>(restarts));
}

}  // namespace
}  // namespace veldor::scenario
