// The view of an invoice or a credit note header.

#include "history/history.h"
#include "toolkit/toolkit.h"

namespace veldor::history {

void FACT(Session& s, bool edit, bool credit_note) {
  toolkit::Pending("FACT");
  (void)s, (void)edit, (void)credit_note;
}

bool SeekInvoice(Session& s, std::string_view bonref) {
  toolkit::Pending("SeekInvoice");
  (void)s, (void)bonref;
  return false;
}

}  // namespace veldor::history
