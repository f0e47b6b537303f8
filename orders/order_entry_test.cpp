// A new order from the customer's card: the refusals, then an order typed
// line by line, settled, saved and released, read back from the files.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "orders/order_fixture.h"
#include "orders/orders.h"
#include "platform/console/headless.h"

namespace veldor::orders {
namespace {

using testing::HeaderRow;
using testing::LineRow;
using testing::OrderFixture;

struct StoredLine {
  std::string order, line, article;
  double quantity, pu, real;
  bool deleted;
};

std::vector<StoredLine> Lines(OrderFixture& f) {
  std::vector<StoredLine> out;
  f.Read("FACTA", [&](store::WorkArea& t) {
    out.push_back({OrderFixture::Str(t, "FACTURE"), t.FieldGet("LIGNE").str(), OrderFixture::Str(t, "ARTICLE"),
                   t.FieldGet("QUANTITE").num(), t.FieldGet("PU").num(), t.FieldGet("PRIXREEL").num(), t.Deleted()});
  });
  return out;
}

double Balance(OrderFixture& f) {
  double v = 0;
  f.Read("CLIENT", [&](store::WorkArea& t) { v = t.FieldGet("CLISOLDE").num(); });
  return v;
}

TEST(NewOrder, ACustomerAtRiskEIsRefusedBeforeTheNumber) {
  OrderFixture f("E");
  const std::string before = test::SessionState(f.s);
  f.Keys("{Esc}");
  S_COMM(f.s, "1");
  EXPECT_TRUE(f.device->Showed(12, "RISQUE CODE E - COMPTE BLOQUE") || f.device->ShowedAnywhere("RISQUE CODE E"));
  EXPECT_FALSE(f.device->ShowedAnywhere("COMMANDE : "));
  EXPECT_EQ(test::SessionState(f.s), before);
  int headers = 0;
  f.Read("COM", [&](store::WorkArea&) { ++headers; });
  EXPECT_EQ(headers, 0);
}

TEST(NewOrder, AnExistingNumberIsAskedAgainAndAnEmptyOneLeavesNothing) {
  OrderFixture f(" ", {{.order = "C12345"}});
  const std::string before = test::SessionState(f.s);
  f.Keys("12345{Esc}{Enter}");
  S_COMM(f.s, "1");
  EXPECT_TRUE(f.device->ShowedAnywhere("COMMANDE EXISTE DEJA"));
  int headers = 0;
  f.Read("COM", [&](store::WorkArea&) { ++headers; });
  EXPECT_EQ(headers, 1);
  EXPECT_TRUE(Lines(f).empty());
  // The tables are closed again and the session is as it was.
  EXPECT_EQ(f.s.ws.AreaOf("BON"), 0);
  EXPECT_EQ(f.s.ws.AreaOf("FACTA"), 0);
  EXPECT_EQ(test::SessionState(f.s), before);
}

// The whole road: two article lines (one at its promotion price), a text
// line, a line turned into a "-" line, the amount typed lower than
// proposed, the save, the form with one instalment.
TEST(NewOrder, FromTheNumberToTheReleasedOrder) {
  OrderFixture f;
  const std::string before = test::SessionState(f.s);
  f.Keys("12345{Enter}{Enter}{Enter}");                                           // number, confirmation, settings
  f.Keys("{Enter}A00001{Enter}{Enter}1{Enter}{Enter}{Enter}{Enter}");             // PERCEUSE x1 at 100.00
  f.Keys("{Down}{Enter}A00003{Esc}{Enter}{Enter}2{Enter}{Enter}{Enter}{Enter}");  // promotion 15.00 x2
  f.Keys("{Down}{Enter}*NOTE{Enter}LIVRER LE MATIN{Enter}");
  f.Keys("{Down}{Enter}A00002{Enter}{Enter}1{Enter}{Enter}{Enter}{Enter}");
  f.Keys("{Enter}-SANS{Enter}");                // the SCIE line becomes "-SANS"
  f.Keys("{Esc}");                              // leave the grid
  f.Keys("{Enter}150{Enter}O");                 // NON, 150.00, confirmed
  f.Keys("{Enter}");                            // "Mise à jour des fichiers"
  f.Keys("{Enter 11}150{Enter}3150424{PgDn}");  // the form: one instalment
  S_COMM(f.s, "1");

  EXPECT_TRUE(f.device->ShowedAnywhere("PRIX PROMOTION"));
  // The line as drawn before the article is asked again: the unit price
  // one blank short of the discount.
  EXPECT_TRUE(f.device->Showed(5, 39, "   100.00 00"));
  EXPECT_TRUE(f.device->Showed(20, "TARIF TTC :    156.78  NET TTC :    156.78  NET HT :    130.00"));
  EXPECT_TRUE(f.device->ShowedAnywhere("Montant TTC \x85 facturer ?      156.78"));

  int headers = 0;
  f.Read("COM", [&](store::WorkArea& t) {
    ++headers;
    EXPECT_EQ(OrderFixture::Str(t, "COMMANDE"), "C12345");
    EXPECT_EQ(OrderFixture::Str(t, "REFCLI"), OrderFixture::kCustomer);
    EXPECT_EQ(t.FieldGet("C_STATUS").str(), "00");
    EXPECT_DOUBLE_EQ(t.FieldGet("MONTANT").num(), 150.0);
    EXPECT_DOUBLE_EQ(t.FieldGet("EXPORT").num(), 1);
    EXPECT_EQ(OrderFixture::Str(t, "REGION"), "0042");
    EXPECT_EQ(OrderFixture::Str(t, "COMMENT"), "TEL:0102030405");
    EXPECT_DOUBLE_EQ(t.FieldGet("MECH1").num(), 150.0);
    EXPECT_EQ(t.FieldGet("CP1").str(), "3");
    EXPECT_EQ(t.FieldGet("D_COMM").date(), test::RigDate());
  });
  EXPECT_EQ(headers, 1);

  const std::vector<StoredLine> lines = Lines(f);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].line, "99");
  EXPECT_EQ(lines[0].article, "+");
  const std::vector<std::string> numbers = {" 1", " 2", " 3", " 4"};
  const std::vector<std::string> articles = {"A00001", "A00003", "*NOTE", "-SANS"};
  double sum = 0;
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(lines[i + 1].order, "C12345");
    EXPECT_EQ(lines[i + 1].line, numbers[i]);
    EXPECT_EQ(lines[i + 1].article, articles[i]);
    sum += lines[i + 1].real;
  }
  EXPECT_DOUBLE_EQ(lines[2].pu, 15.0);
  // 150.00 with VAT is 124.38 without: spread over 100.00 and 30.00.
  EXPECT_DOUBLE_EQ(lines[1].real, 95.68);
  EXPECT_DOUBLE_EQ(lines[2].real, 28.70);
  EXPECT_DOUBLE_EQ(lines[3].real, 0);
  EXPECT_DOUBLE_EQ(lines[4].real, 0);
  EXPECT_DOUBLE_EQ(lines[4].quantity, 0);
  EXPECT_NEAR(sum, 124.38, 1e-9);

  // The customer: balance, last order, status.
  EXPECT_DOUBLE_EQ(Balance(f), 1150.0);
  f.Read("CLIENT", [&](store::WorkArea& t) {
    EXPECT_EQ(t.FieldGet("DCANNEE").date(), test::RigDate());
    EXPECT_EQ(t.FieldGet("CLISTATUS").str(), "1");
  });
  EXPECT_FALSE(std::filesystem::exists(f.Local("TEMPLN.DBF")));
  EXPECT_EQ(test::SessionState(f.s), before);
}

}  // namespace
}  // namespace veldor::orders
