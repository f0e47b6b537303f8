#pragma once
// Contacts and disputes: the records of LITIGE (one per visit, call, unpaid
// invoice or litigation) with their companion tables LITREG and LITCOD.
//
// This is the one header other folders include from disputes/.

#include "platform/common/scope_exit.h"
#include "session/session.h"

namespace veldor::disputes {

// The work areas the record tables are opened in.
inline constexpr int kLitigeArea = 20;
inline constexpr int kLitregArea = 21;
inline constexpr int kLitcodArea = 22;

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

// Records a new contact or dispute for the customer pub.MCLI, with its
// event. Requires LIT_INIT done and EVENT open in area 12; closes LITIGE,
// LITREG and LITCOD before returning.
void CRELIT(Session& s);

}  // namespace veldor::disputes
