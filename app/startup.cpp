#include <filesystem>
#include <set>

#include "app/app.h"
#include "analyses/analyses.h"
#include "app/help.h"
#include "app/key_bar.h"
#include "platform/common/cp850.h"
#include "platform/store/error.h"
#include "platform/store/file.h"
#include "platform/store/share_probe.h"
#include "protection/protection.h"
#include "records/records.h"
#include "toolkit/catalogue.h"
#include "toolkit/tables.h"
#include "toolkit/toolkit.h"

namespace veldor {
namespace {

using namespace veldor::literals;

// The login's place on the screen.
constexpr int kLoginRow = 6, kLoginCol = 5;

// The message of the recovery, rows 8 to 14 from column 0.
constexpr std::string_view kRepairLines[] = {
    "   La dernière fois que l'ordinateur était arreté, vous n'aviez pas"_cp850,
    "   quitté le programme. Par consequent, il est nécessaire de réparer"_cp850,
    "   les fichiers. Il est aussi possible que les dernières modifications"_cp850,
    "   (et/ou saisie) n'ont pas été enregistrées."_cp850,
    "",
    "   Patientez S.V.P.",
    "",
};
constexpr int kRepairRow = 7, kRepairCol = 2;

void WriteMarker(Session& s) {
  const std::filesystem::path path = RunMarkerPath(s);
  if (!Paths::WritePrivateFile(path, s.pub.M_Control))
    throw store::StoreError(path.string(), "the run marker cannot be written");
}

// Once logged in, in either mode: the repair after an interrupted run, the
// station's temporary index a killed route preparation left, and the run
// marker of this run.
void RepairAndMark(Session& s) {
  RecoverInterruptedRun(s);
  std::error_code ec;
  std::filesystem::remove(s.paths.File("C:TEMP", ".NTX"), ec);
  WriteMarker(s);
}

// The warning before the login on a shared folder head office has not
// found fit, rows 5 to 12.
constexpr int kShareRow = 5;
constexpr int kShareExit = 3;

}  // namespace

void ConfirmShare(Session& s) {
  const std::string folder = s.paths.data().string();
  if (!store::RemoteFileSystem(folder)) return;
  const std::optional<store::ShareVerdict> verdict = store::ReadShareVerdict(folder);
  if (verdict && verdict->fit) return;
  s.con.ClearScreen();
  const std::string kind = store::FileSystemKind(folder);
  const std::string said =
      verdict ? std::string("   que le siège a trouvé inapte le "_cp850) + verdict->date.substr(0, 10) + "."
              : std::string("   que le siège n'a pas encore vérifié (veldor-db share-check)."_cp850);
  const std::string lines[] = {
      std::string("   ATTENTION : les fichiers sont sur un dossier partagé ("_cp850) + kind + ")",
      said,
      "",
      std::string("   Sur un partage qui ne tient pas les postes à jour, les"_cp850),
      std::string("   enregistrements de plusieurs postes peuvent se perdre sans message."_cp850),
      std::string("   Prévenez le siège avant de travailler à plusieurs sur ce dossier."_cp850),
  };
  int row = kShareRow;
  for (const std::string& line : lines) s.con.Say(row++, 0, line);
  if (!toolkit::CONFIRM(s, row + 1, {}, "N", "CONTINUER QUAND MEME ?")) throw ProgramEnd{kShareExit};
  s.con.ClearScreen();
}

std::filesystem::path RunMarkerPath(const Session& s) { return s.paths.File(kRunMarker, ".MVF"); }

void SetEnvironment(Session& s) {
  s.con.SetCursor(true);
  console::Console::Settings& c = s.con.settings();
  c.confirm = true;
  c.scoreboard = false;
  c.wrap = true;
  s.ws.set_deleted(true);
  s.ws.set_exact(true);
  s.help = HELP_ME;
}

namespace {

// The repair covers every table a save of the station writes, with the
// group that rebuilds its indexes: CLIENT (card, comment, park, creation,
// deletion, balance), the order headers and lines, the contact records and
// their events. ATTACH, the other one, has no index and its one record is
// rewritten whole by a single write; the work tables are rewritten at every
// use. A save the journal recorded is undone before this check; the check
// catches what no journal covers (a kill in a program without one, a copy
// of the folder taken mid-save).
struct RepairedTable {
  std::string_view file;
  int group;  // its rebuild group
};
constexpr RepairedTable kRepaired[] = {
    {"CLIENT", 2}, {"COM", 3}, {"FACTA", 4}, {"LITIGE", 5}, {"EVENT", 5},
};

// Deleted records stay in view for the length of the repair: one left in
// clear and then marked deleted is still a customer in clear.
class DeletedInView {
 public:
  explicit DeletedInView(store::Workspace& ws) : ws_(ws), was_(ws.deleted()) { ws_.set_deleted(false); }
  ~DeletedInView() { ws_.set_deleted(was_); }
  DeletedInView(const DeletedInView&) = delete;
  DeletedInView& operator=(const DeletedInView&) = delete;

