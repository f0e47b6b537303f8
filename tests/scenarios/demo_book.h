#pragma once
// The customers of a demo data set as its files hold them, read by a
// workspace of their own, with their names in clear.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/store/workspace.h"
#include "protection/customer_scramble.h"
#include "tools/dataset/dataset.h"

namespace veldor::scenario {

// One customer record.
struct StoredCustomer {
  int64_t recno = 0;
  std::string ref;          // CLIREF, trailing blanks dropped
  std::string clear_name;   // CLINOM unscrambled, full width
  std::string stored_name;  // CLINOM as stored
  bool scrambled = false;   // CLISCRAMBL
  bool live = false;        // neither marked deleted nor deleted by its status
  std::string status;       // CLISTATUS
};

inline std::string Trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// Every record of CLIENT.DBF in `data`, names unscrambled under the demo key.
inline std::vector<StoredCustomer> ReadCustomers(const std::filesystem::path& data) {
  store::Workspace ws;
  ws.Use((data / "CLIENT.DBF").string(), "CLIENT", false);
  store::WorkArea& c = ws.Current();
  std::vector<StoredCustomer> out;
  for (int64_t r = 1; r <= c.LastRec(); ++r) {
    c.Goto(r);
    StoredCustomer sc;
    sc.recno = r;
    sc.ref = Trimmed(c.FieldGet("CLIREF").str());
    sc.stored_name = c.FieldGet("CLINOM").str();
    sc.scrambled = c.FieldGet("CLISCRAMBL").logical();
    sc.status = c.FieldGet("CLISTATUS").str();
    sc.live = !c.Deleted() && std::atoi(sc.status.c_str()) < 3;
    NamedText name{"CLINOM", sc.stored_name};
    UnscrambleCustomerFields({&name, 1}, dataset::kDemoKey, r);
    sc.clear_name = name.value;
    out.push_back(sc);
  }
  return out;
}

// The live customers sharing the first five letters of their clear name (a
// name search keys on exactly those), for a prefix without blanks matched
// by exactly n of them, or by at least two when n is 0. Empty when the data
// set has none.
inline std::vector<StoredCustomer> NameGroup(const std::vector<StoredCustomer>& customers, size_t n) {
  std::map<std::string, std::vector<StoredCustomer>> groups;
  for (const StoredCustomer& c : customers) {
    const std::string prefix = c.clear_name.substr(0, kFixedPadLength);
    if (c.live && prefix.find(' ') == std::string::npos) groups[prefix].push_back(c);
  }
  for (const auto& [prefix, group] : groups)
    if (n == 0 ? group.size() >= 2 : group.size() == n) return group;
  return {};
}

// A live customer who may order without meeting an alarm on the way: no
// blocked account (risk "E") and no promotion price, other than those of
// `besides`. "" when none.
inline std::string OrderingCustomer(const std::filesystem::path& data, const std::set<std::string>& besides = {}) {
  std::set<std::string> promoted;
  {
    store::Workspace ws;
    ws.Use((data / "PROMOS.DBF").string(), "PROMOS", false);
    for (int64_t r = 1; r <= ws.Current().LastRec(); ++r) {
      ws.Current().Goto(r);
      promoted.insert(Trimmed(ws.Current().FieldGet("REFCLI").str()));
    }
  }
  store::Workspace ws;
  ws.Use((data / "CLIENT.DBF").string(), "CLIENT", false);
  store::WorkArea& t = ws.Current();
  for (int64_t r = 1; r <= t.LastRec(); ++r) {
    t.Goto(r);
    const std::string ref = Trimmed(t.FieldGet("CLIREF").str());
    if (!t.Deleted() && t.FieldGet("CLIRISQUE").str() != "E" && std::atoi(t.FieldGet("CLISTATUS").str().c_str()) < 3 &&
        !promoted.count(ref) && !besides.count(ref))
      return ref;
  }
  return {};
}

}  // namespace veldor::scenario
