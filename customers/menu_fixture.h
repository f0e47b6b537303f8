#pragma once
// A small customer file for the tests of the customer menu, the last-visit
// panel and the equipment park: CLIENT (in clear, indexed on CLIREF),
// EVENT with its two index files, the contact tables, the order tables
// (empty), and optionally the result list "C:TEMPCLIN" related to CLIENT,
// in the session rig's folders.

#include <string>
#include <string_view>
#include <vector>

#include "session/guards.h"
#include "session/testing/session_rig.h"
#include "toolkit/test_tables.h"

namespace veldor::customers::testing {

using test::WatchingTypist;
using toolkit::testing::MakeTable;
using Row = toolkit::testing::Row;
using toolkit::testing::Tags;

// One event of the history.
struct EventRow {
  std::string ref;
  Date created;
  std::string type;
  std::string bonref;
};

// One contact or dispute record.
struct ContactRow {
  std::string code;
  std::string client;
  std::string type;
  std::string comment;
};

class MenuFixture : public test::SessionRig<WatchingTypist> {
 public:
  static constexpr int kClientArea = 1, kListArea = 99;

  // One CLIENT record per reference, status " ". Fields named in `drop` are
  // left out of the table (head office's file may lack them).
  explicit MenuFixture(const std::vector<std::string>& refs, const std::vector<std::string>& drop = {}) {
    s.ws.set_deleted(true);
    s.ws.set_exact(true);
    MakeClient(refs, drop);
    Events({});
    Contacts({});
    // The order tables, empty: the customer has no order in progress.
    for (std::string_view table : {"COM", "FACTA"}) MakeTable(s, table);
    s.ws.Select(kClientArea);
    s.ws.Use(Data("CLIENT.DBF"), "CLIENT", false);
    s.ws.Current().SetIndex(Data("CLIREF.NTX"));
  }
  // Puts the card's customer in place as the main loop does: CLIENT
  // selected on record r, locked, its reference in fref, and the cursor
  // hidden as the card's wait hides it.
  store::WorkArea& Customer(int64_t r) {
    s.con.SetCursor(false);
    return CardCustomer(r);
  }

  // A field of record r as another station reads it from the file.
  std::string Stored(int64_t r, std::string_view field) {
    store::Workspace other;
    other.Select(1);
    other.Use(Data("CLIENT.DBF"), "OTHER", false);
    other.Current().Goto(r);
    const Value v = other.Current().FieldGet(field);
    return v.is_str() ? v.str() : v.is_num() ? std::to_string(int(v.num())) : v.date().Dtos();
  }

  // Writes EVENT.DBF with the index files EVENT (newest first per customer)
  // and EVECODE from the catalogue's keys.
  void Events(const std::vector<EventRow>& rows) {
    std::vector<Row> events;
    for (const EventRow& e : rows)
      events.push_back({{"REFCLI", Value::Str(e.ref)},
                        {"D_CRE", Value::Dat(e.created)},
                        {"TYPE", Value::Str(e.type)},
                        {"BONREF", Value::Str(e.bonref)}});
    MakeTable(s, "EVENT", events);
  }

  // Writes LITIGE.DBF (with its memo file, without index files: the
  // program builds those), LITREG.DBF and LITCOD.DBF.
  void Contacts(const std::vector<ContactRow>& rows) {
    std::vector<Row> records;
    for (const ContactRow& c : rows)
      records.push_back({{"CODE", Value::Str(c.code)},
                         {"CLIENT", Value::Str(c.client)},
                         {"TYPE", Value::Str(c.type)},
                         {"COMMENTAIR", Value::Str(c.comment)}});
    MakeTable(s, "LITIGE", records, {.indexes = Tags{}});
    MakeTable(s, "LITREG");
    MakeTable(s, "LITCOD", {{{"CODE", Value::Str("01")}, {"LIBELLE", Value::Str("VISITE")}}});
  }

  // Writes "C:TEMPCLIN" with refs and opens it as the selection leaves it:
  // exclusive in area 99, related to CLIENT, on row `row`.
  store::WorkArea& List(const std::vector<std::string>& refs, int64_t row) {
    std::vector<Row> list;
    for (const std::string& ref : refs) list.push_back({{"CLIREF", Value::Str(ref)}});
    MakeTable(s, "C:TEMPCLIN", list);
    const AreaGuard selected(s);
    s.ws.Select(kListArea);
    s.ws.Use(Local("TEMPCLIN.DBF"), "TEMPCLIN", true);
    store::WorkArea& t = s.ws.Current();
    t.SetRelation(kClientArea, "CLIREF");
    t.Goto(row);
    return t;
  }

  // The references of the result list, in record order.
  std::vector<std::string> ListRefs() {
    std::vector<std::string> refs;
    store::WorkArea& t = *s.ws.Area(kListArea);
    const int64_t at = t.RecNo();
    for (int64_t r = 1; r <= t.LastRec(); ++r) {
      t.Goto(r);
      std::string ref = t.FieldGet("CLIREF").str();
      refs.push_back(ref.substr(0, ref.find_last_not_of(' ') + 1));
    }
    t.Goto(at);
    return refs;
  }

 private:
  void MakeClient(const std::vector<std::string>& refs, const std::vector<std::string>& drop) {
    std::vector<Row> clients;
    for (const std::string& ref : refs)
      clients.push_back({{"CLIREF", Value::Str(ref)},
                         {"CLINOM", Value::Str("CLIENT " + ref)},
                         {"CLISTATUS", Value::Str(" ")},
                         {"CLISCRAMBL", Value::Bool(false)}});
    MakeTable(s, "CLIENT", clients, {.drop = drop, .indexes = Tags{"CLIREF"}});
  }
};

}  // namespace veldor::customers::testing
