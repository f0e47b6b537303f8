#pragma once
// The customer's history of events (EV, with the zoom ZEV on the document
// behind each event) and the customer's comment (T_COMMENT).
//
// This is the one header other folders include from events/.

#include <functional>

#include "session/session.h"

namespace veldor::events {

// "Historique": the events of `customer` (a CLIREF), newest first; Enter or
// F9 opens the event's document in its zoom. However it ends, EVENT is
// closed, the screen cleared, and the selected area, colour, cursor and the
// caller's key bindings are as they were.
void EV(Session& s, std::string_view customer);

// The zoom on the current EVENT record: the invoice, the credit note, the
// order or the contact/dispute record behind it, or "ERREUR SYSTEME" when
// that document is missing or belongs to another customer.
void ZEV(Session& s);

// How T_COMMENT is opened.
enum class CommentMode : int { kChange = 2 };

// "COMMENTAIRE": the current customer's comment, with its menu to change,
// print or erase it. CLIENT stands on the customer, locked by the card; the
// selected area is kept. `card` draws the customer's card again (the
// customer menu's; none in the tests of this floor): after a printout the
// card comes back under the comment's window.
void T_COMMENT(Session& s, CommentMode mode = CommentMode::kChange, const std::function<void()>& card = {});

}  // namespace veldor::events
