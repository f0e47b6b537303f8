#pragma once
// What the record screen and the printed sheet of a contact or dispute show,
// and where: both put the same values at the same rows and columns.

#include <optional>
#include <string>
#include <vector>

#include "platform/common/value.h"
#include "platform/store/workarea.h"
#include "session/session.h"

namespace veldor::disputes {

// One label or value of the record at its row and column.
struct RecordCell {
  int row = 0, col = 0;
  Value value;
  std::string picture;       // how the screen shows a number; the sheet prints it plainly
  bool highlighted = false;  // on screen only
};

// The labels and values of the current record of litige; the customer's
// abbreviation and name come from the current CLIENT record, and only when
// the record names a customer. The invoice and amount lines only for a
// dispute.
std::vector<RecordCell> RecordCells(Session& s, store::WorkArea& litige);

// The picture of the amount, from the open table's own width and decimals.
std::string AmountPicture(const store::WorkArea& litige);

// Moves the current CLIENT customer's last visit and follow-up date as the
// current record of litige leaves them (DatesAfter): follow_up_before is
// the record's A_DATE before a change, nullopt for a creation. Marks the
// customer changed when a date moved. Inside the caller's ChangeCustomer.
void MoveCustomerDates(Session& s, store::WorkArea& litige, std::optional<Date> follow_up_before);

}  // namespace veldor::disputes
