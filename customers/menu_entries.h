#pragma once
// The customer menu's actions that belong to other subsystems.
//
// Each is the seam where the menu will call the routine its subsystem
// exports. Until that subsystem exists the action returns at once without
// touching the screen, the tables or the public state, so the menu around
// it behaves as it will later (the card is redrawn, the menu comes back).

#include "session/session.h"

namespace veldor::customers::menu_entries {

// "COMMENTAIRE": the customer comment editor, T_COMMENT(2) of events/.
void CommentEditor(Session& s);

// "Commandes en cours": the customer's orders in progress, CC() of history/.
void OrdersInProgress(Session& s);

// "  -  Saisie": a new order for the customer, S_COMM("1") of orders/.
void NewOrder(Session& s);

// "Historique": the customer's event history, EV() of events/.
void EventHistory(Session& s);

}  // namespace veldor::customers::menu_entries
