#pragma once
// The customer's documents: the orders in progress (CC, with the zoom ZCC
// that offers the order menu) and the view of an invoice or a credit note
// (FACT), which the event history opens.
//
// This is the one header other folders include from history/.

#include <string_view>

#include "session/session.h"

namespace veldor::history {

// The work areas a document table is opened in under the alias BON: the
// order form tells an invoice from a credit note by them.
inline constexpr int kOrderArea = 4;
inline constexpr int kInvoiceArea = 8;
inline constexpr int kCreditNoteArea = 9;

// "Commandes en cours": the orders of the customer pub.fref (CLIENT stands
// on it, locked by the card), each opened in its zoom on Enter or F9. The
// order tables are closed, CLIENT selected and the key bar redrawn however
// it ends.
void CC(Session& s);

// The zoom on the order BON stands on: its form shown, F2 to the order
// menu, Esc to leave. The order header stays locked until the list moves
// to another order or closes.
void ZCC(Session& s);

// The header of the invoice (or, with credit_note, the credit note) BON
// stands on, drawn as a form and only shown. CLIENT stands on its
// customer. Takes no lock; the selected area is kept.
void FACT(Session& s, bool edit = false, bool credit_note = false);

// Positions BON (the invoice table, opened by the caller) on the invoice an
// event's BONREF names: characters 1-6 and 8-9 of it (the seventh is a
// separator), cut to the key the index file itself was written with, so
// that an invoice is found whether head office keys the file on the number
// alone or on the number and the instalment. False when none is found.
bool SeekInvoice(Session& s, std::string_view bonref);

}  // namespace veldor::history
