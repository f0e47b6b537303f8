#include <filesystem>
#include <optional>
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
// Once the repair is done: what it undid, and how long its text stays
// without a key.
constexpr int kUndoneRow = 13, kRepairKeyRow = 15;
constexpr double kRepairSeconds = 10;
constexpr std::string_view kRepairKey = "   Appuyez sur une touche pour continuer.";

// The line that names the save a start undid.
std::string UndoneLine(records::UndoneSave undone) {
  std::string_view what;
  switch (undone) {
    case records::UndoneSave::kNone: return {};
    case records::UndoneSave::kOrder: what = "une commande"; break;
    case records::UndoneSave::kContact: what = "un contact ou un litige"; break;
    case records::UndoneSave::kCustomer: what = "une fiche client"; break;
    case records::UndoneSave::kOther: what = "une modification"; break;
  }
  return std::string("   Enregistrement annulé : "_cp850) + std::string(what) + std::string(" (à refaire)."_cp850);
}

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

namespace {

// The repair itself, under its text; true when it rebuilt indexes.
bool Repair(Session& s) {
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

// The repair's text; once it is done, without its "Patientez".
void ShowRepairText(Session& s, bool done) {
  s.con.ClearScreen();
  s.con.SetPos(kRepairRow, kRepairCol);
  int row = kRepairRow;
  for (std::string_view line : kRepairLines) {
    ++row;
    if (!(done && line.starts_with("   Patientez"))) s.con.Say(row, 0, line);
  }
  s.con.Refresh();
}

}  // namespace

bool RecoverInterruptedRun(Session& s) {
  std::error_code ec;
  if (!std::filesystem::exists(RunMarkerPath(s), ec) || s.pub.SEED == -1) return false;

  ShowRepairText(s, false);
  const bool rebuilt = Repair(s);
  // The rebuild drew its own screens: the text comes back to be read, with
  // the save the start undid, until a key or for a while.
  ShowRepairText(s, true);
  records::UndoneSave& undone = s.Vars<records::RecoveryVars>().undone;
  if (const std::string line = UndoneLine(undone); !line.empty()) s.con.Say(kUndoneRow, 0, line);
  undone = records::UndoneSave::kNone;
  s.con.Say(kRepairKeyRow, 0, kRepairKey);
  s.con.InKey(kRepairSeconds);
  return rebuilt;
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

namespace {

// The file whose exclusive open holds a state folder for one program's run.
constexpr std::string_view kHoldFile = "C:\\POSTE.LCK";
// The analyses mode's own state folder, inside the station's, when it runs
// beside the customer application.
constexpr std::string_view kBesideFolder = "ANALYSES";
// Exit status of a second customer application refused.
constexpr int kAlreadyRunning = 3;
// How long the refusal stays up without a key.
constexpr double kRefusalSeconds = 10;

constexpr std::string_view kAlreadyRunningLines[] = {
    "   Le programme est déjà ouvert sur ce poste, dans une autre fenêtre."_cp850,
    "   Revenez-y, ou quittez-le avant d'en ouvrir un autre.",
    "",
    "   Appuyez sur une touche.",
};

// Holds the state folder of `paths` for as long as the returned file stays
// open: nullopt when another program of this user holds it. Locks of open
// file descriptions end with the process, so a killed program holds
// nothing.
std::optional<store::File> HoldFolder(const Paths& paths) {
  const std::filesystem::path path = paths.File(kHoldFile, ".LCK");
  std::error_code ec;
  if (!std::filesystem::exists(path, ec) && !Paths::WritePrivateFile(path, ""))
    throw store::StoreError(path.string(), "cannot create");
  store::File hold;
  if (!hold.Open(path.string(), store::OpenMode::kExclusive)) return std::nullopt;
  return hold;
}

// Ends a second customer application before it touches anything: the first
// one's save in progress, its run marker and its work files are its own.
[[noreturn]] void RefuseSecondRun(Session& s) {
  s.con.ClearScreen();
  int row = kRepairRow;
  for (std::string_view line : kAlreadyRunningLines) s.con.Say(++row, 0, line);
  s.con.InKey(kRefusalSeconds);
  s.con.ClearScreen();
  throw ProgramEnd{kAlreadyRunning};
}

// The analyses mode beside a running customer application: a folder of its
// own for its work files (the selection list, the route's index), and no
// journal, repair or run marker of the station's.
Paths BesidePaths(const Paths& station) {
  const std::filesystem::path folder = station.local() / kBesideFolder;
  std::error_code ec;
  std::filesystem::create_directory(folder, ec);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
  if (!std::filesystem::is_directory(folder, ec)) throw store::StoreError(folder.string(), "cannot create");
  return Paths(station.data(), folder);
}

}  // namespace

int MAIN(Session& s, std::span<const std::string> args) {
  // Before anything reads the journal: a save in progress in another
  // program of this station is not a killed one.
  std::optional<store::File> hold = HoldFolder(s.paths);
  if (!args.empty()) {
    SetEnvironment(s);
    ConfirmShare(s);
    if (hold) {
      analyses::PRINTA(
          s, [&s] { P_KON(s); }, [&s] { RepairAndMark(s); });
      std::error_code ec;
      std::filesystem::remove(RunMarkerPath(s), ec);
      return 0;
    }
    s.paths = BesidePaths(s.paths);
    hold = HoldFolder(s.paths);
    if (!hold) RefuseSecondRun(s);
    analyses::PRINTA(
        s, [&s] { P_KON(s); },
        [&s] {
          std::error_code ec;
          std::filesystem::remove(s.paths.File("C:TEMP", ".NTX"), ec);
        });
    return 0;
  }
  if (!hold) RefuseSecondRun(s);
  StartCustomerApplication(s);
  MAIN_LOOP(s);
  return 0;
}

}  // namespace veldor
