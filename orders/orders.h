#pragma once
// Order entry and pricing: a new order (S_COMM), the line editor (LINESM),
// the prices and the settlement, the order form (COMM_OUT) and the order
// menu (COMMMENU).
//
// This is the one header other folders include from orders/.

#include <span>
#include <string_view>

#include "platform/common/value.h"
#include "records/money.h"
#include "session/session.h"
#include "toolkit/catalogue.h"

namespace veldor::orders {

using records::Decimal;

// The kind of a document header under the alias BON. Each kind is its own
// table (COM, FACT, AVO) opened in its own work area, and the area is how
// an open header tells its kind; code reads the kind, never the number.
enum class DocumentKind : uint8_t { kOrder, kInvoice, kCreditNote };
// The table a kind of document lives in.
toolkit::Table TableOf(DocumentKind kind);
// The kind of the header open under BON: an order unless BON is open in
// the invoices' or the credit notes' area.
DocumentKind HeaderKind(Session& s);

// The public flags of the line editor: s.Vars<OrderVars>().
struct OrderVars {
  Value Changed = Value::Bool(false);  // a line, the amount or the blocking changed
  Value PREFACT = Value::Bool(false);  // a saved change needs a new pre-invoice

  static std::span<const PublicVariable<OrderVars>> Public();
};

// ---- a new order (header_entry.cpp)
// Creates an order of `type` for the current CLIENT customer (locked by the
// caller): refuses a customer at risk "E", asks the number, the exceptional
// discount and the VAT, then runs the line editor and the order form and
// adds the order's amount to the balance. The order tables are closed again
// however it ends.
void S_COMM(Session& s, std::string_view type = "1");

// ---- the line editor (line_editor.cpp)
// Edits the lines of the order BON stands on (FACTA open on FACTR) in a
// private copy "C:TEMPLN", settles the amount and writes back at the save.
// `in_balance`: the order's amount is already in the customer balance,
// which then follows a saved change of amount (a new order's amount enters
// it once its form is done).
void LINESM(Session& s, bool in_balance);

// ---- prices (prices.cpp)
// The promotion price of the current STOCK article for the current
// customer on the working date, or 0. Opens PROMOS (which stays open) and
// reopens TARIFT; the selected area is kept.
Decimal GET_PPROMO(Session& s);
// The net unit price of the current line of the selected area.
Decimal CALCPU(Session& s);
// Recomputes PRIXREEL of the current line and shows it on screen row
// `row`. Returns true.
bool UPDPRXREEL(Session& s, int row);
// Spreads the amount of BON over the real prices of its lines in the
// selected area; the area and record are kept.
void RECALCPR(Session& s);

// ---- the order form (order_form.cpp)
// The header of the document BON stands on, CLIENT on its customer: shown
// (maj false) or edited until its instalments add up (maj true), with the
// customer change when modcli. Releasing an edited order sets the
// customer's DCANNEE and CLISTATUS. The selected area is kept.
void COMM_OUT(Session& s, bool maj = false, bool modcli = false);
// Whether the instalments of BON add up to its amount to invoice (or the
// order is settled as a group, "G"); says so when they do not.
bool CHK_TTC(Session& s);
// Draws the current line of the selected area at screen row 5 + ln.
void LINEOUT(Session& s, int ln);

// ---- the order menu (order_menu.cpp)
// F2 on an order: header, lines, deletion. Expects BON on the order,
// FACTA open and CLIENT on the customer (locked by the caller).
void COMMMENU(Session& s);

}  // namespace veldor::orders