 private:
  store::Workspace& ws_;
  bool was_;
};

// Scrambles every record left in clear and marks deleted the records a
// creation left half-made (appended and live, without the reference and
// status it gives them); true when a record was found in clear.
bool ScrambleLeftovers(Session& s) {
  store::WorkArea& client = toolkit::Use(s, toolkit::Table::kClient, {toolkit::OpenAs::Mode::kExclusive, false});
  client.AbandonMemoTail();  // a memo written before the kill, never referenced
  bool in_clear = false;
  {
    const DeletedInView all(s.ws);
    client.Eval([&] {
      if (!client.Deleted() && client.FieldGet("CLIREF").blank() && client.FieldGet("CLISTATUS").blank())
        client.Delete();
      if (!client.FieldGet("CLISCRAMBL").logical()) in_clear = SCRAM_CLI(s, s.pub.SEED) || in_clear;
    });
  }
  s.ws.Close();
  return in_clear;
}

// Abandons the memo tail of table `file` (if the folder has it); true when
// its indexes open, carry the catalogue's keys and hold exactly the keys of
// the records. The table is opened exclusively, as the repair opens every
// table: no other station may write while its keys are read.
bool IndexesExact(Session& s, std::string_view file) {
  std::error_code ec;
  if (!std::filesystem::exists(s.paths.File(file, ".DBF"), ec)) return true;  // a folder without it
  toolkit::NET_USE(s, 1, file, true, "");
  store::WorkArea& table = s.ws.Current();
  const toolkit::TableDef& def = *toolkit::FindTable(file);
  if (def.has_memo()) table.AbandonMemoTail();  // a memo written before the kill, never referenced
  bool exact = true;
  try {
    for (const toolkit::IndexDef& index : def.indexes) {
      if (index.origin != toolkit::IndexOrigin::kRebuildable) continue;
      table.SetIndex(s.paths.File(index.tag, ".NTX").string());
      const int n = table.OrderCount();
      exact = exact && toolkit::KeyMatches(def, index, table.IndexKey(n), table.IndexDescending(n)) &&
              table.VerifyOrder(n).empty();
    }
  } catch (const store::StoreError&) {
    exact = false;  // missing, or damaged beyond opening
  }
  s.ws.Close();
  return exact;
}

}  // namespace

bool RecoverInterruptedRun(Session& s) {
  std::error_code ec;
  if (!std::filesystem::exists(RunMarkerPath(s), ec) || s.pub.SEED == -1) return false;

  s.con.ClearScreen();
  s.con.SetPos(kRepairRow, kRepairCol);
  int row = kRepairRow;
  for (std::string_view line : kRepairLines) s.con.Say(++row, 0, line);
  s.con.Refresh();

  if (ScrambleLeftovers(s)) {
    REINDEX(s, "*");
    return true;
  }
  // A save killed between its writes leaves the indexes behind the table;
  // a group is rebuilt once, however many of its tables are behind.
  std::set<int> rebuilt;
  for (const RepairedTable& t : kRepaired)
    if (!rebuilt.contains(t.group) && !IndexesExact(s, t.file)) {
      R_IND(s, t.group);
      rebuilt.insert(t.group);
    }
  return !rebuilt.empty();
}

void StartCustomerApplication(Session& s) {
  SetEnvironment(s);
  s.pub = PublicState{};
  records::RecoverSaves(s);
  toolkit::ReadConfiguration(s);
  toolkit::ChooseColourSets(s);
  ConfirmShare(s);
  s.con.ClearScreen();
  s.GetList.Clear();
  s.pub.MT = kApplicationTitle;
  s.pub.SEED = PasswordKey(READ_SEED(s, kLoginRow, kLoginCol, s.pub.MT, s.pub.M_Reg));
  s.pub.F_Ran = RANDOM(s.pub.SEED, kFixedPadLength, kPadRange);
  RepairAndMark(s);

  // CLIENT's indexes in the catalogue's order, the one records::ClientOrder
  // numbers them by.
  toolkit::Use(s, toolkit::Table::kClient);
  toolkit::Use(s, toolkit::Table::kStock);
}

int MAIN(Session& s, std::span<const std::string> args) {
  if (!args.empty()) {
    SetEnvironment(s);
    ConfirmShare(s);
    analyses::PRINTA(
        s, [&s] { P_KON(s); }, [&s] { RepairAndMark(s); });
    std::error_code ec;
    std::filesystem::remove(RunMarkerPath(s), ec);
    return 0;
  }
  StartCustomerApplication(s);
  MAIN_LOOP(s);
  return 0;
}

}  // namespace veldor
