// A new order: the refusals, the number, the two settings that are never
// changed afterwards, the "+" line, then the lines, the form and the
// balance.

#include <string>

#include "orders/order_tables.h"
#include "orders/orders.h"
#include "platform/common/cp850.h"
#include "records/records.h"
#include "session/guards.h"
#include "toolkit/toolkit.h"

namespace veldor::orders {
namespace {

constexpr int kMaxExceptionalDiscount = 25;

// The window of the order entry, put back however the entry ends.
class EntryWindow {
 public:
  explicit EntryWindow(Session& s) : s_(s) { toolkit::WIN(s, 0, 0, 23, 79, under_, "SAISIE COMMANDE"); }
  ~EntryWindow() { toolkit::WOUT(s_, 0, 0, 23, 79, under_); }
  EntryWindow(const EntryWindow&) = delete;
  EntryWindow& operator=(const EntryWindow&) = delete;

 private:
  Session& s_;
  console::Screen::Saved under_;
};

// Appends the header of order `number` unless the number exists. The test,
// the append and the writing of the number happen while this station holds
// ATTACH open exclusively, the stations' numbering lock (as for contact
// codes): of two stations confirming one number at once, the second finds
// the first's header. BON's file lock would do as well but would wait on
// any order another station has open. The new header is left current and
// locked. False (and nothing appended) when the number exists.
bool AppendHeader(Session& s, const std::string& number) {
  const AreaGuard area(s);
  const toolkit::TableGuard numbering(s, toolkit::Table::kAttach);
  s.ws.Select("BON");
  if (toolkit::X_REF(s, Value::Str(number), "BON")) return false;
  store::WorkArea& bon = HeaderArea(s);
  toolkit::ADD_REC(s);
  bon.FieldPut("COMMANDE", Value::Str(number));
  bon.Commit();  // the number and its key on disk before the lock goes
  return true;
}

// Asks the number until a free one is confirmed and its header appended:
// "C" and the five characters typed, or "" when the user gave up.
std::string AskNumber(Session& s) {
  for (;;) {
    s.con.Clear(1, 1, 22, 78);
    Value typed = Value::Str("     ");
    s.con.Say(2, 4, "COMMANDE : ");
    s.GetList.AddVar(2, 15, typed, "99999");
    s.GetList.Read();
    if (typed.str().find_first_not_of(' ') == std::string::npos) return {};
    const std::string number = "C" + typed.str();
    if (toolkit::X_REF(s, Value::Str(number), "BON")) {
      toolkit::ALARM(s, "COMMANDE EXISTE DEJA");
      continue;
    }
    if (!toolkit::CONFIRM(s, 21, {}, "O", "CONFIRMATION SAISIE : ")) return {};
    if (AppendHeader(s, number)) return number;
    // Another station took the number between the test and the confirmation.
    toolkit::ALARM(s, "COMMANDE EXISTE DEJA");
  }
}

// The exceptional discount and the VAT answer, asked until confirmed.
void AskSettings(Session& s, store::WorkArea& bon, Value& vat) {
  Value discount = Value::Num(0, 2);
  for (;;) {
    s.con.Clear(3, 2, 20, 78);
    s.con.Say(3, 4, "Remise EXCEPTIONNELLE (%):");
    s.GetList.AddVar(3, 31, discount, "99.99").Valid([&discount] {
      return discount.num() >= 0 && discount.num() <= kMaxExceptionalDiscount;
    });
    s.con.Say(4, 4, "TVA (O/N)                :");
    s.GetList.AddVar(4, 31, vat, "!").Valid([&vat] { return vat.str() == "O" || vat.str() == "N"; });
    s.con.Say(6, 4, std::string("ATTENTION - TVA et Remise EXCEPTIONNELLE ne peuvent pas être modifiées"_cp850));
    s.GetList.Read();
    if (discount.num() != 0 && !toolkit::CONFIRM(s, 10, {}, "N", "Confirmation REMISE EXCEPTIONNELLE")) continue;
    if (vat.str() == "N" && !toolkit::CONFIRM(s, 10, {}, "N", "Confirmation FACTURATION HORS TAXE")) continue;
    break;
  }
  records::PutDecimal(bon, "REM_SUP", Decimal::FromStored(discount.num(), 2));
}

// S_COMM's work; its tables are closed however it ends.
void NewOrder(Session& s, std::string_view type) {
  store::WorkArea& client = records::ClientArea(s);
  if (client.FieldGet("CLIRISQUE").str() == "E") {
    toolkit::ALARM(s, "RISQUE CODE E - COMPTE BLOQUE");
    return;
  }
  s.pub.New_Tarif = false;
  const AreaGuard area(s);
  const toolkit::TableGuard headers(s, toolkit::Table::kOrders);
  const toolkit::TableGuard lines(s, toolkit::Table::kLines);
  // The order, its lines and the balance reach the files whole or not at all.
  store::AtomicSave save(s.ws);
  {
    const EntryWindow window(s);
    s.ws.Select("BON");
    const std::string number = AskNumber(s);
    if (number.empty()) return;

    store::WorkArea& bon = HeaderArea(s);
    s.ws.Select("BON");
    bon.FieldPut("EXPORT", Value::Num(1));
    bon.FieldPut("D_COMM", Value::Dat(s.Today()));
    bon.FieldPut("REFCLI", client.FieldGet("CLIREF"));
    bon.FieldPut("C_STATUS", Value::Str("00"));
    if (s.pub.M_Reg.is_str()) bon.FieldPut("REGION", s.pub.M_Reg);
    s.con.Say(2, 30, TrimmedText(client, "CLINOM"));

    Value vat = Value::Str("O");
    AskSettings(s, bon, vat);
    bon.FieldPut("COMMENT", Value::Str("TEL:" + client.FieldGet("CLIPHONE").str()));
    bon.FieldPut("EXPORT", Value::Num(vat.str() == "O" ? 1 : 0));
    bon.Unlock();

    store::WorkArea& facta = toolkit::SelectArea(s, toolkit::Table::kLines);
    {
      const toolkit::AppendedRecord last_line(s);
      facta.FieldPut("FACTURE", Value::Str(number));
      facta.FieldPut("LIGNE", Value::Str("99"));
      facta.FieldPut("ARTICLE", Value::Str("+"));
      facta.FieldPut("TYPE", Value::Str(std::string(type)));
    }

    LINESM(s, false);
  }
  s.con.ClearScreen();
  s.GetList.Clear();
  COMM_OUT(s, true, false);
  s.ws.Select("BON");
  records::ChangeCustomer(s, [](records::CustomerChange& customer) { records::RESET_SOLDE(customer, "+"); });
  HeaderArea(s).Commit();
  save.Commit();
}

}  // namespace

void S_COMM(Session& s, std::string_view type) {
  // A wait given up after the header is appended (the "+" line, the price
  // tables) leaves no header behind, and the next order can be saved.
  records::UndoneIfGivenUp(s, [&] { NewOrder(s, type); });
}

}  // namespace veldor::orders
