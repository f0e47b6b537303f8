#pragma once
// What the result list's and the card's tests add to the selection's small
// customer file: the event table the card's last-visit panel opens, a
// result table "C:TEMPCLIN" of chosen references related to CLIENT, and a
// customer opened as the main loop opens it (locked, in clear).

#include <string>
#include <string_view>
#include <vector>

#include "customers/customers.h"
#include "customers/selection_fixture.h"
#include "protection/protection.h"
#include "session/guards.h"
#include "toolkit/test_tables.h"
#include "toolkit/toolkit.h"

namespace veldor::customers::testing {

// An empty EVENT with its index, so that the card's panel finds no visit.
inline void MakeEmptyEvents(Fixture& f) { toolkit::testing::MakeTable(f.s, "EVENT"); }

// Writes refs into "C:TEMPCLIN" (area 99), counts customers and prospects
// as the selection does, relates the list to CLIENT and leaves it on its
// first row. CLIENT stays selected.
inline void MakeResultList(Fixture& f, const std::vector<std::string>& refs) {
  Session& s = f.s;
  std::vector<Row> rows;
  int customers = 0;
  for (const std::string& ref : refs) {
    rows.push_back({{"CLIREF", Value::Str(ref)}});
    customers += ref.empty() || ref[0] != 'P';
  }
  toolkit::testing::MakeTable(s, "C:TEMPCLIN", rows);
  toolkit::NET_USE(s, 99, "C:TEMPCLIN", true, "");
  store::WorkArea& list = s.ws.Current();
  s.Vars<customers::SelectionVars>().N_Rec = Value::Num(double(refs.size()));
  s.Vars<customers::SelectionVars>().N_Cli = Value::Num(customers);
  list.GoTop();
  store::WorkArea& client = *s.ws.Area("CLIENT");
  client.SetOrder(1);  // each move of the list seeks its customer's reference
  list.SetRelation(client.number(), "CLIREF");
  s.ws.Select("CLIENT");
}

// Puts CLIENT on record r, locked and in clear, as the main loop hands a
// customer to the card.
inline void OpenCustomer(Fixture& f, int64_t r) {
  f.s.ws.Select("CLIENT");
  f.s.ws.Current().Goto(r);
  toolkit::REC_LOCK(f.s);
  UNSCRAM_CLI(f.s, kKey);
}

// The trimmed text of a field of the current CLIENT record.
inline std::string Field(Fixture& f, std::string_view name) {
  const std::string v = f.s.ws.Area("CLIENT")->FieldGet(name).str();
  return v.substr(0, v.find_last_not_of(' ') + 1);
}

}  // namespace veldor::customers::testing
