#pragma once
// The customer file: record rules, selection and creation, the result list,
// the card, the customer menu, last visit and the equipment park.
//
// This is the one header other folders include from customers/.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "session/session.h"
#include "toolkit/toolkit.h"

namespace veldor::customers {

// ---- record rules (rules.cpp)
// True for an empty activity code or one of the eleven valid codes.
bool V_Proff(std::string_view proff);
// True for an empty SIRET or one of 14 characters once trimmed.
bool SIRET(std::string_view code);
// Shows the risk marker of the current CLIENT record at (22, 72).
void CHK_RISK(Session& s);
// Clear text of a value stored with the fixed pad (the name, or the first
// characters of the town) on the current CLIENT record; sets pub.V_Ran.
std::string UNS_NOM(Session& s, std::string_view nom);
// Clear text of a value stored under the per-record pad only.
std::string UNS_FIELD(Session& s, std::string_view nom);
// Allocates a free prospect reference for a prospect of `postal_code`:
// "P", the code's first two characters, characters 2-3 of pub.M_Resp and
// ATTACH->NUM_CLI as five digits, the counter advancing once per number
// tried until neither the "C" nor the "P" form exists in CLIENT. Opens
// ATTACH exclusively in work area 6 and closes it; the selected area is
// kept.
std::string AllocateProspectRef(Session& s, std::string_view postal_code);

// ---- selection and creation (selection.cpp)
// The selection screen; returns its result code. cre_cli allows creating
// customers and prospects.
int R_CLI(Session& s, bool cre_cli = false);

// ---- result list (result_list.cpp)
// Browses "C:TEMPCLIN"; the chosen customer's reference, or "" (empty list,
// Esc).
std::string R_CLI2(Session& s);
// Browses the selected area in record order in a window with a scroll bar
// and the selection's counters (pub.N_Rec, pub.N_Cli) on its last inner
// row. Returns the record number chosen with Enter or F9, 0 after Esc.
// Screen, colour and cursor are restored.
int64_t CL_BRWSWHL(Session& s, const std::vector<toolkit::BrowseColumnDef>& fields,
                   const toolkit::BrowseWhileLayout& layout = {});
// The reference of the customer of a browse answer (0 = none, negative =
// the empty-result message).
std::string DECODE_REPLY(Session& s, int64_t rec_sel);

// ---- card (card.cpp)
// The customer card of the current CLIENT record: mode 1 creation, 2 change,
// 3 deletion display, 4 display.
void CLIENT(Session& s, int control);

// ---- customer menu (menu.cpp)
// The pop-up menu of actions on the customer whose card is on screen (the
// current CLIENT record, unscrambled and locked by the caller; its
// reference in pub.fref). Offers one action after another until "RETOUR",
// Esc or a deletion. key_bar redraws the card's function-key bar and its
// bindings: the menu takes the keys away while it runs and calls key_bar
// before it returns. After "Suppression" an Esc waits in the type-ahead
// buffer, so that the caller's wait leaves the card.
void CLMENU(Session& s, const std::function<void()>& key_bar);

// ---- last visit (last_visit.cpp)
// Card (print false): draws the panel at (ro, co) and adds the follow-up
// date to s.GetList; returns "". Printout (print true): the visit comment.
std::string LAST_VISIT(Session& s, int ro, int co, bool print = false);

// ---- equipment park (park.cpp)
// Appends the eight range labels to `mix`; returns true.
bool SET_FAM_ARR(std::vector<std::string>& mix);
// Edits the range fields of the current CLIENT record.
void CLIPARC(Session& s);

}  // namespace veldor::customers
