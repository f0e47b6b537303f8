#pragma once
// A small customer file for the tests of the customer menu, the last-visit
// panel and the equipment park: CLIENT (in clear, indexed on CLIREF),
// EVENT with its two index files, the contact tables, the order tables
// (empty), and optionally the result list "C:TEMPCLIN" related to CLIENT,
// in the session rig's folders.

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "session/guards.h"
#include "session/testing/session_rig.h"
#include "toolkit/catalogue.h"

namespace veldor::customers::testing {

using test::WatchingTypist;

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
    for (std::string_view table : {"COM", "FACTA"})
      Write(table, [&](store::WorkArea& t) {
        for (const toolkit::IndexDef& ix : toolkit::FindTable(table)->indexes)
          t.CreateIndex(Data(std::string(ix.tag) + ".NTX"), ix.key);
      });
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
    Write("EVENT", [&](store::WorkArea& t) {
      for (const EventRow& e : rows) {
        t.AppendBlank();
        t.FieldPut("REFCLI", Value::Str(e.ref));
        t.FieldPut("D_CRE", Value::Dat(e.created));
        t.FieldPut("TYPE", Value::Str(e.type));
        t.FieldPut("BONREF", Value::Str(e.bonref));
      }
      for (const toolkit::IndexDef& ix : toolkit::FindTable("EVENT")->indexes)
        t.CreateIndex(Data(std::string(ix.tag) + ".NTX"), ix.key, false, ix.descending);
    });
  }

  // Writes LITIGE.DBF (with its memo file, without index files: the
  // program builds those), LITREG.DBF and LITCOD.DBF.
  void Contacts(const std::vector<ContactRow>& rows) {
    for (const toolkit::IndexDef& ix : toolkit::FindTable("LITIGE")->indexes)
      std::filesystem::remove(Data(std::string(ix.tag) + ".NTX"));
    Write("LITIGE", [&](store::WorkArea& t) {
      for (const ContactRow& c : rows) {
        t.AppendBlank();
        t.FieldPut("CODE", Value::Str(c.code));
        t.FieldPut("CLIENT", Value::Str(c.client));
        t.FieldPut("TYPE", Value::Str(c.type));
        t.FieldPut("COMMENTAIR", Value::Str(c.comment));
      }
    });
    Write("LITREG", [](store::WorkArea&) {});
    Write("LITCOD", [](store::WorkArea& t) {
      t.AppendBlank();
      t.FieldPut("CODE", Value::Str("01"));
      t.FieldPut("LIBELLE", Value::Str("VISITE"));
    });
  }

  // Writes "C:TEMPCLIN" with refs and opens it as the selection leaves it:
  // exclusive in area 99, related to CLIENT, on row `row`.
  store::WorkArea& List(const std::vector<std::string>& refs, int64_t row) {
    const AreaGuard selected(s);
    const std::string path = Local("TEMPCLIN.DBF");
    s.ws.CreateTable(path, {{"CLIREF", 'C', 10, 0}});
    s.ws.Select(kListArea);
    s.ws.Use(path, "TEMPCLIN", true);
    store::WorkArea& t = s.ws.Current();
    for (const std::string& ref : refs) {
      t.AppendBlank();
      t.FieldPut("CLIREF", Value::Str(ref));
    }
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
  static std::vector<store::FieldDef> Layout(std::string_view table, const std::vector<std::string>& drop = {}) {
    std::vector<store::FieldDef> fields;
    for (const toolkit::FieldDef& f : toolkit::FindTable(table)->fields)
      if (std::find(drop.begin(), drop.end(), f.name) == drop.end())
        fields.push_back({std::string(f.name), f.type, f.length, f.decimals});
    return fields;
  }

  // Creates `table` from the catalogue's layout and fills it exclusively.
  template <typename Fill>
  void Write(std::string_view table, Fill fill) {
    const AreaGuard selected(s);
    const std::string path = Data(std::string(table) + ".DBF");
    s.ws.CreateTable(path, Layout(table));
    s.ws.Select(0);
    s.ws.Use(path, table, true);
    fill(s.ws.Current());
    s.ws.Close();
  }

  void MakeClient(const std::vector<std::string>& refs, const std::vector<std::string>& drop) {
    const std::string path = Data("CLIENT.DBF");
    s.ws.CreateTable(path, Layout("CLIENT", drop));
    s.ws.Select(kClientArea);
    s.ws.Use(path, "CLIENT", true);
    store::WorkArea& c = s.ws.Current();
    for (const std::string& ref : refs) {
      c.AppendBlank();
      c.FieldPut("CLIREF", Value::Str(ref));
      c.FieldPut("CLINOM", Value::Str("CLIENT " + ref));
      c.FieldPut("CLISTATUS", Value::Str(" "));
      c.FieldPut("CLISCRAMBL", Value::Bool(false));
    }
    c.CreateIndex(Data("CLIREF.NTX"), "CLIREF");
    s.ws.Close();
  }
};

}  // namespace veldor::customers::testing
