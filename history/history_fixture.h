#pragma once
// A small station for the tests of the customer's documents: two customers
// in clear (the first locked and current as the card holds it), the order
// tables COM and FACTA with their index files, and the invoice and credit
// note tables FACT and AVO with an index file keyed as head office chose.

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "session/guards.h"
#include "session/testing/session_rig.h"
#include "toolkit/catalogue.h"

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
    Write("CLIENT", [&](store::WorkArea& t) {
      for (std::string_view ref : {kCustomer, kOther}) {
        t.AppendBlank();
        t.FieldPut("CLIREF", Value::Str(std::string(ref)));
        t.FieldPut("CLINOM", Value::Str(ref == kCustomer ? "DUPONT MATERIAUX" : "MARTIN FRERES"));
        t.FieldPut("CLISTATUS", Value::Str("2"));
        t.FieldPut("CLISOLDE", Value::Num(1000, 2));
      }
      t.CreateIndex(Data("CLIREF.NTX"), "CLIREF");
    });
    Headers("COM", orders, {"COM", "COMCL"});
    Write("FACTA", [&](store::WorkArea& t) { t.CreateIndex(Data("FACTR.NTX"), "facture+ligne"); });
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
    Write(
        table,
        [&](store::WorkArea& t) {
          for (const Document& d : rows) {
            t.AppendBlank();
            t.FieldPut("REFCLI", Value::Str(d.customer.empty() ? std::string(kCustomer) : d.customer));
            t.FieldPut("COMMANDE", Value::Str(d.order));
            t.FieldPut("C_STATUS", Value::Str(d.status));
            t.FieldPut("D_COMM", Value::Dat(d.ordered.empty() ? test::RigDate() : d.ordered));
            t.FieldPut("MONTANT", Value::Num(d.montant, 2));
            t.FieldPut("REM_SUP", Value::Num(d.rem_sup, 2));
            t.FieldPut("EXPORT", Value::Num(1));
            t.FieldPut("REGION", Value::Str("0042"));
            t.FieldPut("FACTURE", Value::Str(d.invoice));
            if (t.FieldPos("ECH") >= 0) t.FieldPut("ECH", Value::Str(d.instalment));
            for (const auto& [field, value] : d.more) t.FieldPut(field, value);
          }
          const toolkit::TableDef& def = *toolkit::FindTable(table);
          for (const std::string& tag : tags) {
            std::string_view expression = key;
            for (const toolkit::IndexDef& ix : def.indexes)
              if (expression.empty() && ix.tag == tag) expression = ix.key;
            t.CreateIndex(Data(tag + ".NTX"), expression);
          }
        },
        drop);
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

  // Writes a table of the catalogue's layout but the fields in `drop`,
  // filled by `fill`.
  template <typename Fill>
  void Write(std::string_view table, Fill fill, const std::vector<std::string>& drop = {}) {
    const AreaGuard selected(s);
    const std::string path = Data(std::string(table) + ".DBF");
    std::vector<store::FieldDef> fields;
    for (const toolkit::FieldDef& f : toolkit::FindTable(table)->fields)
      if (std::find(drop.begin(), drop.end(), f.name) == drop.end())
        fields.push_back({std::string(f.name), f.type, f.length, f.decimals});
    s.ws.CreateTable(path, fields);
    s.ws.Select(0);
    s.ws.Use(path, table, true);
    fill(s.ws.Current());
    s.ws.Close();
  }
};

}  // namespace veldor::history::testing
