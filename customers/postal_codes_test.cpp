// The postal-code list as a screen asking for a postal code meets it.

#include <gtest/gtest.h>

#include "customers/customers.h"
#include "customers/selection_fixture.h"
#include "platform/common/cp850.h"

namespace veldor::customers {
namespace {

using testing::Customer;
using testing::Fixture;

constexpr int kFirstRow = 11;  // below the frame, the headings and their line

// Two customers share a postal code and town; the same town has a second
// code; the record order is not the postal-code order.
std::vector<testing::Row> Book() {
  return {Customer("C000000001", "DUPONT", "34000", "MONTPELLIER"), Customer("C000000002", "DURAND", "30000", "NIMES"),
          Customer("C000000003", "MARTIN", "34000", "MONTPELLIER"),
          Customer("C000000004", "BERNARD", "34970", "LATTES"),
          Customer("C000000005", "PETIT", "34090", "MONTPELLIER")};
}

// CLIENT on the route preparation's unique index of code and town, on its
// first record.
void UniqueTownOrder(Fixture& f) {
  store::WorkArea& client = *f.s.ws.Area("CLIENT");
  client.CreateIndex(f.Local("TEMP.NTX"), "CLICP+SUBSTR(CLIVILLE,1,5)", true);
  client.GoTop();
}

std::string Row(const Fixture& f, int row) { return f.At(row, 2, 40); }

TEST(PostalCodeList, UniqueTownIndexListsEachCodeAndTownOnceInClear) {
  Fixture f(Book());
  UniqueTownOrder(f);
  Value mcp;
  EXPECT_THROW(BROWSE_CP(f.s, mcp), console::KeysExhausted);
  EXPECT_NE(f.At(8, 0, 80).find("Entrée pour selectionner le CP"_cp850), std::string::npos);
  EXPECT_NE(f.At(23, 0, 80).find("Esc pour terminer"), std::string::npos) << "the window's default foot";
  EXPECT_NE(f.At(9, 0, 80).find("C.P."), std::string::npos);
  EXPECT_NE(f.At(9, 0, 80).find("VILLE"), std::string::npos);
  const std::vector<std::pair<std::string, std::string>> want = {
      {"30000", "NIMES"}, {"34000", "MONTPELLIER"}, {"34090", "MONTPELLIER"}, {"34970", "LATTES"}};
  for (size_t i = 0; i < want.size(); ++i) {
    const std::string row = Row(f, kFirstRow + int(i));
    EXPECT_NE(row.find(want[i].first), std::string::npos) << row;
    EXPECT_NE(row.find(want[i].second), std::string::npos) << row;
  }
  EXPECT_EQ(Row(f, kFirstRow + 4).find_first_not_of(' '), std::string::npos) << "no second 34000 MONTPELLIER";
}

TEST(PostalCodeList, ChoiceEndAndEsc) {
  struct Case {
    const char* keys;
    const char* want;
  } cases[] = {
      {"{Down}{Down}{Enter}", "34090"},  // past the second 34000
      {"{CtrlPgDn}{Enter}", "34970"},    // the list runs to the end of the order, past the start code
      {"{Down}{Esc}", "     "},          // whatever MCP held
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Fixture f(Book());
    store::WorkArea& client = *f.s.ws.Area("CLIENT");
    client.SetOrder(3);  // the selection's postal-code order, duplicates kept
    client.SetFilter("VAL(CLISTATUS)<3");
    client.Goto(3);  // 34000: the list starts there
    f.s.ws.Select(6);
    f.s.ws.set_exact(true);
    const std::string before = test::SessionState(f.s);
    Value mcp = Value::Str("12345");
    f.Keys(c.keys);
    EXPECT_TRUE(BROWSE_CP(f.s, mcp));
    EXPECT_EQ(mcp.str(), c.want);
    EXPECT_EQ(test::SessionState(f.s), before) << "area and colour given back";
    EXPECT_FALSE(f.s.ws.exact()) << "exact comparison stays off";
  }
}

}  // namespace
}  // namespace veldor::customers
