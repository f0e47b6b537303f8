#include <filesystem>

#include "app/app.h"
#include "analyses/analyses.h"
#include "app/help.h"
#include "app/key_bar.h"
#include "platform/common/cp850.h"
#include "platform/store/error.h"
#include "protection/protection.h"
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

// ATTACH's first record into the public state; the table is closed again.
void ReadConfiguration(Session& s) {
  toolkit::NET_USE(s, 6, "ATTACH", true, 0, "");
  store::WorkArea& attach = s.ws.Current();
  attach.GoTop();
  // Without its record every check value is blank and no password passes.
  if (attach.Eof()) throw store::StoreError(attach.path(), "the configuration record is missing");
  const Value date = attach.FieldGet("DATE_MAX");
  s.pub.MDAT_MAX = date.is_date() ? date.date() : Date();
  s.pub.M_Reg = attach.FieldGet("REGION");
  s.pub.M_Resp = attach.FieldGet("OWNER");
  const Value check = attach.FieldGet("PCON");
  s.pub.M_Control = check.is_str() ? check.str() : std::string();
  const Value lcd = attach.FieldGet("LCD_SCREEN");
  s.pub.LCD = lcd.is_bool() && lcd.logical();
  s.ws.Close();
}

void WriteMarker(Session& s) {
  const std::filesystem::path path = RunMarkerPath(s);
  if (!Paths::WritePrivateFile(path, s.pub.M_Control))
    throw store::StoreError(path.string(), "the run marker cannot be written");
}

}  // namespace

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

bool RecoverInterruptedRun(Session& s) {
  std::error_code ec;
  if (!std::filesystem::exists(RunMarkerPath(s), ec) || s.pub.SEED == -1) return false;

  s.con.ClearScreen();
  s.con.SetPos(kRepairRow, kRepairCol);
  int row = kRepairRow;
  for (std::string_view line : kRepairLines) s.con.Say(++row, 0, line);
  s.con.Refresh();

  toolkit::NET_USE(s, 1, "CLIENT", true, 20, "");
  store::WorkArea& client = s.ws.Current();
  if (!client.Locate("!CLISCRAMBL")) return false;
  for (; !client.Eof(); client.Skip()) SCRAM_CLI(s, s.pub.SEED);
  s.ws.Close();
  REINDEX(s, "*");
  return true;
}

void StartCustomerApplication(Session& s) {
  SetEnvironment(s);
  s.pub = PublicState{};
  ReadConfiguration(s);
  toolkit::ChooseColourSets(s);
  s.con.ClearScreen();
  s.GetList.Clear();
  s.pub.MT = kApplicationTitle;
  s.pub.SEED = PasswordKey(READ_SEED(s, kLoginRow, kLoginCol, s.pub.MT, s.pub.M_Reg));
  s.pub.F_Ran = RANDOM(s.pub.SEED, kFixedPadLength, kPadRange);
  RecoverInterruptedRun(s);
  WriteMarker(s);

  toolkit::NET_USE(s, 1, "CLIENT", false, 20, "");
  store::WorkArea& client = s.ws.Current();
  client.ClearIndexes();
  // Attached in the order records::ClientOrder numbers them.
  for (std::string_view tag : {"CLIREF", "CLINOM", "CLICP"}) client.SetIndex(s.paths.File(tag, ".NTX").string());
  toolkit::NET_USE(s, 2, "STOCK", false, 20, "STCREF,STRLIB");
}

int MAIN(Session& s, std::span<const std::string> args) {
  if (!args.empty()) {
    SetEnvironment(s);
    analyses::PRINTA(s, [&s] { P_KON(s); });
    return 0;
  }
  StartCustomerApplication(s);
  MAIN_LOOP(s);
  return 0;
}

}  // namespace veldor
