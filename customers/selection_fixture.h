#pragma once
// A small customer file for the selection's tests: the records' customer
// file (CLIENT scrambled under the key 1234 with its three index files
// attached as orders, ATTACH) and an empty EVENT.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "protection/protection.h"
#include "records/customer_fixture.h"
#include "toolkit/test_tables.h"

namespace veldor::customers::testing {

using records::testing::Customer;
using records::testing::kKey;
using Row = records::testing::Row;

class Fixture : public records::testing::CustomerFile {
 public:
  // widths: field name -> width replacing the catalogue's (head office's
  // tables may differ).
  explicit Fixture(const std::vector<Row>& rows, std::map<std::string, int> widths = {}, int64_t num_cli = 1)
      : CustomerFile(rows, std::move(widths), num_cli) {
    // An empty EVENT: the card of a created customer looks up the last
    // visit there.
    toolkit::testing::MakeTable(s, "EVENT");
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
