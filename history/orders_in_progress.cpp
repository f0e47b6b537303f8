// The orders in progress of a customer and the zoom on one of them.

#include <string>
#include <vector>

#include "history/document_fields.h"
#include "history/history.h"
#include "orders/orders.h"
#include "platform/common/blanks.h"
#include "platform/console/centre.h"
#include "platform/console/keys.h"
#include "records/records.h"
#include "session/guards.h"
#include "toolkit/tables.h"
#include "toolkit/toolkit.h"

namespace veldor::history {
namespace {

constexpr int kCustomerOrder = 2;  // COMCL, the second index attached
constexpr int kListTop = 8, kListLeft = 1, kListBottom = 22;
constexpr int kEmptyTop = 18, kEmptyLeft = 1, kEmptyBottom = 20, kEmptyRight = 78;
constexpr std::string_view kListColours = "W/B";
constexpr std::string_view kZoomBar = "F1-HELP     F2-MENU";

// The amount to invoice written as wide as the table's MONTANT.
Value AmountCell(store::WorkArea& bon) {
  const int pos = bon.FieldPos("MONTANT");
  const int width = pos < 0 ? 12 : bon.Fields()[size_t(pos)].len;
  const records::Decimal amount =
      records::AmountToInvoice(records::FieldDecimal(bon, "MONTANT"), records::FieldDecimal(bon, "REM_SUP"));
  return Value::Str(amount.Format(width, 2));
}

// The notice of a customer with nothing to list, until Esc.
void Empty(Session& s) {
  const console::ColorGuard colour(s.con);
  toolkit::NONE(s, kEmptyTop, kEmptyLeft, kEmptyBottom, kEmptyRight);
}

}  // namespace

namespace {

// CC's list; the order tables are closed however it ends.
void OrdersList(Session& s, std::string_view customer_ref) {
  const console::CursorGuard cursor(s.con);
  const toolkit::KeysOff keys(s);
  // However the list ends, the customer's area is the selected one again
  // and the order tables are closed (which releases the zoomed order).
  const ScopeExit home([&s] {
    s.con.ClearScreen();
    records::SelectClient(s);
  });
  const toolkit::TableGuard lines(s, toolkit::Table::kLines);
  const toolkit::TableGuard headers(s, toolkit::Table::kOrders);
  store::WorkArea& bon = headers.area();
  bon.SetOrder(kCustomerOrder);

  const console::ColorGuard colour(s.con);
  s.con.SetColor(kListColours);
  // References are compared without their padding: head office may give
  // REFCLI another width than CLIREF.
  const std::string customer(TrimRight(customer_ref));
  const std::vector<toolkit::BrowseColumnDef> columns = {
      {"REF", [&bon] { return Value::Str(StoredText(bon, "COMMANDE")); }},
      {"ST", [&bon] { return Value::Str(StoredText(bon, "C_STATUS")); }},
      {"DATE", [&bon] { return bon.FieldGet("D_COMM"); }},
      {"MONTANT", [&bon] { return AmountCell(bon); }},
  };
  const auto mine = [&bon, &customer] { return TrimRight(StoredText(bon, "REFCLI")) == customer; };
  toolkit::BrowseWhileLayout layout;
  if (!s.pub.PICKCLR.empty()) layout.colours = s.pub.PICKCLR;
  layout.top = kListTop;
  layout.left = kListLeft;
  layout.bottom = kListBottom;
  layout.right = console::Screen::kCols - 2;
  layout.bottom_text = "F9 - ZOOM COMMANDE";

  for (;;) {
    s.ws.Select(bon.number());
    const int64_t chosen = toolkit::RA_BRWSWHL(s, columns, mine, Value::Str(customer), layout);
    if (chosen < 0) Empty(s);
    if (chosen <= 0) return;
    bon.Goto(chosen);
    layout.start = chosen;
    ZCC(s);
  }
}

}  // namespace

void CC(Session& s, std::string_view customer_ref) {
  // A wait given up inside a save of the order menu leaves the order as it
  // stood, and the next save can begin.
  records::UndoneIfGivenUp(s, [&] { OrdersList(s, customer_ref); });
}

void ZCC(Session& s) {
  const AreaGuard area(s);
  const console::ColorGuard colour(s.con);
  const console::CursorGuard cursor(s.con);
  s.ws.Select("BON");
  toolkit::REC_LOCK(s);
  toolkit::HLOFF(s, s.pub.LCD);
  const toolkit::KeysOff keys(s);

  console::Screen::Saved under;
  toolkit::WIN(s, 0, 0, 23, 79, under, "COMMANDE");
  const ScopeExit window([&s, &under] {
    s.con.SetCursor(false);
    toolkit::WOUT(s, 0, 0, 23, 79, under);
    s.con.Clear(24, 0, 24, console::Screen::kCols - 1);
  });
  orders::COMM_OUT(s, false);

  s.con.Clear(24, 0, 24, console::Screen::kCols - 1);
  {
    const console::ColorGuard bright(s.con);
    toolkit::HLON(s);
    s.con.Say(24, console::CentredCol(int(kZoomBar.size())), kZoomBar);
  }
  s.con.SetCursor(false);
  s.con.SetPos(22, 10);
  // F2 is the order menu only while the zoom waits; the menu gives it back
  // as it found it.
  const console::KeyGuard menu(s.con, console::key::F(2), [&s] { orders::COMMMENU(s); });
  // Help asked in the zoom is about the zoom, not about the card under it.
  const console::KeyGuard help(s.con, console::key::kF1, [&s] { s.Help("ZCC", 0, ""); });
  while (s.con.WaitKey(0) != console::key::kEsc) {
  }
}

}  // namespace veldor::history
