// Start-up of the customer application up to the opening of CLIENT and
// STOCK: the login, the recovery after an interrupted run and the rebuilding
// of the indexes, on a fixture data set whose widths are head office's.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "app/app.h"
#include "platform/common/cp850.h"
#include "platform/store/error.h"
#include "platform/store/ntx.h"
#include "tests/scenarios/fixture.h"
#include "toolkit/catalogue.h"

namespace veldor::scenario {
namespace {

using namespace veldor::literals;

// Seven rows of the repair message, in order, so entry i is compared with screen row 8 + i from
// column 0; the empty entries keep that mapping for the blank rows, and the accented lines are
// converted by the _cp850 literal to the bytes the screen holds.
constexpr std::string_view kRepairLines[] = {
    "   La dernière fois que l'ordinateur était arreté, vous n'aviez pas"_cp850,
    "   quitté le programme. Par consequent, il est nécessaire de réparer"_cp850,
    "   les fichiers. Il est aussi possible que les dernières modifications"_cp850,
    "   (et/ou saisie) n'ont pas été enregistrées."_cp850,
    "",
    "   Patientez S.V.P.",
    "",
};

// Head office's widths, unlike the catalogue's: a longer name (bytes 36-40
// stay in clear) and a wider telephone.
const std::map<std::string, int> kHeadOfficeWidths = {{"CLINOM", 40}, {"CLIPHONE", 20}};

// Every index file the recovery rebuilds, with its table.
std::vector<std::pair<std::string, std::string>> RebuiltIndexes() {
  // Only indexes marked kRebuildable in the catalogue are kept, each paired with its table's file,
  // so callers can open both the .NTX named by the tag and the .DBF it belongs to.
  std::vector<std::pair<std::string, std::string>> out;
  for (const toolkit::TableDef& t : toolkit::Tables())
    for (const toolkit::IndexDef& i : t.indexes)
      if (i.origin == toolkit::IndexOrigin::kRebuildable) out.emplace_back(std::string(i.tag), std::string(t.file));
  return out;
}

// The contents of every rebuildable index file of the folder ("" when missing).
std::map<std::string, std::string> IndexBytes(const fs::path& dir) {
  std::map<std::string, std::string> out;
  // A snapshot keyed by tag: comparing two snapshots tells whether the start-up rewrote, created
  // or left any rebuildable index file.
  for (const auto& [tag, table] : RebuiltIndexes()) out[tag] = ReadBytes(dir / (tag + ".NTX"));
  return out;
}

class StartupTest : public ::testing::Test {
 protected:
  // The data set with every index built, as head office delivers it.
  void Prepare(DataSetOptions options = {}) {
    // The head-office widths replace whatever widths the caller passed, so every test runs on a
    // 40-byte CLINOM and a 20-byte CLIPHONE.
    options.widths = kHeadOfficeWidths;
    // Kept so the tests can compute the name each record must hold once scrambled.
    customers_ = options.customers;
    WriteDataSet(dir_.data(), options);
    // A run with no keys whose REINDEX of "*" builds every index; its session is thrown away,
    // leaving only the files.
    ScriptedRun build = StartRun(dir_, "");
    REINDEX(*build.session, "*");
  }
  // Only the file's existence matters to MarkerExists; it stands for a run that was not quit,
  // which the start-up must treat as a crash.
  void SetMarker() { std::ofstream(dir_.local() / "PWD.MVF") << "x"; }
  bool MarkerExists() const { return fs::exists(dir_.local() / "PWD.MVF"); }

  // The stored fields of customer `recno` (1-based) and its flag.
  struct Stored {
    std::string name, street, phone;
    bool scrambled;
  };
  // Opens CLIENT.DBF in a workspace of its own, so it reads what is on disk whatever areas the
  // session under test holds open.
  Stored Read(int64_t recno) {
    store::Workspace ws;
    ws.Use((dir_.data() / "CLIENT.DBF").string(), {}, false);
    store::WorkArea& a = ws.Current();
    a.Goto(recno);
    return {a.FieldGet("CLINOM").str(), a.FieldGet("CLIRUE").str(), a.FieldGet("CLIPHONE").str(),
            a.FieldGet("CLISCRAMBL").logical()};
  }
  // What the record of `c` at `recno` must hold when scrambled under kKey.
  static std::string ScrambledName(const Customer& c, int64_t recno) {
    // Padded to the 40 bytes of the head-office width before scrambling; the pads depend on kKey
    // and on recno, so one name gives different bytes at different records.
    std::string name = c.name;
    name.resize(40, ' ');
    return ScrambleCustomerField(*FindScrambledField("CLINOM"), name, MakeCustomerPads(kKey, recno));
  }

