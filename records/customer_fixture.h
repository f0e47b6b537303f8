#pragma once
// A small customer file for the tests of the record rules and of the
// screens above them: CLIENT stored scrambled under the key 1234 with its
// three index files, open shared in area 1 as the start-up opens it (the
// key and pads of the password in place), and ATTACH with the station's
// owner and its counter of customer numbers, in the session rig's data
// folder.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "protection/protection.h"
#include "session/testing/session_rig.h"
#include "toolkit/catalogue.h"
#include "toolkit/test_tables.h"

namespace veldor::records::testing {

inline constexpr double kKey = 1234;

// One customer in clear: field name -> value; fields not named stay blank.
using Row = toolkit::testing::Row;

inline Row Customer(std::string ref, std::string name, std::string cp, std::string town = "MONTPELLIER") {
  return {{"CLIREF", Value::Str(std::move(ref))},
          {"CLINOM", Value::Str(std::move(name))},
          {"CLICP", Value::Str(std::move(cp))},
          {"CLIVILLE", Value::Str(std::move(town))},
          {"CLISTATUS", Value::Str(" ")}};
}

class CustomerFile : public test::SessionRig<test::PatientTypist> {
 public:
  // widths: field name -> width replacing the catalogue's (head office's
  // tables may differ).
  explicit CustomerFile(const std::vector<Row>& rows, std::map<std::string, int> widths = {}, int64_t num_cli = 1) {
    // Each customer stored scrambled, the index files built on the
    // scrambled fields as the program keeps them.
    toolkit::testing::MakeTable(s, "CLIENT", rows, {.widths = std::move(widths), .each = [&](store::WorkArea& c) {
                                                      c.FieldPut("CLISCRAMBL", Value::Bool(false));
                                                      SCRAM_CLI(s, kKey);
                                                    }});
    toolkit::testing::MakeTable(s, "ATTACH",
                                {{{"OWNER", Value::Str("R07A")}, {"NUM_CLI", Value::Num(double(num_cli))}}});
    s.pub.SEED = kKey;
    s.pub.F_Ran = RANDOM(kKey, kFixedPadLength, kPadRange);
    s.pub.M_Resp = Value::Str("R07A");
    s.ws.set_deleted(true);
    s.ws.set_exact(true);
    s.ws.Select(1);
    s.ws.Use(Data("CLIENT.DBF"), "CLIENT", false);
    // Orders 1-3 as the start-up attaches them.
    for (const toolkit::IndexDef& ix : toolkit::Def(toolkit::Table::kClient).indexes)
      s.ws.Current().SetIndex(Data(std::string(ix.tag) + ".NTX"));
  }
};

}  // namespace veldor::records::testing
