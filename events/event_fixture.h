#pragma once
// A small station for the tests of the event history and the comment:
// CLIENT (in clear, indexed on CLIREF, the customer locked as the card
// holds it), EVENT and the document tables behind its events, each written
// from the catalogue's layout with the catalogue's index files.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/keys.h"
#include "platform/store/workspace.h"
#include "session/testing/session_rig.h"
#include "toolkit/test_tables.h"

namespace veldor::events::testing {

using test::WatchingTypist;

// One record: field name -> value.
using Row = toolkit::testing::Row;

inline Date D(int y, int m, int d) { return Date::FromYmd(y, m, d); }

// An event of the history.
inline Row Event(std::string_view ref, Date created, std::string_view type, std::string_view bonref) {
  return {{"REFCLI", Value::Str(std::string(ref))},
          {"D_CRE", Value::Dat(created)},
          {"TYPE", Value::Str(std::string(type))},
          {"BONREF", Value::Str(std::string(bonref))}};
}
// A contact or dispute record.
inline Row Contact(std::string_view code, std::string_view client, std::string_view type) {
  return {{"CODE", Value::Str(std::string(code))},
          {"CLIENT", Value::Str(std::string(client))},
          {"TYPE", Value::Str(std::string(type))}};
}
// A document header of COM, FACT or AVO.
inline Row Header(std::string_view number, std::string_view ref) {
  return {{"COMMANDE", Value::Str(std::string(number))},
          {"FACTURE", Value::Str(std::string(number))},
          {"REFCLI", Value::Str(std::string(ref))},
          {"D_COMM", Value::Dat(D(2024, 3, 1))}};
}

class EventFixture : public test::SessionRig<WatchingTypist> {
 public:
  static constexpr int kClientArea = 1;

  // One CLIENT record per reference, named after it, the first with the
  // fields of `first` too; every other table empty.
  explicit EventFixture(const std::vector<std::string>& refs, const Row& first = {}) {
    // The settings the program starts with.
    s.ws.set_deleted(true);
    s.ws.set_exact(true);
    s.con.settings().confirm = true;
    s.con.settings().scoreboard = false;
    s.con.settings().wrap = true;
    std::vector<Row> clients;
    for (const std::string& ref : refs)
      clients.push_back({{"CLIREF", Value::Str(ref)},
                         {"CLINOM", Value::Str("CLIENT " + ref)},
                         {"CLISTATUS", Value::Str("2")},
                         {"CLISCRAMBL", Value::Bool(false)}});
    if (!clients.empty()) clients[0].insert(first.begin(), first.end());
    Table("CLIENT", clients);
    for (std::string_view t : {"EVENT", "LITIGE", "LITREG", "LITCOD", "COM", "FACTA", "FACT", "AVO"}) Table(t, {});
    s.ws.Select(kClientArea);
    s.ws.Use(Data("CLIENT.DBF"), "CLIENT", false);
    s.ws.Current().SetIndex(Data("CLIREF.NTX"));
  }

  // The records of `table` another station reads (deleted ones left out),
  // each field as the table gives it.
  std::vector<Row> Stored(std::string_view table) const {
    store::Workspace other;
    other.set_deleted(true);
    other.Use(Data(std::string(table) + ".DBF"), "OTHER", false);
    store::WorkArea& t = other.Current();
    std::vector<Row> out;
    for (t.GoTop(); !t.Eof(); t.Skip()) {
      Row& r = out.emplace_back();
      for (const store::FieldDef& f : t.Fields()) r[f.name] = t.FieldGet(f.name);
    }
    return out;
  }

  // The caller's keys as the card leaves them.
  void BindCardKeys() {
    for (int n = 2; n <= 10; ++n) s.con.SetKey(console::key::F(n), [] {});
    s.con.SetKey(console::key::kEnter, [] {});
  }

  // What the history and its zoom left behind them: each table still open
  // (by its area or its alias) and each table another station cannot lock
  // whole; "" when nothing. CLIENT is the card's, and stays.
  std::string LeftBehind() {
    std::string out;
    for (int area : {4, 6, 8, 9, 12, 20, 21, 22})
      if (s.ws.Area(area) != nullptr) out += "area " + std::to_string(area) + " open; ";
    for (std::string_view alias : {"BON", "EVENT", "LITIGE", "LITREG", "LITCOD", "ATTACH"})
      if (s.ws.AreaOf(alias) != 0) out += std::string(alias) + " open; ";
    for (std::string_view table : {"EVENT", "LITIGE", "COM", "FACT", "AVO"}) {
      store::Workspace other;
      other.Use(Data(std::string(table) + ".DBF"), "OTHER", false);
      if (!other.Current().FLock()) out += std::string(table) + " locked; ";
    }
    return out;
  }

  // Puts the card's customer in place as the main loop does: CLIENT on
  // record r, locked, its reference in fref, the cursor hidden.
  store::WorkArea& Customer(int64_t r) {
    s.con.SetCursor(false);
    return CardCustomer(r);
  }

  // Writes `table` from the catalogue's layout with `rows`, and its index
  // files from the catalogue's keys (LITIGE's are left to the program,
  // which builds them when they are missing). `fact_key` replaces the key
  // of FACT's index, as head office may write it.
  void Table(std::string_view table, const std::vector<Row>& rows, std::string_view fact_key = {}) {
    toolkit::testing::TableShape shape;
    if (table == "LITIGE") shape.indexes = toolkit::testing::Tags{};
    if (table == "FACT" && !fact_key.empty()) shape.keys["FACT"] = {std::string(fact_key)};
    toolkit::testing::MakeTable(s, table, rows, shape);
  }
};

}  // namespace veldor::events::testing