  StationDir dir_;
  std::vector<Customer> customers_;
};

TEST_F(StartupTest, LoginScreenAsDrawnStarsAndErasing) {
  Prepare();
  // a, b, Esc ignored, c, Backspace, Left, Backspace, Backspace on nothing, d.
  ScriptedRun run = StartRun(dir_, "ab{Esc}c{Backspace}{Left}{Backspace}{Backspace}d");
  // The script ends inside the password prompt, so the login throws KeysExhausted and the screen
  // stays as the prompt left it.
  EXPECT_THROW(StartCustomerApplication(*run.session), console::KeysExhausted);
  const console::Screen& screen = run.session->con.screen();
  // 37 characters: from the whole part of 40 - 37 / 2, framed two columns
  // out on each side (whole parts of 40 -+ 37 / 2 -+ 2).
  ASSERT_EQ(kApplicationTitle.size(), 37u);
  EXPECT_EQ(screen.Text(2, 21, int(kApplicationTitle.size())), kApplicationTitle);
  // The frame's corners: top left on row 1 at column 19, bottom right on row 3 at column 60.
  EXPECT_EQ(screen.Text(1, 19, 1), "\xC9");
  EXPECT_EQ(screen.Text(3, 60, 1), "\xBC");
  EXPECT_EQ(screen.Text(5, 5, 19), "NUMERO VRP   : 0047");
  EXPECT_EQ(screen.Text(23, 75, 4), "V9.1");
  // Typed abc, Backspace leaves ab, Left erases to a, Backspace empties, the next Backspace finds
  // nothing, d makes one character: one star at column 20, the cursor after it at 21.
  EXPECT_EQ(screen.Text(6, 0, 25), "     MOT DE PASSE ? *    ");
  EXPECT_EQ(run.session->con.Col(), 21);
  EXPECT_TRUE(run.device->Showed(6, 20, "***")) << "a star per character typed";
}

TEST_F(StartupTest, RightPasswordIsAcceptedWithinThreeAttempts) {
  Prepare();
  for (std::string_view script :
       {"1234{Enter}", "1234abc{Enter}", "{Enter}99{Enter}1234{Enter}", "12345{Backspace}{Enter}"}) {
    SCOPED_TRACE(script);
    ScriptedRun run = StartRun(dir_, script);
    StartCustomerApplication(*run.session);
    const PublicState& pub = run.session->pub;
    EXPECT_EQ(pub.SEED, kKey);
    // The derived value is RANDOM over the key with bounds 5 and 31, so a wrong SEED would show
    // here too.
    EXPECT_EQ(pub.F_Ran, RANDOM(kKey, 5, 31));
    EXPECT_EQ(pub.M_Reg, Value::Str("0047"));
    EXPECT_EQ(pub.MENUCLR, "GR+/BG");
    EXPECT_EQ(pub.MDAT_MAX, Date::FromYmd(2026, 12, 31));
    // The run leaves its marker; removing it lets the next script start as after a clean quit,
    // without the repair message taking keys.
    fs::remove(dir_.local() / "PWD.MVF");
  }
}

TEST_F(StartupTest, ThreeFailuresEndTheProgramAfterTheAlarm) {
  Prepare();
  // "1", an empty entry and "4321" are the three failures; the "1234" that follows is typed while
  // the alarm shows and must not log in, Esc ends the alarm.
  ScriptedRun run = StartRun(dir_, "1{Enter}{Enter}4321{Enter}1234{Enter}{Esc}");
  try {
    StartCustomerApplication(*run.session);
    FAIL() << "the login let the user in";
  } catch (const ProgramEnd& end) {
    EXPECT_NE(end.code, 0);
  }
  EXPECT_TRUE(run.device->ShowedAnywhere("ACCES INTERDIT"));
  // No key left unread shows the alarm consumed the password and the Esc rather than ending
  // earlier.
  EXPECT_EQ(run.device->pending(), 0u) << "the alarm waited for Esc, ignoring the password typed at it";
  EXPECT_FALSE(MarkerExists());
  // Area 1 stays empty: the refusal comes before any table is opened.
  EXPECT_EQ(run.session->ws.Area(1), nullptr) << "nothing opened";
}

TEST_F(StartupTest, ConfigurationWithoutItsRecordIsNamedBeforeThePasswordInBothModes) {
  Prepare();
  {
    store::Workspace ws;
    // Delete then Pack on an exclusive open removes ATTACH's current record, leaving the
    // configuration table without it.
    ws.Use((dir_.data() / "ATTACH.DBF").string(), {}, true);
    ws.Current().Delete();
    ws.Current().Pack();
  }
  for (const bool analyses : {false, true}) {
    ScriptedRun run = StartRun(dir_, "1234{Enter}");
    try {
      if (analyses) {
        const std::vector<std::string> args = {"analyses"};
        MAIN(*run.session, args);
      } else {
        StartCustomerApplication(*run.session);
      }
      ADD_FAILURE() << "started without a configuration, analyses " << analyses;
    } catch (const store::StoreError& e) {
      // Both modes must fail on ATTACH.DBF itself, before the password prompt and before writing
      // the run marker.
      EXPECT_EQ(fs::path(e.file()).filename(), "ATTACH.DBF") << "analyses " << analyses;
    }
    EXPECT_FALSE(run.device->ShowedAnywhere("MOT DE PASSE")) << "analyses " << analyses;
    EXPECT_FALSE(MarkerExists()) << "analyses " << analyses;
  }
}

TEST_F(StartupTest, MonochromeConsoleKeepsItsColourForMenus) {
  Prepare();
  ScriptedRun run = StartRun(dir_, "1234{Enter}", /*color=*/false);
  // Read before the start-up so the comparison proves the menus take the monochrome console's
  // colour unchanged.
  const std::string before = run.session->con.Color();
  StartCustomerApplication(*run.session);
  EXPECT_EQ(run.session->pub.MENUCLR, before);
  EXPECT_EQ(run.session->pub.PICKCLR, "W/N,N/W,W/N,N/BG,W/N");
}

TEST_F(StartupTest, WithoutMarkerNoRepairAndTablesOpenForTheLoop) {
  Prepare();
  // Taken after Prepare, so equality afterwards means no index file was touched.
  const auto indexes = IndexBytes(dir_.data());
  ScriptedRun run = StartRun(dir_, "1234{Enter}");
  StartCustomerApplication(*run.session);
  EXPECT_FALSE(run.device->ShowedAnywhere("Patientez"));
  EXPECT_EQ(IndexBytes(dir_.data()), indexes) << "no index rebuilt";
  EXPECT_TRUE(MarkerExists());
  store::Workspace& ws = run.session->ws;
  ASSERT_NE(ws.Area(1), nullptr);
  EXPECT_EQ(ws.Area(1)->alias(), "CLIENT");
  EXPECT_FALSE(ws.Area(1)->exclusive());
  ASSERT_NE(ws.Area(2), nullptr);
  EXPECT_EQ(ws.Area(2)->alias(), "STOCK");
  // CLIENT holds its three indexes with the first one (CLIREF) controlling order.
  EXPECT_EQ(ws.Area(1)->OrderCount(), 3);
  EXPECT_EQ(ws.Area(1)->IndexOrd(), 1);
  EXPECT_EQ(ws.Area(1)->IndexKey(1), "CLIREF");
  EXPECT_EQ(ws.Area(1)->IndexKey(2), "SUBSTR(CLINOM,1,5)");
  EXPECT_EQ(ws.Area(1)->IndexKey(3), "CLICP+SUBSTR(CLIVILLE,1,5)");
  EXPECT_EQ(ws.Area(2)->IndexKey(1), "STCOMMREF");
  EXPECT_EQ(ws.Area(2)->IndexKey(2), "STLIB");
  // ATTACH would have been area 6; it must be closed once its values are read.
  EXPECT_EQ(ws.Area(6), nullptr) << "ATTACH closed after reading";
  EXPECT_TRUE(ws.exact());
  EXPECT_TRUE(ws.deleted());
  EXPECT_TRUE(run.session->con.settings().confirm);
  EXPECT_TRUE(run.session->con.settings().wrap);
  EXPECT_FALSE(run.session->con.settings().scoreboard);
  EXPECT_TRUE(run.session->con.CursorOn());
}

TEST_F(StartupTest, MarkerAndRecordsInClearAreScrambledAgainAndEveryIndexRebuilt) {
  DataSetOptions options;
  // customers is indexed from 0, so entries 1 and 3 are records 2 and 4.
  options.customers[1].left_clear = true;  // record 2
  options.customers[3].left_clear = true;  // record 4, after a scrambled one
  Prepare(options);
  SetMarker();
  // Index files left behind by the crash: one lost, one of another table.
  fs::remove(dir_.data() / "CLINOM.NTX");
  // CLIREF.NTX now holds STOCK's index bytes, an index of the wrong table that the repair must
  // replace rather than trust.
  fs::copy_file(dir_.data() / "STCREF.NTX", dir_.data() / "CLIREF.NTX", fs::copy_options::overwrite_existing);
  // Record 1 was scrambled from the start; its bytes before the repair are compared below to show
  // the repair does not scramble it twice.
  const Stored untouched = Read(1);

  ScriptedRun run = StartRun(dir_, "1234{Enter}");
  StartCustomerApplication(*run.session);

  for (int i = 0; i < 7; ++i) EXPECT_TRUE(run.device->Showed(8 + i, 0, kRepairLines[i])) << "line " << i;
  EXPECT_TRUE(run.device->Showed(5, 5, "INDEX FICHIER : CLIENT"));
  EXPECT_TRUE(run.device->Showed(5, 5, "INDEX FICHIER : EVENT"));
  for (int64_t r = 1; r <= 4; ++r) {
    const Stored s = Read(r);
    EXPECT_TRUE(s.scrambled) << "record " << r;
    EXPECT_EQ(s.name, ScrambledName(customers_[r - 1], r)) << "record " << r;
    std::string clear = customers_[r - 1].name;
    clear.resize(40, ' ');
    // From byte 35 on (bytes 36-40 in one-based terms) the pads stop, so the scrambled name must
    // equal the clear one there.
    EXPECT_EQ(s.name.substr(35), clear.substr(35)) << "beyond the pad stays in clear";
  }
  EXPECT_EQ(Read(1).name, untouched.name) << "a record already scrambled is left as it was";

  // Every rebuildable index is sound and holds one key per record.
  store::Workspace ws;
  for (const auto& [tag, table] : RebuiltIndexes()) {
    SCOPED_TRACE(tag);
    store::NtxIndex index;
    ASSERT_TRUE(index.Open((dir_.data() / (tag + ".NTX")).string(), store::OpenMode::kShared));
    ws.Use((dir_.data() / (table + ".DBF")).string(), {}, false);
    // Check lists one entry per key; the count must equal the table's records, so no record is
    // missing or doubled.
    EXPECT_EQ(int64_t(index.Check().size()), ws.Current().LastRec());
    ws.Close();
  }
  store::NtxIndex refs;
  ASSERT_TRUE(refs.Open((dir_.data() / "CLIREF.NTX").string(), store::OpenMode::kShared));
  EXPECT_EQ(refs.header().key_expr, "CLIREF");
  std::vector<std::string> keys;
  for (const store::NtxEntry& e : refs.Check()) keys.push_back(e.key.substr(0, 8));
  // First eight bytes of each key, in index order, which must be the references sorted.
  EXPECT_EQ(keys, (std::vector<std::string>{"C3801004", "C6901001", "C6901002", "C6901003"}));
  store::NtxIndex names;
  ASSERT_TRUE(names.Open((dir_.data() / "CLINOM.NTX").string(), store::OpenMode::kShared));
  for (const store::NtxEntry& e : names.Check())
    EXPECT_EQ(e.key, Read(e.recno).name.substr(0, 5)) << "record " << e.recno;
  EXPECT_TRUE(MarkerExists());
}

// The analyses mode shows customers in clear on its route cards, so it
// repairs after an interrupted run as the customer application does, keeps
// its own run marker while it runs and deletes it when quit.
TEST_F(StartupTest, TheAnalysesModeRepairsAfterAnInterruptedRunToo) {
  DataSetOptions options;
  options.customers[1].left_clear = true;  // record 2
  Prepare(options);
  SetMarker();

  // A typist waiting for each prompt, so the repair's pauses eat no key:
  // the login, then "Q U I T T E R".
  struct Patient : RecordingBackend {
    using RecordingBackend::RecordingBackend;
    // A timed wait gets 0 instead of a key, so only waits without limit (the prompts) take the
    // script's keys and the repair's pauses consume none.
    int ReadKey(int timeout_ms) override { return timeout_ms < 0 ? RecordingBackend::ReadKey(timeout_ms) : 0; }
  };
  // The password, then Enter on the menu's first prompt, "Q U I T T E R", which quits with code 0.
  auto device = std::make_unique<Patient>(console::Keys("1234{Enter}{Enter}"));
  const Patient& typist = *device;
  Session session(std::move(device), Paths(dir_.data(), dir_.local()), [] { return Date::FromYmd(2026, 11, 2); });
  const std::vector<std::string> args = {"analyses"};
  EXPECT_EQ(MAIN(session, args), 0);

  EXPECT_TRUE(typist.Showed(8, 0, kRepairLines[0]));
  for (int64_t r = 1; r <= 4; ++r) EXPECT_TRUE(Read(r).scrambled) << "record " << r;
  EXPECT_EQ(Read(2).name, ScrambledName(customers_[1], 2));
  // The analyses mode removes its marker when quit, so the start-up's repair has run and then
  // ended cleanly.
  EXPECT_FALSE(MarkerExists());
}

TEST_F(StartupTest, ARecordLeftInClearAndThenMarkedDeletedIsScrambledToo) {
  DataSetOptions options;
  options.customers[1].left_clear = true;  // record 2
  Prepare(options);
  {
    store::Workspace ws;
    ws.Use((dir_.data() / "CLIENT.DBF").string(), {}, true);
    // Record 2 is marked deleted while still in clear; the repair must reach it even though
    // deleted records are normally hidden.
    ws.Current().Goto(2);
    ws.Current().Delete();
  }
  SetMarker();
  ScriptedRun run = StartRun(dir_, "1234{Enter}");
  StartCustomerApplication(*run.session);
  EXPECT_TRUE(Read(2).scrambled);
  EXPECT_EQ(Read(2).name, ScrambledName(customers_[1], 2));
  EXPECT_TRUE(run.session->ws.deleted()) << "deleted records hidden again after the repair";
}

TEST_F(StartupTest, IndexesBehindTheTableAreRebuiltWithoutARecordInClear) {
  Prepare();
  // A save killed after its record, before its index updates.
  {
    store::Workspace ws;
    ws.Use((dir_.data() / "CLIENT.DBF").string(), {}, true);
    ws.Current().Goto(3);
    // The key field changes on disk without its index being updated, as a save killed between the
    // two steps leaves it.
    ws.Current().FieldPut("CLICP", Value::Str("01000"));
  }
  SetMarker();
  const auto before = IndexBytes(dir_.data());
  ScriptedRun run = StartRun(dir_, "1234{Enter}");
  StartCustomerApplication(*run.session);
  EXPECT_TRUE(run.device->Showed(5, 5, "INDEX FICHIER : CLIENT"));
  EXPECT_FALSE(run.device->ShowedAnywhere("INDEX FICHIER : EVENT")) << "only CLIENT's indexes";
  // CLICP.NTX changed, so the CLIENT group was rebuilt although no record was in clear.
  EXPECT_NE(IndexBytes(dir_.data())["CLICP"], before.at("CLICP"));
  store::WorkArea& client = *run.session->ws.Area(1);
  // An empty result from VerifyOrder means each of CLIENT's three orders agrees with the table.
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(client.VerifyOrder(n), "") << n;
}

// A save of another table killed after its record, before its index
// updates, without a journal to undo it: the start-up finds the index
// behind its table and rebuilds that table's group only, in both modes.
TEST_F(StartupTest, AnIndexBehindAnyTableASaveWritesIsRebuiltAtTheStart) {
  struct Case {
    std::string file, alias, field, value;
    bool analyses;  // started in the analyses mode
  };
  const std::vector<Case> cases = {
      {"COM", "COM", "COMMANDE", "C77777", false},
      {"FACTA", "FACTA", "FACTURE", "C77777", true},
      {"LITIGE", "LITIGE", "CODE", "957777", false},
      {"EVENT", "EVENT", "BONREF", "957777", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Both folders are emptied and the data set rebuilt for each case, so a record appended by an
    // earlier case cannot leave a later table behind.
    for (const fs::path& folder : {dir_.data(), dir_.local()})
      for (const fs::directory_entry& e : fs::directory_iterator(folder)) fs::remove_all(e.path());
    Prepare();
    {
      store::Workspace ws;
      ws.Use((dir_.data() / (c.file + ".DBF")).string(), {}, true);
      // The appended record and its field reach the table without any index update, leaving that
      // table's indexes one record behind.
      ASSERT_TRUE(ws.Current().AppendBlank());
      ws.Current().FieldPut(c.field, Value::Str(c.value));
      ws.Current().Unlock();
    }
    SetMarker();
    const auto before = IndexBytes(dir_.data());
    if (c.analyses) {
      // A key ends the repair's message, Enter leaves the menu.
      auto device = std::make_unique<RecordingBackend>(console::Keys("1234{Enter} {Enter}"));
      RecordingBackend& shown = *device;
      Session session(std::move(device), Paths(dir_.data(), dir_.local()), [] { return Date::FromYmd(2026, 11, 2); });
      const std::vector<std::string> args = {"analyses"};
      EXPECT_EQ(MAIN(session, args), 0);
      EXPECT_TRUE(shown.ShowedAnywhere("INDEX FICHIER : " + c.alias));
      EXPECT_FALSE(shown.ShowedAnywhere("INDEX FICHIER : CLIENT")) << "only the group behind";
    } else {
      ScriptedRun run = StartRun(dir_, "1234{Enter}");
      StartCustomerApplication(*run.session);
      EXPECT_TRUE(run.device->ShowedAnywhere("INDEX FICHIER : " + c.alias));
      EXPECT_FALSE(run.device->ShowedAnywhere("INDEX FICHIER : CLIENT")) << "only the group behind";
    }
    const toolkit::TableDef& def = *toolkit::FindTable(c.file);
    store::Workspace ws;
    ws.Use((dir_.data() / (c.file + ".DBF")).string(), {}, false);
    for (const toolkit::IndexDef& ix : def.indexes) {
      // Each index is added in turn and the latest one verified, so every index of the table is
      // checked against it.
      ws.Current().SetIndex((dir_.data() / (std::string(ix.tag) + ".NTX")).string());
      EXPECT_EQ(ws.Current().VerifyOrder(ws.Current().OrderCount()), "") << ix.tag;
    }
    // CLIREF's bytes unchanged show CLIENT's group was not rebuilt along with the table that fell
    // behind.
    EXPECT_EQ(IndexBytes(dir_.data())["CLIREF"], before.at("CLIREF")) << "CLIENT's indexes left as they were";
  }
}

TEST_F(StartupTest, MarkerWithNothingInClearShowsTheMessageOnly) {
  Prepare();
  SetMarker();
  const auto indexes = IndexBytes(dir_.data());
  ScriptedRun run = StartRun(dir_, "1234{Enter}");
  StartCustomerApplication(*run.session);
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(run.device->Showed(8 + i, 0, kRepairLines[i])) << i;
  // Once done, the message stays for a key, without its "Patientez" and
  // without a save to name (the journal held none).
  const console::Screen& screen = run.session->con.screen();
  // With nothing to repair, only the first four lines are asserted still on screen; the wait line
  // below is cleared.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(screen.Text(8 + i, 0, int(kRepairLines[i].size())), kRepairLines[i]);
  EXPECT_EQ(screen.Text(15, 0, 41), "   Appuyez sur une touche pour continuer.");
  EXPECT_FALSE(run.device->ShowedAnywhere("Enregistrement annul"));
  EXPECT_FALSE(run.device->ShowedAnywhere("INDEX FICHIER"));
  EXPECT_EQ(IndexBytes(dir_.data()), indexes);
  ASSERT_NE(run.session->ws.Area(1), nullptr);
  // The repair's look at CLIENT must end with the table opened shared again for the main loop.
  EXPECT_FALSE(run.session->ws.Area(1)->exclusive()) << "CLIENT opened shared again after the repair look";
}

TEST_F(StartupTest, NegativeKeyRepairsNothing) {
  // A check value of code-0 characters is met by any negative password.
  DataSetOptions options;
  // Six zero bytes as the stored check value, which per the comment above any negative password
  // meets.
  options.check = std::string(6, '\0');
  options.customers[2].left_clear = true;
  Prepare(options);
  SetMarker();
  const auto indexes = IndexBytes(dir_.data());
  ScriptedRun run = StartRun(dir_, "-1{Enter}");
  StartCustomerApplication(*run.session);
  // The login takes -1 as the key; with a negative key the repair does nothing, so record 3 stays
  // in clear and no index changes.
  EXPECT_EQ(run.session->pub.SEED, -1);
  EXPECT_FALSE(run.device->ShowedAnywhere("Patientez"));
  EXPECT_FALSE(Read(3).scrambled);
  EXPECT_EQ(IndexBytes(dir_.data()), indexes);
}

TEST_F(StartupTest, ReindexLeavesEventOpenExclusively) {
  Prepare();
  ScriptedRun run = StartRun(dir_, "");
  // A whole REINDEX leaves the last table it rebuilt, EVENT, open exclusively in area 1.
  REINDEX(*run.session, "*");
  const console::Screen& screen = run.session->con.screen();
  EXPECT_EQ(screen.Text(5, 5, 21), "INDEX FICHIER : EVENT");
  ASSERT_NE(run.session->ws.Area(1), nullptr);
  EXPECT_EQ(run.session->ws.Area(1)->alias(), "EVENT");
  EXPECT_TRUE(run.session->ws.Area(1)->exclusive());
  EXPECT_TRUE(run.device->Showed(5, 5, "INDEX FICHIER : COM")) << "COM rebuilt under its own name";
  store::NtxIndex event;
  ASSERT_TRUE(event.Open((dir_.data() / "EVENT.NTX").string(), store::OpenMode::kShared));
  EXPECT_TRUE(event.descending());
  // R_IND returns true for group 6 without touching any table.
  EXPECT_TRUE(R_IND(*run.session, 6)) << "a group outside 1-5 does nothing";
}

TEST_F(StartupTest, MainEndsWithCodeZeroAndRemovesTheMarker) {
  Prepare();
  // Esc on the selection, then "OUI" to "QUITTER".
  ScriptedRun run = StartRun(dir_, "1234{Enter}{Esc}O");
  const std::vector<std::string> no_args;
  EXPECT_EQ(MAIN(*run.session, no_args), 0);
  EXPECT_EQ(run.device->pending(), 0u);
  EXPECT_FALSE(MarkerExists());
}

TEST_F(StartupTest, AnyArgumentRunsTheAnalysesModeWithItsOwnLogin) {
  Prepare();
  // The password, then "Q U I T T E R", the menu's first prompt.
  ScriptedRun run = StartRun(dir_, "1234{Enter}{Enter}");
  // Any argument, here "A", selects the analyses mode, which has a login of its own.
  const std::vector<std::string> args = {"A"};
  EXPECT_EQ(MAIN(*run.session, args), 0);
  EXPECT_EQ(run.device->pending(), 0u);
  EXPECT_TRUE(run.device->Showed(6, 5, "MOT DE PASSE ? "));
  EXPECT_TRUE(run.device->Showed(2, 26, "VELDOR EQUIPEMENT - ANALYSES"));
  EXPECT_TRUE(run.device->Showed(8, 25,
                                 "Pr\x82paration Tourn\x82"
                                 "e"));
  EXPECT_FALSE(run.device->ShowedAnywhere("F1 : Aide")) << "the customer loop never ran";
  EXPECT_FALSE(MarkerExists());
  ASSERT_NE(run.session->ws.Area(1), nullptr);
  // The analyses mode opens CLIENT filtered to statuses under 3, with its three indexes.
  EXPECT_EQ(run.session->ws.Area(1)->FilterText(), "VAL(CLISTATUS)<3");
  EXPECT_EQ(run.session->ws.Area(1)->OrderCount(), 3);
}

TEST_F(StartupTest, TheAnalysesModeRefusesAsTheStartUpDoes) {
  Prepare();
  ScriptedRun run = StartRun(dir_, "1{Enter}2{Enter}3{Enter}{Esc}");
  const std::vector<std::string> args = {"analyses"};
  try {
    MAIN(*run.session, args);
    ADD_FAILURE() << "three wrong passwords must end the program";
  } catch (const ProgramEnd& end) {
    // The analyses mode ends with the same access-denied code as the customer start-up.
    EXPECT_EQ(end.code, kAccessDeniedExit);
  }
  EXPECT_TRUE(run.device->ShowedAnywhere("ACCES INTERDIT"));
}

}  // namespace
}  // namespace veldor::scenario
