#pragma once
// The record rules of the customer file that every subsystem touching a
// customer shares: the CLIENT work area and its orders, the entry checks of
// a customer's fields, the display unscrambling of single fields and the
// allocation of prospect numbers.
//
// This floor stands below the subsystems (customers/, orders/, events/...)
// so that they reach these rules without reaching each other's screens.
// It is the one header other folders include from records/.

#include <exception>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/value.h"
#include "platform/store/workarea.h"
#include "records/money.h"
#include "session/session.h"

namespace veldor::records {

// CLIENT's orders, numbered as the start-up attaches its index files.
enum class ClientOrder : int {
  kNatural = 0,     // record order
  kReference = 1,   // CLIREF.NTX
  kName = 2,        // CLINOM.NTX
  kPostalCode = 3,  // CLICP.NTX
};

// The open CLIENT work area. Throws StoreError naming CLIENT when the
// customer table is not open; never falls back on another area.
store::WorkArea& ClientArea(Session& s);
// The same, made the selected area.
store::WorkArea& SelectClient(Session& s);
// Makes `order` CLIENT's controlling order (the record stays where it is).
void SetClientOrder(store::WorkArea& client, ClientOrder order);

// The live-customer condition as an expression of the CLIENT record:
// customers with status 3 and above are deleted and never found again.
inline constexpr std::string_view kLiveFilter = "VAL(CLISTATUS)<3";

// The valid activity codes, each followed by a comma, so that a search for
// code + "," can only match a whole code.
inline constexpr std::string_view kActivityCodes = "MACO,COUV,PEIN,FACA,CHAR,ISOL,PLAT,INDU,LOCA,DIVS,CETC,";

// Whether a customer reference is a prospect's ("P" first).
bool IsProspect(std::string_view ref);
// True for an empty activity code or one of the eleven valid codes.
bool V_Proff(std::string_view proff);
// True for an empty SIRET or one of 14 characters once trimmed.
bool SIRET(std::string_view code);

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

// ---- the customer in clear (customer.cpp)
//
// A customer is in clear only in this station's CLIENT buffer, which the
// store then holds (WorkArea::Hold): no move, commit or unlock can write it.
// Every write of that customer is a ChangeCustomer.

// Locks the customer CLIENT stands on (waiting with the toolkit's notice;
// the record is read again under the lock), unscrambles it and holds it.
void OpenInClear(Session& s);
// Scrambles whichever customer CLIENT stands on, lifts the hold and
// unlocks, which writes the scrambled record.
void CloseInClear(Session& s);
// Whether CLIENT's buffer holds a customer in clear.
bool InClear(Session& s);

// Marks the customer in CLIENT's buffer changed for head office (CLISTATUS
// "1"), so that head office takes the record back at its next collection.
// The caller writes the record (ChangeCustomer, or a creation's commit).
void MarkChangedForHeadOffice(store::WorkArea& client);

// The customer CLIENT stands on, locked and in clear for the object's
// lifetime: OpenInClear, and CloseInClear for whichever customer CLIENT
// stands on by then, however the scope ends.
class ClearCustomer {
 public:
  explicit ClearCustomer(Session& s);
  ~ClearCustomer() noexcept(false);
  ClearCustomer(const ClearCustomer&) = delete;
  ClearCustomer& operator=(const ClearCustomer&) = delete;

 private:
  Session& s_;
  int unwinding_ = std::uncaught_exceptions();  // failures in flight at the start
};

// A change of the current customer being made. Only ChangeCustomer makes
// one, so a routine that changes the customer takes it and cannot be called
// where its change would not be written scrambled.
class CustomerChange {
 public:
  Session& session() const { return s_; }
  store::WorkArea& client() const { return client_; }
  CustomerChange(const CustomerChange&) = delete;
  CustomerChange& operator=(const CustomerChange&) = delete;

