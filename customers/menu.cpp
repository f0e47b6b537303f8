// The customer menu: the pop-up list of actions on the customer whose card
// is on screen.

#include <algorithm>
#include <string>
#include <vector>

#include "customers/customers.h"
#include "customers/menu_entries.h"
#include "disputes/disputes.h"
#include "platform/common/cp850.h"
#include "platform/console/keys.h"
#include "platform/console/menu.h"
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

constexpr int kEventArea = 12;
constexpr int kEventWait = 30;
constexpr int kConfirmRow = 20;

std::vector<std::string> EntryTexts() {
  return {"RETOUR   ",  "Modifier ",   "COMMENTAIRE",    std::string("Matériel"_cp850), "Commandes en cours",
          "  -  Saisie", "Historique", "Saisie CONTACT", "Suppression"};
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
  const bool wrap = s.con.settings().wrap;
  s.con.settings().wrap = true;
  const int choice = console::MenuTo(s.con, prompts);
  s.con.settings().wrap = wrap;
  toolkit::WOUT(s, top, kLeft, kBottom, kLeft + kWidth, under);
  toolkit::HLOFF(s, s.pub.LCD);
  return choice;
}

// Runs `action` with the cursor shown, as the entry screens expect.
template <typename F>
void WithCursor(Session& s, F&& action) {
  s.con.SetCursor(true);
  action();
  s.con.SetCursor(false);
}

// "Saisie CONTACT": the contact entry needs the event table and the record
// tables open around it; it closes the record tables itself.
void RecordContact(Session& s) {
  toolkit::NET_USE(s, kEventArea, "EVENT", false, kEventWait, "EVENT,EVECODE");
  disputes::LIT_INIT(s);
  s.pub.HCODE = Value::Str("");
  s.pub.MRCODE = Value::Num(1);
  s.pub.MCLI = Value::Str(s.pub.fref);
  WithCursor(s, [&] { disputes::CRELIT(s); });
  s.ws.Close(kEventArea);
}

// "Suppression": the customer is shown, and on confirmation marks itself
// deleted (customers are never removed from the file) and leaves the
// current result list for good, so paging through it no longer meets it.
void Delete(Session& s) {
  s.ws.Select("CLIENT");
  CLIENT(s, 3);
  if (!toolkit::CONFIRM(s, kConfirmRow, {}, "N", "CONFIRMATION SUPPRESSION")) return;
  s.ws.Select("CLIENT");
  store::WorkArea& client = s.ws.Current();
  client.FieldPut("CLISTATUS", Value::Str("3"));
  const int64_t customer = client.RecNo();
  if (s.ws.AreaOf("TEMPCLIN") != 0) {
    s.ws.Select("TEMPCLIN");
    store::WorkArea& list = s.ws.Current();
    const int64_t row = list.RecNo();
    list.Delete();
    list.Pack();
    // The row before the deleted one; when the first row went, the new
    // first row, so that the list never stands on a row that is not there.
    list.Goto(std::max<int64_t>(row - 1, 1));
    s.ws.Select("CLIENT");
    // Moving the list moved CLIENT through the relation: back to the
    // customer the caller holds locked and will scramble again.
    client.Goto(customer);
  }
}

}  // namespace

void CLMENU(Session& s, const std::function<void()>& key_bar) {
  s.pub.HCODE = Value::Str("");
  s.pub.MRCODE = Value::Num(1);
  toolkit::KEYSOFF(s);
  s.con.Clear(24, 0, 24, console::Screen::kCols - 1);

  for (;;) {
    const int choice = Choose(s);
    switch (choice) {
      case kLeave:
      case kReturn:
        key_bar();
        return;
      case kDelete:
        Delete(s);
        key_bar();
        s.con.Stuff({console::key::kEsc});
        return;
      case kChange:
        WithCursor(s, [&] { CLIENT(s, 2); });
        break;
      case kComment:
        WithCursor(s, [&] { menu_entries::CommentEditor(s); });
        break;
      case kPark:
        WithCursor(s, [&] { CLIPARC(s); });
        break;
      case kOrdersInProgress:
        menu_entries::OrdersInProgress(s);
        break;
      case kNewOrder:
        WithCursor(s, [&] { menu_entries::NewOrder(s); });
        break;
      case kHistory:
        menu_entries::EventHistory(s);
        break;
      case kContact:
        RecordContact(s);
        break;
      default:
        break;
    }
    s.ws.Select("CLIENT");
    CLIENT(s, 4);
    s.con.SetCursor(false);
  }
}

}  // namespace veldor::customers
