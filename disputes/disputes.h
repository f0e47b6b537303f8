#pragma once
// Contacts and disputes: the records of LITIGE (one per visit, call, unpaid
// invoice or litigation) with their companion tables LITREG and LITCOD.
//
// This is the one header other folders include from disputes/.

#include <optional>
#include <string_view>

#include "platform/common/scope_exit.h"
#include "platform/store/workarea.h"
#include "session/session.h"

namespace veldor::disputes {

// The type code the contact entry's type menu starts on.
inline constexpr std::string_view kFirstRecordType = "1";

// Opens the record tables: LITIGE shared in area 20 with its index files
// LITIGE (CODE, the controlling order), LITDATE (A_DATE) and LITCLI
// (CLIENT), each one built first when its file is missing (LITIGE is then
// opened exclusively for the build); LITREG shared in area 21 and LITCOD
// shared in area 22. Leaves LITIGE selected. Waits as long as another user
// refuses an open or the file lock; a missing or damaged table is the
// store's StoreError. Returns true.
bool LIT_INIT(Session& s);

// Closes the tables LIT_INIT opened (those that are open). The selected
// area does not change.
void LIT_CLOSE(Session& s);

// The record tables for the length of a scope: LIT_INIT when made,
// LIT_CLOSE when the scope ends, however it ends (also when LIT_INIT itself
// fails half way: what it opened is closed).
class RecordTables {
 public:
  explicit RecordTables(Session& s) : close_([&s] { LIT_CLOSE(s); }) { LIT_INIT(s); }

 private:
  ScopeExit close_;
};

// Records a new contact or dispute for `customer` (its CLIREF), with its
// event, and moves the customer's last visit and follow-up dates. The type
// menu starts on the LITCOD code `type_code` (kFirstRecordType: the first
// type). The code
// is drawn from ATTACH's VISITNUM under the table's exclusive open, waited
// for while another station holds it. Requires LIT_INIT done, EVENT open in
// area 12 and the customer's CLIENT record locked; closes LITIGE, LITREG
// and LITCOD before returning, however it ends.
void CRELIT(Session& s, std::string_view customer, std::string_view type_code = kFirstRecordType);

// How the record form LITFMT works on the current LITIGE record.
enum class RecordForm : int {
  kCreate = 1,   // in its own window, after the type was chosen
  kChange = 2,   // the fields of the record shown by the zoom
  kDisplay = 3,  // only drawn; the record stays locked until LITIGE closes
};

// The record form on the current LITIGE record: locks it, draws it and,
// unless only displayed, reads the dates (and the invoice and amount of a
// dispute) and the comment. When an input field changed, CLIENT's
// DERNVISIT and RELANCE move and, in change mode, the record's event is
// written again (EVENT open with its order on BONREF).
void LITFMT(Session& s, RecordForm control);

// Draws the labels and values of the current LITIGE record.
void LECRAN(Session& s);

// The record menu F2 opens in the event's zoom: change, print or delete
// the record (a deletion takes its event with it and stuffs Esc so that
// the zoom closes; otherwise a blank is stuffed and the zoom shows the
// record again). The selected area is kept.
void LITMENU(Session& s);

// Writes the record part of the sheet of the current LITIGE record on the
// open print job.
void PRINT_L(Session& s);

// The "Imprimer" entry of the record menu: the sheet of the current LITIGE
// record (PRINT_L, a blank line, the comment wrapped at 62 columns with a
// new page past row 53, a last page eject) on the printer the user
// chooses. Cancelling the choice prints nothing; the job is closed however
// the printing ends.
void PrintRecordSheet(Session& s);

// The open LITIGE work area (LIT_INIT), as toolkit::OpenArea.
store::WorkArea& LitigeArea(Session& s);

// The customer's last visit and follow-up date as a record's dates leave
// them (one rule for a creation and a change):
// - a record dated before the last visit (typed in late) never moves the
//   last visit, never empties the follow-up date, and brings the follow-up
//   date forward when its own is earlier;
// - otherwise a creation makes its dates the customer's, its empty
//   follow-up date too, and a change moves the last visit only later and
//   the follow-up date only earlier (an empty one is earliest); a change
//   that leaves its record without a follow-up date empties the customer's
//   only when that date was the record's own before the change.
struct CustomerDates {
  Date last_visit;  // DERNVISIT
  Date follow_up;   // RELANCE
};
struct RecordDates {
  Date written;    // D_ECR
  Date follow_up;  // A_DATE as stored now
  // A_DATE before a change; nullopt for a creation.
  std::optional<Date> follow_up_before;
};
CustomerDates DatesAfter(const CustomerDates& customer, const RecordDates& record);

// Whether a record type (trailing blanks ignored) is a dispute type,
// "IMPAYEE" or "LITIGE"; every other type is a contact.
bool IsDispute(std::string_view type);

}  // namespace veldor::disputes
