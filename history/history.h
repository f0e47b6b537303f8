#pragma once
// The customer's documents: the orders in progress (CC, with the zoom ZCC
// that offers the order menu) and the view of an invoice or a credit note
// (FACT), which the event history opens.
//
// This is the one header other folders include from history/.

#include <optional>
#include <string>
#include <string_view>

#include "orders/orders.h"
#include "session/session.h"

namespace veldor::history {

using orders::DocumentKind;

// "Commandes en cours": the orders of `customer` (a CLIREF; CLIENT stands
// on it, locked by the card), each opened in its zoom on Enter or F9; the
// list comes back on the order left. A customer without orders gets the
// "VIDE" notice. However it ends, the order tables are closed, the screen
// cleared, CLIENT selected and the keys, colour and cursor as they were
// (the customer menu then redraws the card and, as it closes, the bar).
void CC(Session& s, std::string_view customer);

// The zoom on the order BON stands on: its form shown, F2 to the order
// menu, Esc to leave. The order header stays locked until the list moves
// to another order or closes.
void ZCC(Session& s);

// The header of the invoice (or, with credit_note, the credit note) BON
// stands on, drawn as a form and only shown (edit is not used: the view
// never edits). CLIENT stands on its customer. Takes no lock; the selected
// area is kept; the form stays on the screen.
void FACT(Session& s, bool edit = false, bool credit_note = false);

// Positions BON (the invoice table, opened by the caller with its index
// file as head office supplied it) on the invoice an event's BONREF names:
// the number, characters 1-6, and the instalment, characters 8-9 (the
// seventh is a separator). The key follows the expression the index file
// carries (FACTURE, or FACTURE+ECH), each part as wide as its field, cut
// to the file's key width; on a file keyed on the number alone the
// instalment is looked for among that number's records. False when no
// record has both (BON then stands at end of file).
bool SeekInvoice(Session& s, std::string_view bonref);

// The document of `kind` an event's BONREF names, shown for the customer
// `refcli`: its table is opened under BON for the time it is shown, the
// document sought (SeekInvoice for an invoice; the number, cut to the
// table's field, for a credit note or an order) and, when it is there and
// the customer's, shown (FACT, or the order form) and std::nullopt
// returned. Otherwise nothing is shown and the customer reference of the
// record the search ended on comes back (blank past the end), for the
// caller to report.
std::optional<std::string> ShowDocument(Session& s, DocumentKind kind, std::string_view bonref,
                                        std::string_view refcli);

}  // namespace veldor::history
