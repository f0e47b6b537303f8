// The amounts of the tables and the customer's balance.

#include <string>

#include "platform/store/error.h"
#include "records/records.h"
#include "session/guards.h"
#include "toolkit/tables.h"

namespace veldor::records {
namespace {

const store::FieldDef& NumericField(const store::WorkArea& area, std::string_view field) {
  const int pos = area.FieldPos(field);
  if (pos < 0 || area.Fields()[size_t(pos)].type != 'N')
    throw store::StoreError(area.path(), "no numeric field " + std::string(field));
  return area.Fields()[size_t(pos)];
}

}  // namespace

Decimal FieldDecimal(store::WorkArea& area, std::string_view field) {
  const store::FieldDef& f = NumericField(area, field);
  const Value v = area.FieldGet(field);
  return v.is_num() ? Decimal::FromStored(v.num(), f.dec) : Decimal();
}

bool FitsField(const store::WorkArea& area, std::string_view field, const Decimal& amount) {
  const store::FieldDef& f = NumericField(area, field);
  return amount.Fits(f.len, f.dec);
}

void PutDecimal(store::WorkArea& area, std::string_view field, const Decimal& amount) {
  const store::FieldDef& f = NumericField(area, field);
  area.FieldPut(field, Value::Num(amount.ToDouble(f.dec), f.dec));
}

Decimal AmountToInvoice(const Decimal& montant, const Decimal& rem_sup) {
  return (montant * (Decimal::Whole(1) - rem_sup / Decimal::Whole(100))).Round(2);
}

void RESET_SOLDE(CustomerChange& change, std::string_view sign) {
  Session& s = change.session();
  store::WorkArea& bon = toolkit::HeaderArea(s);
  const Decimal amount = AmountToInvoice(FieldDecimal(bon, "MONTANT"), FieldDecimal(bon, "REM_SUP"));
  store::WorkArea& client = change.client();
  const Decimal balance = FieldDecimal(client, "CLISOLDE");
  PutDecimal(client, "CLISOLDE", sign == "+" ? balance + amount : balance - amount);
}

void MarkCustomerOrdered(CustomerChange& change, Date order_date) {
  store::WorkArea& client = change.client();
  client.FieldPut("DCANNEE", Value::Dat(order_date));
  client.FieldPut("CLISTATUS", Value::Str("1"));
}

}  // namespace veldor::records
