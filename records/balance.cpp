// The amounts of the tables and the customer's balance.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/store/error.h"
#include "platform/store/journal.h"
#include "platform/store/workspace.h"
#include "records/records.h"
#include "session/guards.h"
#include "toolkit/tables.h"
#include "toolkit/toolkit.h"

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

namespace {

// The station's list of the customers whose balance an undo left to settle,
// in its local drive: one line each, the record number in CLIENT and the
// reference it held, so that a table packed meanwhile settles nobody else.
constexpr std::string_view kSettleList = "C:\\SOLDES.LST";

struct ToSettle {
  int64_t record = 0;
  std::string ref;  // CLIREF, trimmed
  bool operator==(const ToSettle&) const = default;
};

std::string Trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::vector<ToSettle> ReadSettleList(const std::filesystem::path& path) {
  std::vector<ToSettle> list;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    ToSettle one{std::atoll(line.c_str()), line.substr(space + 1)};
    if (one.record > 0) list.push_back(std::move(one));
  }
  return list;
}

// Adds the customers the undo kept another station's fields of to the list,
// on disk before the journal goes.
void KeepBalancesToSettle(Session& s, const store::JournalRecovery& undone) {
  const std::filesystem::path client_file = s.paths.File("CLIENT", ".DBF");
  std::vector<int64_t> records;
  for (const auto& [table, r] : undone.kept_records) {
    std::error_code ec;
    if (std::filesystem::equivalent(table, client_file, ec)) records.push_back(r);
  }
  if (records.empty()) return;
  store::Workspace ws;
  ws.set_file_options(s.ws.file_options());
  if (!ws.Use(client_file.string(), "CLIENT"))
    throw store::StoreError(client_file.string(), "cannot be opened to settle a balance");
  store::WorkArea& client = ws.Current();
  const std::filesystem::path path = s.paths.File(kSettleList, ".LST");
  std::vector<ToSettle> list = ReadSettleList(path);
  for (const int64_t r : records) {
    if (r > client.LastRec()) continue;
    client.Goto(r);
    ToSettle one{r, Trimmed(client.FieldGet("CLIREF").str())};
    if (std::find(list.begin(), list.end(), one) == list.end()) list.push_back(std::move(one));
  }
  std::string text;
  for (const ToSettle& one : list) text += std::to_string(one.record) + " " + one.ref + "\n";
  if (!Paths::ReplacePrivateFile(path, text))
    throw store::StoreError(path.string(), "cannot write the list of balances to settle");
}

// Settles every customer of the station's list, then removes it; throws,
// leaving the list whole, when a customer stays locked for too long.
void SettleBalances(Session& s) {
  const std::filesystem::path path = s.paths.File(kSettleList, ".LST");
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return;
  const std::vector<ToSettle> customers = ReadSettleList(path);

  // A workspace of its own: the session's areas are not open yet.
  store::Workspace ws;
  ws.set_file_options(s.ws.file_options());
  ws.set_deleted(false);
  const std::string com = s.paths.File("COM", ".DBF").string();
  if (!ws.Use(com, "BON")) throw store::StoreError(com, "cannot be opened to settle a balance");
  store::WorkArea& bon = ws.Current();
  const std::filesystem::path by_customer = s.paths.File("COMCL", ".NTX");
  const bool indexed = std::filesystem::exists(by_customer, ec);
  if (indexed) bon.SetIndex(by_customer.string());
  ws.Select(0);
  const std::string client_file = s.paths.File("CLIENT", ".DBF").string();
  if (!ws.Use(client_file, "CLIENT")) throw store::StoreError(client_file, "cannot be opened to settle a balance");
  store::WorkArea& client = ws.Current();

  for (const ToSettle& one : customers) {
    if (one.record > client.LastRec()) continue;
    client.Goto(one.record);
    const auto deadline = std::chrono::steady_clock::now() + kSettlePatience;
    while (!client.RLock()) {
      if (std::chrono::steady_clock::now() >= deadline)
        throw store::StoreError(client.path(),
                                "a customer is locked by another station for too long to settle its balance");
      std::this_thread::sleep_for(kSettlePause);
    }
    const std::string ref = client.FieldGet("CLIREF").str();
    if (Trimmed(ref) != one.ref) {
      client.Unlock();
      continue;  // no longer that customer's record
    }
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
  // On disk before the list goes: a power cut after the removal would
  // otherwise leave a balance unsettled with nothing left to say so.
  client.Commit();
  ws.CloseAll();
  std::filesystem::remove(path, ec);
}

}  // namespace

UndoneSave UndoneSaveOf(const std::vector<std::string>& tables) {
  const auto wrote = [&tables](std::string_view name) {
    return std::any_of(tables.begin(), tables.end(), [name](const std::string& path) {
      std::string stem = std::filesystem::path(path).stem().string();
      for (char& c : stem) c = char(std::toupper(static_cast<unsigned char>(c)));
      return stem == name;
    });
  };
  if (tables.empty()) return UndoneSave::kNone;
  if (wrote("COM") || wrote("FACTA")) return UndoneSave::kOrder;
  if (wrote("LITIGE") || wrote("EVENT")) return UndoneSave::kContact;
  if (wrote("CLIENT")) return UndoneSave::kCustomer;
  return UndoneSave::kOther;
}

void RecoverSaves(Session& s) {
  const store::JournalRecovery undone =
      toolkit::OpenJournal(s, [&s](const store::JournalRecovery& undone) { KeepBalancesToSettle(s, undone); });
  s.Vars<RecoveryVars>().undone = UndoneSaveOf(undone.tables);
  SettleBalances(s);
}

void UndoneIfGivenUp(Session& s, const std::function<void()>& save) {
  try {
    save();
  } catch (const toolkit::WaitAbandoned&) {
    // The undo takes each table it gives back whole, so the card's lock on
    // its customer is lifted meanwhile (the customer scrambled first), and
    // the card reads the customer again as the undo left it.
    store::WorkArea* client = s.ws.Area("CLIENT");
    const bool card = client != nullptr && client->IsLocked() && InClear(s);
    if (card) CloseInClear(s);
    RecoverSaves(s);
    s.Vars<RecoveryVars>().undone = UndoneSave::kNone;  // the user gave it up
    if (card) OpenInClear(s);
    throw;
  }
}

void MarkCustomerOrdered(CustomerChange& change, Date order_date) {
  store::WorkArea& client = change.client();
  client.FieldPut("DCANNEE", Value::Dat(order_date));
  MarkChangedForHeadOffice(client);
}

}  // namespace veldor::records
