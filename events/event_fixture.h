#pragma once
// A small station for the tests of the event history and the comment:
// CLIENT (in clear, indexed on CLIREF, the customer locked as the card
// holds it), EVENT and the document tables behind its events, each written
// from the catalogue's layout with the catalogue's index files.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "session/guards.h"
#include "session/testing/session_rig.h"
#include "toolkit/catalogue.h"

namespace veldor::events::testing {

using test::WatchingTypist;

// One record: field name -> value.
using Row = std::map<std::string, Value>;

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

  // One CLIENT record per reference; every other table empty.
  explicit EventFixture(const std::vector<std::string>& refs) {
    s.ws.set_deleted(true);
    s.ws.set_exact(true);
    std::vector<Row> clients;
    for (const std::string& ref : refs)
      clients.push_back({{"CLIREF", Value::Str(ref)},
                         {"CLINOM", Value::Str("CLIENT " + ref)},
                         {"CLISTATUS", Value::Str("2")},
                         {"CLISCRAMBL", Value::Bool(false)}});
    Table("CLIENT", clients);
    for (std::string_view t : {"EVENT", "LITIGE", "LITREG", "LITCOD", "COM", "FACTA", "FACT", "AVO"}) Table(t, {});
    s.ws.Select(kClientArea);
    s.ws.Use(Data("CLIENT.DBF"), "CLIENT", false);
    s.ws.Current().SetIndex(Data("CLIREF.NTX"));
  }

  // Puts the card's customer in place as the main loop does: CLIENT on
  // record r, locked, its reference in fref, the cursor hidden.
  store::WorkArea& Customer(int64_t r) {
    s.con.SetCursor(false);
    s.ws.Select(kClientArea);
    store::WorkArea& c = s.ws.Current();
    c.Goto(r);
    c.RLock();
    s.pub.fref = c.FieldGet("CLIREF").str();
    return c;
  }

  // Writes `table` from the catalogue's layout with `rows`, and its index
  // files from the catalogue's keys (LITIGE's are left to the program,
  // which builds them when they are missing). `fact_key` replaces the key
  // of FACT's index, as head office may write it.
  void Table(std::string_view table, const std::vector<Row>& rows, std::string_view fact_key = {}) {
    const toolkit::TableDef& def = *toolkit::FindTable(table);
    const AreaGuard selected(s);
    const std::string path = Data(std::string(table) + ".DBF");
    std::vector<store::FieldDef> fields;
    for (const toolkit::FieldDef& f : def.fields) fields.push_back({std::string(f.name), f.type, f.length, f.decimals});
    s.ws.CreateTable(path, fields);
    s.ws.Select(0);
    s.ws.Use(path, table, true);
    store::WorkArea& t = s.ws.Current();
    for (const Row& row : rows) {
      t.AppendBlank();
      for (const auto& [name, value] : row)
        if (t.FieldPos(name) >= 0) t.FieldPut(name, value);
    }
    for (const toolkit::IndexDef& ix : def.indexes) {
      const std::string file = Data(std::string(ix.tag) + ".NTX");
      if (table == "LITIGE") {
        std::filesystem::remove(file);
        continue;
      }
      const std::string key = table == "FACT" && !fact_key.empty() ? std::string(fact_key) : std::string(ix.key);
      t.CreateIndex(file, key, false, ix.descending);
    }
    s.ws.Close();
  }
};

}  // namespace veldor::events::testing
