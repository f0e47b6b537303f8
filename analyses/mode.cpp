// The analyses mode: the program started with an argument opens the
// customer table on its own, logs the representative in as the start-up
// does and offers its menu until "Q U I T T E R".

#include <string>
#include <vector>

#include "analyses/analyses.h"
#include "analyses/screen.h"
#include "platform/common/cp850.h"
#include "platform/console/keys.h"
#include "platform/console/menu.h"
#include "protection/protection.h"
#include "records/records.h"
#include "session/guards.h"
#include "toolkit/tables.h"
#include "toolkit/toolkit.h"

namespace veldor::analyses {
namespace {

using namespace veldor::literals;

constexpr int kLoginRow = 6, kLoginCol = 5;

// The menu: its prompts, the box around them, and what each one is.
enum Choice { kQuit = 1, kRoute = 2, kSector = 3 };
constexpr int kPromptCol = 25;
constexpr int kBoxTop = 5, kBoxLeft = 20, kBoxBottom = 10, kBoxRight = 60;
constexpr int kTitleBoxTop = 1, kTitleBoxBottom = 3;

constexpr std::string_view kContinue = "Press any key to continue...";

// CLIENT shared in area 1 with its orders as the start-up attaches them,
// showing live records only.
void OpenClient(Session& s) {
  store::WorkArea& client = toolkit::Use(s, toolkit::Table::kClient);
  client.SetFilter(records::kLiveFilter);
  client.GoTop();
}

int Menu(Session& s, int last) {
  toolkit::HLOFF(s, s.pub.LCD);
  s.con.ClearScreen();
  s.GetList.Clear();
  records::SelectClient(s).GoTop();
  s.con.Say(kTitleRow, console::CentredCol(int(kMenuTitle.size())), kMenuTitle);
  s.con.Box(kBoxTop, kBoxLeft, kBoxBottom, kBoxRight, console::Console::kSingle);
  s.con.Box(kTitleBoxTop, kBoxLeft, kTitleBoxBottom, kBoxRight, console::Console::kDouble);
  const std::vector<console::MenuPrompt> prompts = {
      {6, kPromptCol, "Q U I T T E R", ""},
      {8, kPromptCol, std::string("Préparation Tournée"_cp850), ""},
      {9, kPromptCol, "Analyse Secteur", ""},
  };
  return console::MenuTo(s.con, prompts, last);
}

// The analysis, then its result until a key; F6 prints it meanwhile.
void AnalyseSector(Session& s) {
  const SectorAnalysis result = ANAL_SECTEUR(s);
  const console::KeyGuard print(s.con, console::key::kF6, [&s, &result] { PRINT_SECTEUR(s, result); });
  s.con.Say(s.con.Row() + 1, 0, kContinue);
  s.con.WaitKey(0);
}

}  // namespace

void PRINTA(Session& s, const std::function<void()>& route_key_bar, const std::function<void()>& repair) {
  records::RecoverSaves(s);
  s.con.ClearScreen();
  s.GetList.Clear();
  s.pub = PublicState{};
  toolkit::ReadConfiguration(s);
  toolkit::ChooseColourSets(s);
  s.pub.SEED = PasswordKey(READ_SEED(s, kLoginRow, kLoginCol, kMenuTitle, s.pub.M_Reg));
  s.pub.F_Ran = RANDOM(s.pub.SEED, kFixedPadLength, kPadRange);
  repair();
  OpenClient(s);

  int last = kQuit;
  for (;;) {
    const int choice = Menu(s, last);
    if (choice != 0) last = choice;
    switch (choice) {
      case kQuit: return;
      // Giving up a wait in the route or the analysis comes back here.
      case kRoute: toolkit::UnlessAbandoned([&] { PREP_TOUR(s, route_key_bar); }); break;
      case kSector: toolkit::UnlessAbandoned([&s] { AnalyseSector(s); }); break;
      default: break;
    }
  }
}

}  // namespace veldor::analyses
