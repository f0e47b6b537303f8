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
#include "toolkit/test_tables.h"

namespace veldor::analyses::testing {

inline constexpr double kKey = 1234;
inline constexpr std::string_view kPassword = "1234";

// One record in clear: field name -> value; fields not named stay blank.
using Row = toolkit::testing::Row;

inline Row Record(std::string ref, std::string region, std::string cp = "34000", std::string status = " ") {
  return {{"CLIREF", Value::Str(std::move(ref))}, {"CLIREGION", Value::Str(std::move(region))},
          {"CLICP", Value::Str(std::move(cp))},   {"CLISTATUS", Value::Str(std::move(status))},
          {"CLINOM", Value::Str("CLIENT " + cp)}, {"CLIVILLE", Value::Str("MONTPELLIER")}};
}

using test::WatchingTypist;

class Fixture : public test::SessionRig<WatchingTypist> {
 public:
  explicit Fixture(const std::vector<Row>& rows) {
    toolkit::testing::MakeTable(s, "CLIENT", rows, {.each = [&](store::WorkArea& c) {
                                  c.FieldPut("CLISCRAMBL", Value::Bool(false));
                                  SCRAM_CLI(s, kKey);
                                }});
    toolkit::testing::MakeTable(s, "EVENT");
    toolkit::testing::MakeTable(s, "ATTACH",
                                {{{"REGION", Value::Str("0047")},
                                  {"OWNER", Value::Str("R07A")},
                                  {"PCON", Value::Str(RANDOM(kKey, kCheckLength, kPadRange))}}});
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
};

}  // namespace veldor::analyses::testing
