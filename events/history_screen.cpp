// The event history of a customer and the zoom on one event.
//
// EVENT lists, per customer and newest first, the invoices, credit notes
// and orders head office booked and the contacts and disputes recorded
// here. The zoom opens the document an event points at, but only once it
// has checked that the document is there and is the same customer's: head
// office's files are not always consistent, and showing another customer's
// invoice would be worse than showing nothing.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disputes/disputes.h"
#include "events/events.h"
#include "history/history.h"
#include "platform/common/blanks.h"
#include "platform/common/scope_exit.h"
#include "platform/console/centre.h"
#include "platform/console/keys.h"
#include "platform/store/error.h"
#include "records/records.h"
#include "session/guards.h"
#include "toolkit/tables.h"
#include "toolkit/toolkit.h"

namespace veldor::events {
namespace {

namespace key = console::key;

constexpr int kLastCol = console::Screen::kCols - 1;
// The browse's box, and the empty notice's.
constexpr int kListTop = 8, kListLeft = 1, kListBottom = 22, kListRight = kLastCol - 1;
constexpr int kEmptyTop = 18, kEmptyLeft = 1, kEmptyBottom = 20, kEmptyRight = 78;
constexpr int kKeyRow = 24;
constexpr std::string_view kRecordKeys = "F1-HELP     F2-MENU";

// The system errors of the zoom, by the kind of document that was not found.
constexpr std::string_view kNoRecord = "ERREUR SYSTEME 01 ";
constexpr std::string_view kNoInvoice = "ERREUR SYSTEME 02 ";
constexpr std::string_view kNoCreditNote = "ERREUR SYSTEME 03 ";
constexpr std::string_view kNoOrder = "ERREUR SYSTEME 04 ";

bool SameText(std::string_view a, std::string_view b) { return TrimRight(a) == TrimRight(b); }

store::WorkArea& EventArea(Session& s) { return toolkit::OpenArea(s, toolkit::Table::kEvent); }

// The first characters of `text`, as many as `field` of the table holds
// (the whole text when the table lacks the field): head office may widen
// its numbers, so the width is the file's, never assumed.
std::string Head(store::WorkArea& table, std::string_view field, std::string_view text) {
  const int pos = table.FieldPos(field);
  if (pos < 0) return std::string(text);
  const size_t len = size_t(table.Fields()[size_t(pos)].len);
  return std::string(text.substr(0, std::min(len, text.size())));
}

// The customer references of a mismatch, after the error's number.
void SystemError(Session& s, std::string_view error, std::string_view found, std::string_view expected) {
  toolkit::ALARM(s, std::string(error) + std::string(found) + " " + std::string(expected));
}

// A head-office document of the event's customer, shown by the history
// subsystem that owns it; `error` when it is missing or another customer's.
void ShowDocument(Session& s, history::DocumentKind kind, std::string_view bonref, std::string_view refcli,
                  std::string_view error) {
  if (const std::optional<std::string> owner = history::ShowDocument(s, kind, bonref, refcli))
    SystemError(s, error, *owner, refcli);
}

// The contact or dispute record of the event: shown until Esc, with F2 to
// its menu, which may change or delete it.
void ShowRecord(Session& s, std::string_view bonref, std::string_view refcli) {
  const disputes::RecordTables tables(s);
  store::WorkArea& litige = s.ws.Current();
  const std::string code = Head(litige, "CODE", bonref);
  // Codes come round again once the counter wraps: the customer tells
  // records of one code apart.
  bool found = false;
  if (litige.Seek(Value::Str(code)))
    for (; !litige.Eof() && SameText(litige.FieldGet("CODE").str(), code); litige.Skip())
      if ((found = SameText(litige.FieldGet("CLIENT").str(), refcli))) break;
  if (!found) {
    SystemError(s, kNoRecord, litige.FieldGet("CLIENT").str(), refcli);
    return;
  }
  {
    const console::KeyGuard menu(s.con, key::kF2, [&s] { disputes::LITMENU(s); });
    const ScopeExit bar([&s] {
      s.con.SetCursor(false);
      s.con.Clear(kKeyRow, 0, kKeyRow, kLastCol);
    });
    // The menu stuffs a blank to have the record shown again, or Esc once
    // the record is gone.
    do {
      disputes::LITFMT(s, disputes::RecordForm::kDisplay);
      toolkit::HLON(s);
      s.con.Clear(kKeyRow, 0, kKeyRow, kLastCol);
      s.con.Say(kKeyRow, console::CentredCol(int(kRecordKeys.size())), kRecordKeys);
      toolkit::HLOFF(s, s.pub.LCD);
      s.con.SetCursor(false);
      s.con.SetPos(22, 10);
    } while (s.con.WaitKey(0) != key::kEsc);
  }
  s.con.Stuff({key::kEsc});
}

void EmptyNotice(Session& s) { toolkit::NONE(s, kEmptyTop, kEmptyLeft, kEmptyBottom, kEmptyRight); }

}  // namespace

namespace {

// EV's list; the event table is closed however it ends.
void EventList(Session& s, std::string_view customer_ref) {
  const AreaGuard area(s);
  // The screen is cleared once the colour is back, whatever ends the list.
  const ScopeExit clear([&s] { s.con.ClearScreen(); });
  const console::ColorGuard colour(s.con);
  const console::CursorGuard cursor(s.con);
  // The caller's keys come back however the list ends.
  const toolkit::KeysOff keys(s);

  const toolkit::TableGuard open(s, toolkit::Table::kEvent);
  const std::string customer(customer_ref);
  s.con.SetColor("W/B");

  store::WorkArea& event = EventArea(s);
  const auto field = [&event](std::string_view name) { return [&event, name] { return event.FieldGet(name); }; };
  const std::vector<toolkit::BrowseColumnDef> columns = {
      {"DATE", field("D_CRE")}, {"TYPE", field("TYPE")}, {"REF", field("BONREF")}};
  // The comparison of the list's condition, exact off: the reference
  // begins with the key.
  const auto mine = [&event, &customer] { return event.FieldGet("REFCLI").str().starts_with(customer); };
  toolkit::BrowseWhileLayout layout;
  layout.colours = s.pub.PICKCLR;
  layout.top = kListTop, layout.left = kListLeft, layout.bottom = kListBottom, layout.right = kListRight;
  layout.title = "F9 - ZOOM";

  for (;;) {
    s.ws.set_exact(false);
    const int64_t picked = [&] {
      const ScopeExit exact([&s] { s.ws.set_exact(true); });
      return toolkit::RA_BRWSWHL(s, columns, mine, Value::Str(customer), layout);
    }();
    if (picked == 0) return;
    if (picked < 0) {
      EmptyNotice(s);
      return;
    }
    ZEV(s);
  }
}

}  // namespace

void EV(Session& s, std::string_view customer_ref) {
  // A wait given up inside a change or deletion of a record leaves the
  // record and its event as they stood, and the next save can begin.
  records::UndoneIfGivenUp(s, [&] { EventList(s, customer_ref); });
}

void ZEV(Session& s) {
  const AreaGuard area(s);
  const console::ColorGuard colour(s.con);
  store::WorkArea& event = EventArea(s);
  toolkit::HLOFF(s, s.pub.LCD);
  const std::string type(Trim(event.FieldGet("TYPE").str()));
  console::Screen::Saved under;
  toolkit::WIN(s, 0, 0, 23, kLastCol, under, type);
  const ScopeExit close([&] {
    toolkit::WOUT(s, 0, 0, 23, kLastCol, under);
    s.con.Clear(kKeyRow, 0, kKeyRow, kLastCol);
  });
  s.ws.Select(event.number());
  // Help asked in the zoom is about the zoom, not about the card under it.
  const console::KeyGuard help(s.con, key::kF1, [&s] { s.Help("ZEV", 0, ""); });
  const std::string refcli = event.FieldGet("REFCLI").str();
  const std::string bonref = event.FieldGet("BONREF").str();

  if (type == "FACTURE") {
    ShowDocument(s, history::DocumentKind::kInvoice, bonref, refcli, kNoInvoice);
  } else if (type == "AVOIR") {
    ShowDocument(s, history::DocumentKind::kCreditNote, bonref, refcli, kNoCreditNote);
  } else if (type == "COMMANDE") {
    ShowDocument(s, history::DocumentKind::kOrder, bonref, refcli, kNoOrder);
  } else {
    ShowRecord(s, bonref, refcli);
  }
  while (s.con.InKey(0) != key::kEsc) {
  }
}

}  // namespace veldor::events
