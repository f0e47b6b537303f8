// The customer's comment: shown in its window, changed in the memo editor,
// printed or erased from a small menu beside it.

#include <string>
#include <vector>

#include "events/events.h"
#include "platform/common/scope_exit.h"
#include "platform/console/keys.h"
#include "platform/console/memoedit.h"
#include "platform/console/picklist.h"
#include "platform/printer/printer.h"
#include "records/records.h"
#include "session/guards.h"
#include "toolkit/toolkit.h"

namespace veldor::events {
namespace {

// The comment window and the editing area inside it.
constexpr int kTop = 5, kLeft = 5, kBottom = 23, kRight = 76;
constexpr int kTextTop = 6, kTextLeft = 7, kTextBottom = 22, kTextRight = 74;
// The menu window and its choice list.
constexpr int kMenuTop = 17, kMenuLeft = 57, kMenuBottom = 22, kMenuRight = 75;
constexpr int kChoiceTop = 18, kChoiceLeft = 59, kChoiceBottom = 21, kChoiceRight = 74;
constexpr std::string_view kTitle = "COMMENTAIRE";

enum Entry : int { kLeave = 0, kReturn, kChange, kPrint, kErase };

// The printed comment: the heading on row 2, the text from row 5 in lines
// of at most 62 characters.
constexpr int kPrintHeadRow = 2, kPrintCol = 4, kPrintFirstRow = 5;
constexpr int kPrintWidth = 62, kPrintTab = 4;

int Choose(Session& s) {
  static const std::vector<std::string> entries = {"RETOUR   ", "Modifier ", "Imprimer ", "Supprimer"};
  const console::ColorGuard colour(s.con);
  console::Screen::Saved under;
  toolkit::WIN(s, kMenuTop, kMenuLeft, kMenuBottom, kMenuRight, under, kTitle);
  if (!s.pub.MENUCLR.empty()) s.con.SetColor(s.pub.MENUCLR);
  const int choice = console::PickList(s.con, kChoiceTop, kChoiceLeft, kChoiceBottom, kChoiceRight, entries);
  toolkit::HLOFF(s, s.pub.LCD);
  toolkit::WOUT(s, kMenuTop, kMenuLeft, kMenuBottom, kMenuRight, under);
  return choice;
}

void Show(Session& s, store::WorkArea& client) {
  console::MemoDraw(s.con, client.FieldGet("COMMENTAIR").str(), kTextTop, kTextLeft, kTextBottom, kTextRight);
}

// The comment becomes `text` and the customer is marked changed, written
// scrambled at once. A text that came back unchanged is not written again,
// so that head office's bytes and memo block stay as they are.
void Store(Session& s, const std::string& text) {
  records::ChangeCustomer(s, [&text](records::CustomerChange& customer) {
    store::WorkArea& client = customer.client();
    if (text != client.FieldGet("COMMENTAIR").str()) client.FieldPut("COMMENTAIR", Value::Str(text));
    records::MarkChangedForHeadOffice(client);
  });
}

void Change(Session& s, store::WorkArea& client) {
  // The help hint stands alone on the window's foot while the editor runs,
  // in place of the window's own text, which comes back afterwards.
  const console::Screen::Saved foot = s.con.Save(kBottom, kLeft + 1, kBottom, kRight - 1);
  const ScopeExit back([&s, &foot] { s.con.Restore(foot); });
  {
    const console::ColorGuard colour(s.con);
    toolkit::HLON(s);
    s.con.Say(kBottom, kLeft + 1, std::string(size_t(kRight - kLeft - 1), console::Console::kDouble[5]));
  }
  s.con.Say(kBottom, 34, "F1 pour Aide");
  const std::string text = client.FieldGet("COMMENTAIR").str();
  // Abandoning the editor gives the old text back, which is not written
  // again; the customer counts as changed after any edit all the same.
  Store(s, console::MemoEdit(s.con, text, kTextTop, kTextLeft, kTextBottom, kTextRight));
}

void Print(Session& s, store::WorkArea& client) {
  printer::PrintJob& job = printer::DC_PRINTERON(s.printer, s.con, {"", "commentaire-client"});
  // A failure half way abandons the job unwritten rather than leave it open.
  bool ended = false;
  const ScopeExit abandon([&] {
    if (!ended) s.printer.object() = printer::PrintJob();
  });
  if (job.lActive()) {
    const std::string head = "COMMENTAIRE Client : " + client.FieldGet("CLIREF").str();
    job.AtSay(kPrintHeadRow, kPrintCol, head);
    job.AtSay(kPrintHeadRow, kPrintCol + int(head.size()) + 2, client.FieldGet("CLINOM").str());
    // A comment longer than the sheet goes on at the next rows; the job
    // carries such rows over to the next sheet.
    const std::vector<std::string> lines =
        records::PrintedLines(client.FieldGet("COMMENTAIR").str(), kPrintWidth, kPrintTab);
    for (size_t n = 0; n < lines.size(); ++n) job.AtSay(kPrintFirstRow + int(n), kPrintCol, lines[n]);
    job.Eject();
  }
  ended = true;
  printer::DC_PRINTEROFF(s.printer, s.con);
}

void Erase(Session& s) {
  const bool erase = toolkit::CONFIRM(s, 21, 3, "N", "EFFACE COMMENTAIRE : ");
  s.con.Clear(21, 3, 21, console::Screen::kCols - 1);
  if (erase) Store(s, "");
}

}  // namespace

void T_COMMENT(Session& s, CommentMode mode, const std::function<void()>& card) {
  (void)mode;  // the customer menu's one way in
  const AreaGuard area(s);
  store::WorkArea& client = records::SelectClient(s);
  console::Screen::Saved under;
  toolkit::WIN(s, kTop, kLeft, kBottom, kRight, under, kTitle);
  const ScopeExit close([&] { toolkit::WOUT(s, kTop, kLeft, kBottom, kRight, under); });
  Show(s, client);
  const console::KeyGuard help(s.con, console::key::kF1, [&s] { s.Help("T_COMMENT", 0, "COMMENTAIR"); });

  for (;;) {
    switch (Choose(s)) {
      case kLeave:
      case kReturn: return;
      case kChange: Change(s, client); break;
      case kPrint:
        Print(s, client);
        // The printer's screens are gone: the card again, the window on it.
        if (card) {
          card();
          console::Screen::Saved card_under;
          toolkit::WIN(s, kTop, kLeft, kBottom, kRight, card_under, kTitle);
        }
        break;
      case kErase: Erase(s); break;
      default: break;
    }
    Show(s, client);
  }
}

}  // namespace veldor::events
