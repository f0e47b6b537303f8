#pragma once
// The customer file: record rules, selection and creation, the result list,
// the card, the customer menu, last visit, the equipment park, the
// postal-code list and the printouts.
//
// This is the one header other folders include from customers/.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.h"
#include "session/session.h"
#include "toolkit/toolkit.h"

namespace veldor::customers {

// ---- record rules (records/), which the customer screens use under
// their own names
using records::AllocateProspectRef;
using records::IsProspect;
using records::SIRET;
using records::UNS_FIELD;
using records::UNS_NOM;
using records::V_Proff;

// ---- selection and creation (selection.cpp)

// The public variables of the selection screen, which its filter text
// names and the result list shows: s.Vars<SelectionVars>().
struct SelectionVars {
  std::string M_FILTER;  // filter expression built by the selection
  Value N_Cli, N_Rec;    // customers and records in the result list
  // Criteria typed in the selection screen.
  Value M_CLIC, M_TEL, M_ACT, CLIN, MCP, M_CLIP, T_Min, M_Dat1, M_Dat2, M_R_S, M_R_E;

  static std::span<const PublicVariable<SelectionVars>> Public();
};

// What the selection screen answers.
enum class SelectionResult {
  kNothingFound,  // a search found nothing; the user was told already
  kLeft,          // the user left the screen without asking anything
  kListed,        // the matches are in "C:TEMPCLIN", related to CLIENT
  kCurrent,       // found by reference or contact: CLIENT stands on it
};

// The selection screen; cre_cli allows creating customers and prospects.
SelectionResult R_CLI(Session& s, bool cre_cli = false);

// ---- result list (result_list.cpp)
// Browses "C:TEMPCLIN"; the chosen customer's reference, or "" (empty list,
// Esc).
std::string R_CLI2(Session& s);
// Browses the selected area in record order in a window with a scroll bar
// and the selection's counters (SelectionVars' N_Rec and N_Cli) on its last inner
// row. Returns the record number chosen with Enter or F9, 0 after Esc.
// Screen, colour and cursor are restored.
int64_t CL_BRWSWHL(Session& s, const std::vector<toolkit::BrowseColumnDef>& fields,
                   const toolkit::BrowseWhileLayout& layout = {});
// The reference of the customer of a browse answer (0 = none, negative =
// the empty-result message).
std::string DECODE_REPLY(Session& s, int64_t rec_sel);

// ---- card (card.cpp)

// What the card is shown for.
enum class CardMode : int {
  kCreate = 1,   // a new record: every entry, and the status set to "1"
  kChange = 2,   // every entry; the status set to "1" when one changed
  kDelete = 3,   // shown before a deletion, nothing entered
  kDisplay = 4,  // shown behind the main loop's key bar, nothing entered
};

// The customer card of the current CLIENT record.
void CLIENT(Session& s, CardMode mode);
// Shows the risk marker of the current CLIENT record at (22, 72).
void CHK_RISK(Session& s);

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

// ---- postal-code list (postal_codes.cpp)
// Lists CLIENT in the order and under the filter the caller has set, from
// the postal code of the current customer to the end of the order: "C.P."
// and "VILLE", the town in clear from its first 20 stored characters.
// Enter puts the chosen customer's CLICP into MCP; Esc (or a start code the
// order cannot seek) puts five blanks there. Made for F1 on a postal-code
// entry: a unique index on CLICP+SUBSTR(CLIVILLE,1,5) gives one row per
// code and town. Switches exact comparison and soft seek off (and leaves
// them so); the selected area and the colour are kept. Returns true.
bool BROWSE_CP(Session& s, Value& MCP);

}  // namespace veldor::customers
