// The customer menu: the pop-up list of actions on the customer whose card
// is on screen.

#include <algorithm>
#include <cassert>
#include <functional>
#include <string>
#include <vector>

#include "customers/customers.h"
#include "disputes/disputes.h"
#include "events/events.h"
#include "history/history.h"
#include "orders/orders.h"
#include "platform/common/cp850.h"
#include "platform/common/scope_exit.h"
#include "platform/console/keys.h"
#include "platform/console/menu.h"
#include "protection/protection.h"
#include "session/guards.h"
#include "toolkit/tables.h"
#include "toolkit/toolkit.h"

namespace veldor::customers {
namespace {

// The entries, in menu order; the numbers are what MenuTo answers.
enum Entry : int {
  kLeave = 0,  // Esc
  kReturn = 1,
  kChange,
  kComment,
  kPark,
  kOrdersInProgress,
  kNewOrder,
  kHistory,
  kContact,
  kDelete,
};

// The window grows upwards from a fixed bottom-left corner as entries are
// added; the list sits inside it, two columns in from each side.
constexpr int kBottom = 22, kLeft = 50, kWidth = 22;
constexpr int kListLeft = kLeft + 2, kListRight = kLeft + kWidth - 2;

constexpr int kConfirmRow = 20;

std::vector<std::string> EntryTexts() {
  return {"RETOUR   ",          "Modifier ",   "COMMENTAIRE", std::string("Matériel"_cp850),
          "Commandes en cours", "  -  Saisie", "Historique",  "Saisie CONTACT",
          "Suppression"};
}

// Shows the menu over what is on screen, lets the user choose, and puts the
// screen back. Returns the chosen entry, kLeave after Esc.
int Choose(Session& s) {
  const std::vector<std::string> texts = EntryTexts();
  const int top = kBottom - int(texts.size()) - 1;
  console::Screen::Saved under;
  toolkit::WIN(s, top, kLeft, kBottom, kLeft + kWidth, under, "", "");
  s.con.SetColor(s.pub.MENUCLR);
  // The bar spans the whole list, as wide as the window lets it.
  const size_t width = size_t(kListRight - kListLeft + 1);
  std::vector<console::MenuPrompt> prompts;
  for (size_t i = 0; i < texts.size(); ++i) {
    std::string text = texts[i];
    text.resize(std::max(width, text.size()), ' ');
    prompts.push_back({top + 1 + int(i), kListLeft, text.substr(0, width), {}});
  }
  int choice = kLeave;
  {
    const console::SettingGuard wrap(s.con, &console::Console::Settings::wrap, true);
    choice = console::MenuTo(s.con, prompts);
  }
  toolkit::WOUT(s, top, kLeft, kBottom, kLeft + kWidth, under);
  toolkit::HLOFF(s, s.pub.LCD);
  return choice;
}

// Runs `action` with the cursor shown, as the entry screens expect; the
// menu itself runs with it hidden.
template <typename F>
void WithCursor(Session& s, F&& action) {
  const console::CursorGuard shown(s.con, true);
  action();
}

// "Saisie CONTACT": the contact entry needs the event table and the record
// tables open around it; it closes the record tables itself.
void RecordContact(Session& s) {
  const toolkit::TableGuard event(s, toolkit::Table::kEvent);
  disputes::LIT_INIT(s);
  WithCursor(s, [&] { disputes::CRELIT(s, s.pub.fref); });
}

// "Suppression": the customer is shown, and on confirmation marks itself
// deleted (customers are never removed from the file) and leaves the
// current result list for good, so paging through it no longer meets it.
void Delete(Session& s) {
  records::SelectClient(s);
  CLIENT(s, CardMode::kDelete);
  if (!toolkit::CONFIRM(s, kConfirmRow, {}, "N", "CONFIRMATION SUPPRESSION")) return;
  store::WorkArea& client = records::SelectClient(s);
  records::ChangeCustomer(
      s, [](records::CustomerChange& customer) { customer.client().FieldPut("CLISTATUS", Value::Str("3")); });
  if (s.ws.AreaOf("TEMPCLIN") == 0) return;

  // Taking the customer off the list moves CLIENT through the list's
  // relation; CLIENT is put back on the customer afterwards, in clear again
  // and locked, as the caller holds it.
  const bool prospect = IsProspect(client.FieldGet("CLIREF").str());
  records::AwayFromCustomer(s, [&] {
    const AreaGuard back(s);
    s.ws.Select("TEMPCLIN");
    store::WorkArea& list = s.ws.Current();
    const int64_t row = list.RecNo();
    list.Delete();
    list.Pack();
    // The list's counters go on counting what the list holds.
    SelectionVars& vars = s.Vars<SelectionVars>();
    if (vars.N_Rec.is_num()) vars.N_Rec = Value::Num(vars.N_Rec.num() - 1);
    if (!prospect && vars.N_Cli.is_num()) vars.N_Cli = Value::Num(vars.N_Cli.num() - 1);
    // The row before the deleted one; when the first row went, the new
    // first row, so that the list never stands on a row that is not there.
    list.Goto(std::max<int64_t>(row - 1, 1));
  });
}

// One entry of the menu other than leaving and deleting.
void Run(Session& s, int choice) {
  switch (choice) {
    case kChange:
      // The card's fields are edited in place and written scrambled at once.
      WithCursor(s,
                 [&] { records::ChangeCustomer(s, [&s](records::CustomerChange&) { CLIENT(s, CardMode::kChange); }); });
      break;
    case kComment:
      WithCursor(s,
                 [&] { events::T_COMMENT(s, events::CommentMode::kChange, [&s] { CLIENT(s, CardMode::kDisplay); }); });
      break;
    case kPark:
      WithCursor(s, [&] { records::ChangeCustomer(s, [&s](records::CustomerChange&) { CLIPARC(s); }); });
      break;
    case kOrdersInProgress: history::CC(s, s.pub.fref); break;
    case kNewOrder: WithCursor(s, [&] { orders::S_COMM(s, "1"); }); break;
    case kHistory: events::EV(s, s.pub.fref); break;
    case kContact: RecordContact(s); break;
    default: break;
  }
}

// The card again, under the menu.
void RedrawCard(Session& s) {
  records::SelectClient(s);
  CLIENT(s, CardMode::kDisplay);
  s.con.SetCursor(false);
}

}  // namespace

void CLMENU(Session& s, const std::function<void()>& key_bar) {
  assert(s.ws.Area("CLIENT") != nullptr && s.ws.Area("CLIENT")->IsLocked() &&
         "the caller holds the card's customer locked");
  assert((s.ws.Area("CLIENT")->FieldPos("CLISCRAMBL") < 0 || !s.ws.Area("CLIENT")->FieldGet("CLISCRAMBL").logical()) &&
         "the card's customer is in clear");
  const AreaGuard area(s);
  const console::ColorGuard colour(s.con);
  const console::CursorGuard cursor(s.con);
  // The menu takes the card's keys away while it runs and gives the card
  // its key bar back however it ends.
  toolkit::KEYSOFF(s);
  const ScopeExit bar([&key_bar] { key_bar(); });
  s.con.Clear(24, 0, 24, console::Screen::kCols - 1);

  for (;;) {
    const int choice = Choose(s);
    if (choice == kLeave || choice == kReturn) return;
    if (choice == kDelete) {
      // Given up while waiting, the deletion leaves the card as it was.
      if (toolkit::UnlessAbandoned([&s] { Delete(s); })) {
        s.con.Stuff({console::key::kEsc});
        return;
      }
      RedrawCard(s);
      continue;
    }
    // Giving up a wait in an entry comes back to this menu over the card.
    toolkit::UnlessAbandoned([&] { Run(s, choice); });
    RedrawCard(s);
  }
}

}  // namespace veldor::customers
