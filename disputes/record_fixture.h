#pragma once
// A small station for the tests of the contact and dispute records: two
// customers in CLIENT (in clear, indexed on CLIREF, open in area 1 as the
// main loop leaves it), ATTACH with its contact counter, EVENT with its two
// index files, the record tables with four contact types, and print files
// kept in a scratch folder.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "disputes/disputes.h"
#include "platform/common/blanks.h"
#include "platform/store/workspace.h"
#include "session/guards.h"
#include "session/testing/printouts.h"
#include "session/testing/session_rig.h"
#include "toolkit/catalogue.h"
#include "toolkit/test_tables.h"
#include "toolkit/toolkit.h"

namespace veldor::disputes::testing {

// The contact types of LITCOD, in record order; the type menu lists them
// below its return line.
inline const std::vector<std::string> kTypes = {"VISITE", "TELEPHONE", "IMPAYEE", "LITIGE"};
// The keys that choose type n (1-based) in the type menu.
inline std::string ChooseType(int n) {
  std::string keys;
  for (int i = 0; i < n; ++i) keys += "{Down}";
  return keys + "{Enter}";
}

// One stored record as another station reads it: each field as text
// (dates "YYYYMMDD", numbers with the field's decimals).
using StoredRecord = std::map<std::string, std::string>;

// The customers: reference, abbreviation, name, last visit, follow-up.
inline constexpr std::string_view kFirst = "C000000001", kSecond = "C000000002";

inline constexpr int kClientArea = 1, kEventArea = 12;
namespace detail {

struct Customer {
  std::string_view ref, abv, name;
  Date last_visit, follow_up;
};

inline std::string Text(const store::FieldDef& f, const Value& v) {
  switch (f.type) {
    case 'D': return v.date().Dtos();
    case 'N': {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.*f", f.dec, v.is_num() ? v.num() : 0.0);
      return buf;
    }
    case 'L': return v.logical() ? "T" : "F";
    default: return std::string(TrimRight(v.is_str() ? v.str() : std::string()));
  }
}

}  // namespace detail

inline void WriteStation(Session& s, int visit_number) {
  s.ws.set_deleted(true);
  s.ws.set_exact(true);
  s.con.settings().confirm = true;
  s.con.settings().scoreboard = false;
  toolkit::ChooseColourSets(s);
  s.pub.M_Reg = Value::Str("0042");
  s.pub.M_Resp = Value::Str("R042");

  const detail::Customer customers[] = {
      {kFirst, "SARL", "DUPONT", Date::FromYmd(2024, 3, 1), Date::FromYmd(2024, 4, 10)},
      {kSecond, "SA", "MARTIN", Date::FromYmd(2024, 2, 1), {}},
  };
  using toolkit::testing::MakeTable;
  using toolkit::testing::Row;
  using toolkit::testing::Tags;
  std::vector<Row> clients;
  for (const detail::Customer& row : customers)
    clients.push_back({{"CLIREF", Value::Str(std::string(row.ref))},
                       {"CLIABV", Value::Str(std::string(row.abv))},
                       {"CLINOM", Value::Str(std::string(row.name))},
                       {"DERNVISIT", Value::Dat(row.last_visit)},
                       {"RELANCE", Value::Dat(row.follow_up)},
                       {"CLISTATUS", Value::Str(" ")},
                       {"CLISCRAMBL", Value::Bool(false)}});
  MakeTable(s, "CLIENT", clients, {.indexes = Tags{"CLIREF"}});
  MakeTable(s, "ATTACH", {{{"REGION", Value::Str("0042")}, {"VISITNUM", Value::Num(visit_number)}}});
  MakeTable(s, "EVENT");
  MakeTable(s, "LITIGE", {}, {.indexes = Tags{}});
  MakeTable(s, "LITREG");
  std::vector<Row> types;
  for (size_t i = 0; i < kTypes.size(); ++i)
    types.push_back({{"CODE", Value::Str("0" + std::to_string(i + 1))}, {"LIBELLE", Value::Str(kTypes[i])}});
  MakeTable(s, "LITCOD", types);
  s.ws.Select(1);
  s.ws.Use(s.paths.File("CLIENT", ".DBF").string(), "CLIENT", false);
  s.ws.Current().SetIndex(s.paths.File("CLIREF", ".NTX").string());
}

inline void OpenForContact(Session& s) {
  const AreaGuard area(s);
  toolkit::NET_USE(s, kEventArea, "EVENT", false, "EVENT,EVECODE");
  LIT_INIT(s);
}

// The customer CLIENT stands on, for CRELIT.
inline std::string CurrentCustomer(Session& s) { return s.ws.Area("CLIENT")->FieldGet("CLIREF").str(); }

inline std::vector<StoredRecord> StoredRecords(const Paths& paths, std::string_view table) {
  store::Workspace other;
  other.set_deleted(true);
  other.Use(paths.File(table, ".DBF").string(), "OTHER", false);
  store::WorkArea& t = other.Current();
  std::vector<StoredRecord> records;
  for (t.GoTop(); !t.Eof(); t.Skip()) {
    StoredRecord r;
    for (const store::FieldDef& f : t.Fields()) r[f.name] = detail::Text(f, t.FieldGet(f.name));
    records.push_back(std::move(r));
  }
  return records;
}

class RecordFixture : public test::PrintHome, public test::SessionRig<test::WatchingTypist> {
 public:
  explicit RecordFixture(int visit_number = 12) { WriteStation(s, visit_number); }

