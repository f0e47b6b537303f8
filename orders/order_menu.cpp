// The order menu: change the header or the lines of an order, or delete it.

#include <cassert>
#include <cstdlib>
#include <string>
#include <vector>

#include "orders/order_tables.h"
#include "orders/orders.h"
#include "platform/common/cp850.h"
#include "platform/console/keys.h"
#include "platform/console/menu.h"
#include "records/records.h"
#include "session/guards.h"
#include "toolkit/toolkit.h"

namespace veldor::orders {
namespace {

enum Entry : int { kLeave = 0, kReturn = 1, kHeader, kLines, kDelete };
constexpr int kTop = 12, kLeft = 52, kBottom = 17, kRight = 72;
constexpr int kStatusBlocked = 40, kStatusDeletable = 9;
constexpr int kDeletedOrder = 99;  // REPORT of the lines of a deleted order

int Choose(Session& s) {
  console::Screen::Saved under;
  toolkit::WIN(s, kTop, kLeft, kBottom, kRight, under, "");
  int choice = kLeave;
  {
    const console::ColorGuard colour(s.con);
    s.con.SetColor(s.pub.MENUCLR);
    choice = console::MenuTo(s.con, {{13, 54, "RETOUR   ", {}},
                                     {14, 54, std::string("Modifier En-tête"_cp850), {}},
                                     {15, 54, "         Lignes", {}},
                                     {16, 54, "Supprimer", {}}});
  }
  toolkit::WOUT(s, kTop, kLeft, kBottom, kRight, under);
  toolkit::HLOFF(s, s.pub.LCD);
  return choice;
}

int Status(Session& s) {
  const Value v = HeaderArea(s).FieldGet("C_STATUS");
  return v.is_str() ? std::atoi(v.str().c_str()) : 0;
}

// The order shown again behind the menu, in display mode.
void ShowOrder(Session& s) {
  s.con.SetCursor(false);
  {
    const console::ColorGuard colour(s.con);
    toolkit::HLON(s);
    s.con.ClearScreen();
    s.con.Box(0, 0, 23, 79, console::Console::kDouble);
    s.con.Say(0, 32, "COMMANDE");
    s.con.Say(23, 31, "Esc pour terminer");
  }
  COMM_OUT(s, false);
}

// Deletes the order BON stands on: its amount leaves the balance, the
// header is marked deleted, its lines get REPORT 99 ("+" lines keep
// theirs) and are marked deleted too when the order is of the month of
// the working-date limit (whatever the year).
void DeleteOrder(Session& s) {
  store::WorkArea& bon = HeaderArea(s);
  const Date ordered = bon.FieldGet("D_COMM").date();
  const bool drop_lines = !ordered.empty() && !s.pub.MDAT_MAX.empty() && ordered.month() == s.pub.MDAT_MAX.month();
  // The header, its lines and the balance reach the files whole or not at all.
  store::AtomicSave save(s.ws);
  records::ChangeCustomer(s, [](records::CustomerChange& customer) { records::RESET_SOLDE(customer, "-"); });
  s.ws.Select("BON");
  const std::string order = bon.FieldGet("COMMANDE").str();
  {
    const toolkit::RecordLock header(s);
    bon.Delete();
  }
  toolkit::SelectArea(s, toolkit::Table::kLines);
  store::WorkArea& facta = s.ws.Current();
  facta.Seek(Value::Str(order), false);
  while (!facta.Eof() && facta.FieldGet("FACTURE").str() == order) {
    {
      const toolkit::RecordLock line(s);
      if (KindOf(TrimmedText(facta, "ARTICLE")) != LineKind::kAdd) facta.FieldPut("REPORT", Value::Num(kDeletedOrder));
      if (drop_lines) facta.Delete();
    }
    facta.Skip();
  }
  save.Commit();
}

}  // namespace

void COMMMENU(Session& s) {
  assert(s.ws.AreaOf("BON") != 0 && s.ws.AreaOf("FACTA") != 0 && "the order tables are open");
  assert(s.ws.Area("CLIENT") != nullptr && s.ws.Area("CLIENT")->IsLocked() && "the caller holds the customer's lock");
  const AreaGuard area(s);
  const console::CursorGuard cursor(s.con);
  const console::ColorGuard colour(s.con);
  // F2 (this menu) among the keys taken, the caller's again however the
  // menu ends.
  const toolkit::KeysOff keys(s);
  s.ws.Select("BON");
  for (;;) {
    const int choice = Choose(s);
    if (choice == kLeave || choice == kReturn) return;
    if (choice == kHeader) {
      s.con.SetCursor(true);
      if (Status(s) == kStatusBlocked)
        toolkit::ALARM(s, "COMMANDE BLOQUEE");
      else if (Status(s) > 9)
        toolkit::ALARM(s, "ATTENTION!! DEJA FACTUREE");
      // The header and the customer's dates, whole or not at all.
      store::AtomicSave save(s.ws);
      COMM_OUT(s, true, false);
      save.Commit();
    } else if (choice == kLines) {
      s.con.SetCursor(true);
      if (Status(s) != 0) toolkit::ALARM(s, "BON DEJA ENVOYEE A TALBRUNE");
      if (Status(s) == kStatusBlocked) toolkit::ALARM(s, "COMMANDE BLOQUEE");
      // The lines, the header, the balance: whole or not at all.
      store::AtomicSave save(s.ws);
      LINESM(s, true);
      const Value changed = s.Vars<OrderVars>().Changed;
      if (changed.is_bool() && changed.logical() && Status(s) == 0) {
        s.con.ClearScreen();
        COMM_OUT(s, true, false);
      }
      save.Commit();
    } else if (Status(s) != kStatusDeletable) {
      toolkit::ALARM(s, "COMMANDE DEJA ENVOYEE A TALBRUNE - ANNULATION INTERDIT");
    } else {
      const console::Screen::Saved under = s.con.Save(kTop, kLeft, kBottom, kRight);
      s.con.Box(14, 53, 16, 71, console::Console::kDouble);
      if (toolkit::CONFIRM(s, 20, {}, "N", "CONFIRMATION SUPPRESSION COMMANDE ? ")) {
        DeleteOrder(s);
        s.con.Restore(under);
        s.con.Stuff({console::key::kEsc, console::key::kEsc});
        return;
      }
    }
    ShowOrder(s);
  }
}

}  // namespace veldor::orders
