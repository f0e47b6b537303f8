// The customer in clear and the one way its record is written while it is.
//
// A customer is stored scrambled. The card shows it in clear, so for as long
// as the card is up CLIENT's record buffer holds clear bytes; the store's
// hold (WorkArea::Hold) keeps that buffer from ever being written back, so a
// move, a commit or an unlock that some routine makes meanwhile fails loudly
// instead of carrying the name, street and telephone to the table and its
// indexes. A change is written by ChangeCustomer alone: scramble, write,
// unscramble, the hold lifted only while the buffer is scrambled.

#include <cassert>
#include <optional>

#include "platform/common/scope_exit.h"
#include "platform/store/journal.h"
#include "protection/protection.h"
#include "records/records.h"
#include "toolkit/toolkit.h"

namespace veldor::records {

void OpenInClear(Session& s) {
  store::WorkArea& client = SelectClient(s);
  toolkit::REC_LOCK(s);  // re-reads the record: the card starts from the file
  UNSCRAM_CLI(s, s.pub.SEED);
  client.Hold(true);
}

void CloseInClear(Session& s) {
  store::WorkArea& client = SelectClient(s);
  // Scrambled while still held: should the scrambling fail, the clear
  // buffer is dropped at the close rather than written.
  SCRAM_CLI(s, s.pub.SEED);
  client.Hold(false);
  client.Unlock();
}

bool InClear(Session& s) { return ClientArea(s).held(); }

void MarkChangedForHeadOffice(store::WorkArea& client) {
  assert(client.IsLocked() && "the customer marked changed is locked for its write");
  client.FieldPut("CLISTATUS", Value::Str("1"));
}

ClearCustomer::ClearCustomer(Session& s) : s_(s) { OpenInClear(s_); }

ClearCustomer::~ClearCustomer() noexcept(false) {
  if (std::uncaught_exceptions() > unwinding_) {
    try {
      CloseInClear(s_);
    } catch (...) {
      // The failure on its way says more; the record was never written in
      // clear, and the next start's repair finds nothing to undo.
    }
    return;
  }
  CloseInClear(s_);
}

namespace {

// Whether the buffer holds the customer in clear (CLISCRAMBL false). A
// table without the flag is never scrambled, so its records are written as
// they are.
bool ClearInBuffer(store::WorkArea& client) {
  const int flag = client.FieldPos("CLISCRAMBL");
  return flag >= 0 && !client.Eof() && !client.FieldGet(flag).logical();
}

}  // namespace

void ChangeCustomer(Session& s, const std::function<void(CustomerChange&)>& change) {
  store::WorkArea& client = ClientArea(s);
  assert(client.IsLocked() && "the caller holds the changed customer's lock");
  // The record, its memo and its three indexes are written whole or not at
  // all; a change that is part of a larger save (an order, a contact) joins
  // that save.
  store::AtomicSave save(s.ws);
  CustomerChange c(s, client);
  change(c);
  if (!ClearInBuffer(client)) {
    client.Commit();
    save.Commit();
    return;
  }
  const bool held = client.held();
  SCRAM_CLI(s, s.pub.SEED);
  client.Hold(false);
  const ScopeExit clear_again([&s, &client, held] {
    UNSCRAM_CLI(s, s.pub.SEED);
    client.Hold(held);
  });
  client.Commit();
  save.Commit();
}

void AwayFromCustomer(Session& s, const std::function<void()>& away) {
  store::WorkArea& client = ClientArea(s);
  assert(client.IsLocked() && "the caller holds the customer's lock throughout");
  const int64_t customer = client.RecNo();
  const bool clear = ClearInBuffer(client), held = client.held();
  if (clear) {
    SCRAM_CLI(s, s.pub.SEED);
    client.Hold(false);
    client.Commit();
  }
  const ScopeExit back([&s, &client, customer, clear, held] {
    client.Goto(customer);
    if (!clear) return;
    UNSCRAM_CLI(s, s.pub.SEED);
    client.Hold(held);
  });
  away();
}

}  // namespace veldor::records