  // The card's customer as the main loop leaves it: CLIENT on record r,
  // locked, its reference in fref; the cursor shown as the menu shows it
  // for the entry.
  store::WorkArea& Customer(int64_t r) {
    store::WorkArea& c = CardCustomer(r);
    s.con.SetCursor(true);
    return c;
  }

  // Appends a record and its event as a creation leaves them; event_type
  // (when given) is written to the event instead of the record's type, so
  // that a test sees whether the event was written again. The record's
  // index files go, LIT_INIT builds them from the table.
  struct Record {
    std::string code, client, type;
    Date written, follow_up;
    std::string comment;
    std::string event_type;
  };
  void AddRecord(const Record& r) {
    const AreaGuard area(s);
    s.ws.Select(0);
    s.ws.Use(s.paths.File("LITIGE", ".DBF").string(), "LITIGE", true);
    store::WorkArea& t = s.ws.Current();
    t.AppendBlank();
    const std::pair<const char*, Value> fields[] = {
        {"CODE", Value::Str(r.code)},        {"CLIENT", Value::Str(r.client)},      {"REGION", Value::Str("0042")},
        {"RESP", Value::Str("R042")},        {"TYPE", Value::Str(r.type)},          {"D_ECR", Value::Dat(r.written)},
        {"A_DATE", Value::Dat(r.follow_up)}, {"COMMENTAIR", Value::Str(r.comment)},
    };
    for (const auto& [name, value] : fields) t.FieldPut(name, value);
    s.ws.Close();
    for (const toolkit::IndexDef& ix : toolkit::FindTable("LITIGE")->indexes)
      std::filesystem::remove(s.paths.File(ix.tag, ".NTX"));
    toolkit::NET_USE(s, 0, "EVENT", true, "EVENT,EVECODE");
    store::WorkArea& e = s.ws.Current();
    e.AppendBlank();
    e.FieldPut("REFCLI", Value::Str(r.client));
    e.FieldPut("D_CRE", Value::Dat(r.written));
    e.FieldPut("TYPE", Value::Str(r.event_type.empty() ? r.type : r.event_type));
    e.FieldPut("BONREF", Value::Str(r.code));
    s.ws.Close();
  }

  std::vector<StoredRecord> Stored(std::string_view table) const { return StoredRecords(s.paths, table); }
  int VisitNumber() const { return std::stoi(Stored("ATTACH").at(0).at("VISITNUM")); }

  // The zoom on a record as the history leaves it: EVENT on the record's
  // event, the record tables open with LITIGE on the record, shown.
  void Zoom(int64_t event_record, int64_t litige_record) {
    toolkit::NET_USE(s, kEventArea, "EVENT", false, "EVENT,EVECODE");
    s.ws.Current().Goto(event_record);
    LIT_INIT(s);
    s.ws.Current().Goto(litige_record);
    LITFMT(s, RecordForm::kDisplay);
    s.ws.Select(kEventArea);
  }
};

}  // namespace veldor::disputes::testing
