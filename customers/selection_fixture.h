#pragma once
// A small customer file for the selection's tests: CLIENT with its three
// index files attached as orders, ATTACH and an empty EVENT, written in the
// session rig's data folder, customers stored scrambled under the key 1234.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "protection/protection.h"
#include "session/testing/session_rig.h"
#include "toolkit/test_tables.h"

namespace veldor::customers::testing {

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

class Fixture : public test::SessionRig<test::PatientTypist> {
 public:
  // widths: field name -> width replacing the catalogue's (head office's
  // tables may differ).
  explicit Fixture(const std::vector<Row>& rows, std::map<std::string, int> widths = {}, int64_t num_cli = 1) {
    // Each customer stored scrambled, the index files built on the
    // scrambled fields as the program keeps them.
    toolkit::testing::MakeTable(s, "CLIENT", rows, {.widths = std::move(widths), .each = [&](store::WorkArea& c) {
                                                      c.FieldPut("CLISCRAMBL", Value::Bool(false));
                                                      SCRAM_CLI(s, kKey);
                                                    }});
    toolkit::testing::MakeTable(s, "ATTACH",
                                {{{"OWNER", Value::Str("R07A")}, {"NUM_CLI", Value::Num(double(num_cli))}}});
    // An empty EVENT: the card of a created customer looks up the last
    // visit there.
    toolkit::testing::MakeTable(s, "EVENT");
    s.pub.SEED = kKey;
    s.pub.F_Ran = RANDOM(kKey, kFixedPadLength, kPadRange);
    s.pub.M_Resp = Value::Str("R07A");
    s.ws.set_deleted(true);
    s.ws.set_exact(true);
    s.ws.Select(1);
    s.ws.Use(Data("CLIENT.DBF"), "CLIENT", false);
    // Orders 1-3 as the start-up attaches them.
    for (const char* tag : {"CLIREF", "CLINOM", "CLICP"}) s.ws.Current().SetIndex(Data(std::string(tag) + ".NTX"));
  }
  // The references of the result table open in area 99, in record order.
  std::vector<std::string> Result() {
    std::vector<std::string> refs;
    store::WorkArea* t = s.ws.Area("TEMPCLIN");
    if (t == nullptr) return refs;
    for (int64_t r = 1; r <= t->LastRec(); ++r) {
      t->Goto(r);
      std::string ref = t->FieldGet("CLIREF").str();
      refs.push_back(ref.substr(0, ref.find_last_not_of(' ') + 1));
    }
    return refs;
  }

  // The clear value of a field of record r of CLIENT (the record is read,
  // not changed).
  std::string Clear(int64_t r, std::string_view field) {
    store::WorkArea& c = *s.ws.Area("CLIENT");
    c.Goto(r);
    std::string v = c.FieldGet(field).str();
    if (c.FieldGet("CLISCRAMBL").logical()) {
      const ScrambledField* f = FindScrambledField(field);
      if (f) v = UnscrambleCustomerField(*f, v, MakeCustomerPads(kKey, r));
    }
    return v.substr(0, v.find_last_not_of(' ') + 1);
  }
};

}  // namespace veldor::customers::testing