 private:
  friend void ChangeCustomer(Session& s, const std::function<void(CustomerChange&)>& change);
  CustomerChange(Session& s, store::WorkArea& client) : s_(s), client_(client) {}
  Session& s_;
  store::WorkArea& client_;
};

// Runs `change` on the customer CLIENT stands on (locked by the caller) and
// writes it: a customer in clear (CLISCRAMBL false in the buffer) is
// scrambled, written with its indexes and unscrambled again (and held again
// if it was), so that the file never holds it in clear and other stations'
// searches find it at once.
void ChangeCustomer(Session& s, const std::function<void(CustomerChange&)>& change);

// Runs `away`, which moves CLIENT, with the customer first written
// scrambled; then puts CLIENT back on the customer, in clear again when it
// was (the lock stays the caller's throughout).
void AwayFromCustomer(Session& s, const std::function<void()>& away);

// ---- amounts of the tables (balance.cpp)

// The decimal a numeric field of the current record holds, read with the
// field's own decimals.
Decimal FieldDecimal(store::WorkArea& area, std::string_view field);
// Whether `amount`, rounded to the field's decimals, fits the field of the
// open table (its width read from the table, never assumed).
bool FitsField(const store::WorkArea& area, std::string_view field, const Decimal& amount);
// Writes `amount` rounded half away from zero to the field's decimals.
void PutDecimal(store::WorkArea& area, std::string_view field, const Decimal& amount);

// The amount to invoice of a document header: MONTANT less the exceptional
// discount REM_SUP (percent), rounded to cents.
Decimal AmountToInvoice(const Decimal& montant, const Decimal& rem_sup);

// The customer balance: sign "+" adds the amount to invoice of the header
// BON stands on to CLIENT->CLISOLDE, any other sign takes it out. Takes no
// lock of its own (the card holds the customer locked); the selected area
// is kept.
void RESET_SOLDE(CustomerChange& change, std::string_view sign);

// The first thing each mode's start does: the station's journal opened and
// a save a kill cut short undone (toolkit::OpenJournal). A customer record
// another station changed between the kill and the undo keeps that
// station's fields, so its balance may still carry the undone order's
// amount on top of the other station's change: each such customer's
// CLISOLDE becomes the amounts to invoice of its live orders again. Those
// customers go to the station's list of balances to settle (its local
// drive) before the journal goes, and the list goes once every customer of
// it is settled: a start that cannot settle one leaves the list, and the
// next start settles it. Other records are left as the undo left them.
// Throws StoreError naming a table it cannot open or repair, the list it
// cannot write, or a customer locked for too long.
// Also keeps in s.Vars<RecoveryVars>() what the save it undid had been
// doing, for the start-up repair to tell the representative.
void RecoverSaves(Session& s);

// What a save undone at a start had been saving, in the representative's
// terms: its tables tell (an order's header or lines, a contact record or
// its event, a customer's record alone).
enum class UndoneSave : uint8_t { kNone, kOrder, kContact, kCustomer, kOther };
UndoneSave UndoneSaveOf(const std::vector<std::string>& tables);
// The session's note of the save the start undid, kNone once told.
struct RecoveryVars {
  UndoneSave undone = UndoneSave::kNone;
  static std::span<const PublicVariable<RecoveryVars>> Public() { return {}; }
};

// Runs `save`, a routine whose writes go through one store::AtomicSave.
// When the user gives up a wait inside it (toolkit::WaitAbandoned), what it
// wrote is undone at once from the station's journal (RecoverSaves), so
// that no half-made record stays and the next save of the station can
// begin; then the abandonment goes on to the screen that catches it.
// `save` has closed or unlocked every table of the save by the time the
// abandonment leaves it; the customer of the card stays locked.
void UndoneIfGivenUp(Session& s, const std::function<void()>& save);

// A released order: CLIENT->DCANNEE becomes the order's date and
// CLISTATUS "1" (a customer). The selected area is kept.
void MarkCustomerOrdered(CustomerChange& change, Date order_date);

// ---- contact and dispute records beside their events (contact_events.cpp)

// Copies the current LITIGE record into the current EVENT record: REFCLI
// from CLIENT, D_CRE from D_ECR, TYPE from TYPE and BONREF from CODE. The
// caller positions the EVENT record (appended and locked for a new event).
// The selected area is kept. Returns true.
bool STORE_EVENT(Session& s);

// Edits the memo COMMENTAIR of the selected table in rows 13-21, columns
// 1-78 with F1 bound to the editor's help, and stores the result (the old
// text when the user abandons). The F1 binding before is given back.
// Returns true.
bool ED_MEMO(Session& s);

// A comment (memo text) as printed lines of at most `width` characters:
// paragraphs and tabs as the memo editor reads them, each cut at a blank
// that leaves at most `width` characters before it (a word may end at the
// last column), the blank at a cut not printed, and a word longer than a
// line cut at `width`, the next line never starting with the blank that
// followed it. Used by the printed sheet and the printed customer comment.
std::vector<std::string> PrintedLines(std::string_view text, int width, int tab_width);

}  // namespace veldor::records
