#pragma once
// A small station for the tests of the customer's documents: two customers
// in clear (the first locked and current as the card holds it), the order
// tables COM and FACTA with their index files, and the invoice and credit
// note tables FACT and AVO with an index file keyed as head office chose.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "session/guards.h"
#include "session/testing/session_rig.h"
#include "toolkit/test_tables.h"

namespace veldor::history::testing {

using test::WatchingTypist;

// One document header (an order, an invoice or a credit note).
struct Document {
  std::string customer;
  std::string order;          // COMMANDE
  std::string status = "00";  // C_STATUS
  Date ordered = {};          // D_COMM
  double montant = 0, rem_sup = 0;
  std::string invoice = {};                              // FACTURE
  std::string instalment = {};                           // ECH
  std::vector<std::pair<std::string, Value>> more = {};  // other fields
};

class HistoryFixture : public test::SessionRig<WatchingTypist> {
 public:
  static constexpr std::string_view kCustomer = "C000000001";
  static constexpr std::string_view kOther = "C000000002";

  explicit HistoryFixture(const std::vector<Document>& orders = {}) {
    s.ws.set_deleted(true);
    s.ws.set_exact(true);
    s.pub.MDAT_MAX = Date::FromYmd(2024, 3, 31);
    std::vector<toolkit::testing::Row> customers;
    for (std::string_view ref : {kCustomer, kOther})
      customers.push_back({{"CLIREF", Value::Str(std::string(ref))},
                           {"CLINOM", Value::Str(ref == kCustomer ? "DUPONT MATERIAUX" : "MARTIN FRERES")},
                           {"CLISTATUS", Value::Str("2")},
                           {"CLISOLDE", Value::Num(1000, 2)}});
    toolkit::testing::MakeTable(s, "CLIENT", customers, {.indexes = toolkit::testing::Tags{"CLIREF"}});
    Headers("COM", orders, {"COM", "COMCL"});
    toolkit::testing::MakeTable(s, "FACTA");
    s.ws.Select(1);
    s.ws.Use(Data("CLIENT.DBF"), "CLIENT", false);
    store::WorkArea& client = s.ws.Current();
    client.SetIndex(Data("CLIREF.NTX"));
    client.GoTop();
    client.RLock();
    s.pub.fref = client.FieldGet("CLIREF").str();
    s.con.SetCursor(false);
  }

  // Writes a header table (COM, FACT or AVO) without the fields named in
  // `drop`, and one index file per tag, each on `key` (an empty key: the
  // catalogue's).
  void Headers(std::string_view table, const std::vector<Document>& rows, const std::vector<std::string>& tags,
               std::string_view key = {}, const std::vector<std::string>& drop = {}) {
    std::vector<toolkit::testing::Row> headers;
    for (const Document& d : rows) {
      toolkit::testing::Row& h = headers.emplace_back();
      h["REFCLI"] = Value::Str(d.customer.empty() ? std::string(kCustomer) : d.customer);
      h["COMMANDE"] = Value::Str(d.order);
      h["C_STATUS"] = Value::Str(d.status);
      h["D_COMM"] = Value::Dat(d.ordered.empty() ? test::RigDate() : d.ordered);
      h["MONTANT"] = Value::Num(d.montant, 2);
      h["REM_SUP"] = Value::Num(d.rem_sup, 2);
      h["EXPORT"] = Value::Num(1);
      h["REGION"] = Value::Str("0042");
      h["FACTURE"] = Value::Str(d.invoice);
      h["ECH"] = Value::Str(d.instalment);
      for (const auto& [field, value] : d.more) h[field] = value;
    }
    toolkit::testing::TableShape shape{.drop = drop, .indexes = tags};
    if (!key.empty())
      for (const std::string& tag : tags) shape.keys[tag] = {std::string(key)};
    toolkit::testing::MakeTable(s, table, headers, shape);
  }

  // Opens a header table under BON in `area` with its index file, as the
  // event history does, and leaves CLIENT selected.
  store::WorkArea& OpenBon(int area, std::string_view table, const std::string& tag) {
    const AreaGuard selected(s);
    s.ws.Select(area);
    s.ws.Use(Data(std::string(table) + ".DBF"), "BON", false);
    s.ws.Current().SetIndex(Data(tag + ".NTX"));
    return s.ws.Current();
  }

  // A field of the header in record r of `table`, as another station reads
  // it, and whether that record is marked deleted.
  std::string Stored(std::string_view table, int64_t r, std::string_view field, bool* deleted = nullptr) {
    store::Workspace other;
    other.Select(1);
    other.Use(Data(std::string(table) + ".DBF"), "OTHER", false);
    other.Current().Goto(r);
    if (deleted != nullptr) *deleted = other.Current().Deleted();
    return other.Current().FieldGet(field).str();
  }
};

}  // namespace veldor::history::testing
