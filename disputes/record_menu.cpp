// The record menu of a contact or dispute, opened by F2 on its zoom:
// change, print or delete the record.

#include <algorithm>
#include <string>
#include <vector>

#include "disputes/disputes.h"
#include "platform/console/keys.h"
#include "platform/console/menu.h"
#include "platform/store/journal.h"
#include "session/guards.h"
#include "toolkit/tables.h"
#include "toolkit/toolkit.h"

namespace veldor::disputes {
namespace {

enum Entry : int { kLeave = 0, kReturn = 1, kChange, kPrint, kDelete };

// The window grows upwards from its bottom-left corner with the entries;
// the list sits two columns inside it.
constexpr int kBottom = 22, kLeft = 50, kWidth = 22;
constexpr int kListLeft = kLeft + 2, kListRight = kLeft + kWidth - 2;
constexpr int kConfirmRow = 18;

int Choose(Session& s) {
  const std::vector<std::string> texts = {"RETOUR", "Modifier", "Imprimer", "Supprimer"};
  const int top = kBottom - int(texts.size()) - 1;
  console::Screen::Saved under;
  toolkit::WIN(s, top, kLeft, kBottom, kLeft + kWidth, under, "", "");
  // The bar spans the whole list.
  const size_t width = size_t(kListRight - kListLeft + 1);
  std::vector<console::MenuPrompt> prompts;
  for (size_t i = 0; i < texts.size(); ++i) {
    std::string text = texts[i];
    text.resize(width, ' ');
    prompts.push_back({top + 1 + int(i), kListLeft, text, {}});
  }
  int choice = kLeave;
  {
    const console::ColorGuard colour(s.con);
    const console::SettingGuard wrap(s.con, &console::Console::Settings::wrap, true);
    s.con.SetColor(s.pub.MENUCLR);
    choice = console::MenuTo(s.con, prompts);
  }
  toolkit::WOUT(s, top, kLeft, kBottom, kLeft + kWidth, under);
  toolkit::HLOFF(s, s.pub.LCD);
  return choice;
}

// Removes the record and its event (the EVENT record the zoom stands on),
// each under its own lock, both or neither.
void DeleteRecord(Session& s) {
  store::AtomicSave save(s.ws);
  for (store::WorkArea* area : {&toolkit::OpenArea(s, toolkit::Table::kEvent), &LitigeArea(s)}) {
    s.ws.Select(area->number());
    const toolkit::RecordLock lock(s);
    area->Delete();
  }
  save.Commit();
}

// The record as the form changes it, its event and the customer's dates:
// whole or not at all.
void ChangeRecord(Session& s) {
  store::AtomicSave save(s.ws);
  LITFMT(s, RecordForm::kChange);
  save.Commit();
}

}  // namespace

void LITMENU(Session& s) {
  const AreaGuard area(s);
  const console::CursorGuard cursor(s.con);
  const console::ColorGuard colour(s.con);
  // F2 (this menu) among the keys taken, the caller's again however the
  // menu ends.
  const toolkit::KeysOff keys(s);
  s.con.Clear(24, 0, 24, console::Screen::kCols - 1);

  switch (Choose(s)) {
    case kChange:
      s.con.SetCursor(true);
      ChangeRecord(s);
      s.con.SetCursor(false);
      break;
    case kPrint: PrintRecordSheet(s); break;
    case kDelete:
      if (toolkit::CONFIRM(s, kConfirmRow, {}, "N", "CONFIRMATION SUPPRESSION")) {
        DeleteRecord(s);
        // The zoom on the deleted record closes.
        s.con.Stuff({console::key::kEsc});
        return;
      }
      break;
    default: break;
  }
  // The zoom shows the record again.
  s.con.Stuff({' '});
}

}  // namespace veldor::disputes
