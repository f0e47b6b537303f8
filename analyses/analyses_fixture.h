#pragma once
// A small station for the analyses' tests: CLIENT (scrambled under the key
// 1234) with its three index files, ATTACH and an empty EVENT in the rig's
// data folder; CLIENT open as the analyses mode opens it once asked.

#include <map>
#include <string>
#include <vector>

#include "analyses/screen.h"
#include "protection/protection.h"
#include "records/records.h"
#include "session/testing/session_rig.h"
#include "toolkit/catalogue.h"

namespace veldor::analyses::testing {

inline constexpr double kKey = 1234;
inline constexpr std::string_view kPassword = "1234";

// One record in clear: field name -> value; fields not named stay blank.
using Row = std::map<std::string, Value>;

inline Row Record(std::string ref, std::string region, std::string cp = "34000", std::string status = " ") {
  return {{"CLIREF", Value::Str(std::move(ref))}, {"CLIREGION", Value::Str(std::move(region))},
          {"CLICP", Value::Str(std::move(cp))},   {"CLISTATUS", Value::Str(std::move(status))},
          {"CLINOM", Value::Str("CLIENT " + cp)}, {"CLIVILLE", Value::Str("MONTPELLIER")}};
}

using test::WatchingTypist;

class Fixture : public test::SessionRig<WatchingTypist> {
 public:
  explicit Fixture(const std::vector<Row>& rows) {
    Make("CLIENT", 1, [&](store::WorkArea& c) {
      for (const Row& row : rows) {
        c.AppendBlank();
        for (const auto& [name, value] : row) c.FieldPut(name, value);
        c.FieldPut("CLISCRAMBL", Value::Bool(false));
        SCRAM_CLI(s, kKey);
      }
    });
    Make("EVENT", 7, [](store::WorkArea&) {});
    Make("ATTACH", 6, [](store::WorkArea& a) {
      a.AppendBlank();
      a.FieldPut("REGION", Value::Str("0047"));
      a.FieldPut("OWNER", Value::Str("R07A"));
      a.FieldPut("PCON", Value::Str(RANDOM(kKey, kCheckLength, kPadRange)));
    });
    // The program's settings.
    s.ws.set_deleted(true);
    s.ws.set_exact(true);
    s.con.settings().confirm = true;
    s.con.settings().scoreboard = false;
    s.con.settings().wrap = true;
  }

  // CLIENT shared in area 1 with its three orders and the live filter, the
  // key and pads of the password: the mode's state after its login.
  void OpenAsTheMode() {
    s.pub.SEED = kKey;
    s.pub.F_Ran = RANDOM(kKey, kFixedPadLength, kPadRange);
    s.pub.M_Resp = Value::Str("R07A");
    s.ws.Select(1);
    s.ws.Use(Data("CLIENT.DBF"), "CLIENT", false);
    for (const toolkit::IndexDef& ix : toolkit::Def(toolkit::Table::kClient).indexes)
      s.ws.Current().SetIndex(Data(std::string(ix.tag) + ".NTX"));
    s.ws.Current().SetFilter(records::kLiveFilter);
    s.ws.Current().GoTop();
  }

  // Whether record r of CLIENT is stored scrambled and unlocked.
  bool Scrambled(int64_t r) {
    store::WorkArea& c = *s.ws.Area("CLIENT");
    c.Goto(r);
    return c.FieldGet("CLISCRAMBL").logical() && !c.IsLocked();
  }

 private:
  // Creates a table of the catalogue's layout, fills it, and builds its
  // index files from the catalogue's keys.
  template <class Fill>
  void Make(std::string_view table, int area, Fill fill) {
    const toolkit::TableDef* def = toolkit::FindTable(table);
    std::vector<store::FieldDef> fields;
    for (const toolkit::FieldDef& f : def->fields)
      fields.push_back({std::string(f.name), f.type, f.length, f.decimals});
    const std::string path = Data(std::string(def->file) + ".DBF");
    s.ws.CreateTable(path, fields);
    s.ws.Select(area);
    s.ws.Use(path, std::string(def->alias), true);
    fill(s.ws.Current());
    for (const toolkit::IndexDef& ix : def->indexes)
      s.ws.Current().CreateIndex(Data(std::string(ix.tag) + ".NTX"), ix.key, false, ix.descending);
    s.ws.Close();
  }
};

}  // namespace veldor::analyses::testing
