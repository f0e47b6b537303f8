// The amounts of the tables and the customer's balance.

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/store/error.h"
#include "platform/store/journal.h"
#include "platform/store/workspace.h"
#include "records/records.h"
#include "session/guards.h"
#include "toolkit/tables.h"

namespace veldor::records {
namespace {

// How long the settling of a balance waits for its customer's lock.
constexpr auto kSettlePatience = std::chrono::seconds(20);
constexpr auto kSettlePause = std::chrono::milliseconds(20);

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

void SettleBalances(Session& s, const store::JournalRecovery& undone) {
  const std::filesystem::path client_file = s.paths.File("CLIENT", ".DBF");
  std::vector<int64_t> customers;
  for (const auto& [table, r] : undone.kept_records) {
    std::error_code ec;
    if (std::filesystem::equivalent(table, client_file, ec)) customers.push_back(r);
  }
  if (customers.empty()) return;

  // A workspace of its own: the session's areas are not open yet.
  store::Workspace ws;
  ws.set_file_options(s.ws.file_options());
  ws.set_deleted(false);
  const std::string com = s.paths.File("COM", ".DBF").string();
  if (!ws.Use(com, "BON")) throw store::StoreError(com, "cannot be opened to settle a balance");
  store::WorkArea& bon = ws.Current();
  const std::filesystem::path by_customer = s.paths.File("COMCL", ".NTX");
  std::error_code ec;
  const bool indexed = std::filesystem::exists(by_customer, ec);
  if (indexed) bon.SetIndex(by_customer.string());
  ws.Select(0);
  if (!ws.Use(client_file.string(), "CLIENT"))
    throw store::StoreError(client_file.string(), "cannot be opened to settle a balance");
  store::WorkArea& client = ws.Current();

  for (const int64_t r : customers) {
    if (r > client.LastRec()) continue;
    client.Goto(r);
    const auto deadline = std::chrono::steady_clock::now() + kSettlePatience;
    while (!client.RLock()) {
      if (std::chrono::steady_clock::now() >= deadline)
        throw store::StoreError(client.path(),
                                "a customer is locked by another station for too long to settle its balance");
      std::this_thread::sleep_for(kSettlePause);
    }
    const std::string ref = client.FieldGet("CLIREF").str();
    Decimal total;
    const auto add = [&] {
      if (!bon.Deleted() && bon.FieldGet("REFCLI").str() == ref)
        total = total + AmountToInvoice(FieldDecimal(bon, "MONTANT"), FieldDecimal(bon, "REM_SUP"));
    };
    if (indexed) {
      for (bon.Seek(Value::Str(ref), false); !bon.Eof() && bon.FieldGet("REFCLI").str() == ref; bon.Skip()) add();
    } else {
      for (int64_t h = 1; h <= bon.LastRec(); ++h) {
        bon.Goto(h);
        add();
      }
    }
    if (!(FieldDecimal(client, "CLISOLDE").Round(2) == total.Round(2))) PutDecimal(client, "CLISOLDE", total);
    client.Unlock();
  }
}

void MarkCustomerOrdered(CustomerChange& change, Date order_date) {
  store::WorkArea& client = change.client();
  client.FieldPut("DCANNEE", Value::Dat(order_date));
  MarkChangedForHeadOffice(client);
}

}  // namespace veldor::records
