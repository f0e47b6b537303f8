// The invoice and credit-note view, and the seek of an invoice by its
// event's reference over either key head office may give its index file.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "history/history.h"
#include "history/history_fixture.h"

namespace veldor::history {
namespace {

// The work areas of the catalogue the document tables open in under BON.
constexpr int kInvoiceArea = 8, kCreditNoteArea = 9;

using testing::Document;
using testing::HistoryFixture;

Value D(int y, int m, int d) { return Value::Dat(Date::FromYmd(y, m, d)); }

// A document as the event history finds it: every field of the view set.
Document Shown(std::string status, std::string number, std::string instalment, double montant, int vat) {
  return {"",
          "C00007",
          status,
          Date::FromYmd(2024, 1, 10),
          montant,
          5,
          number,
          instalment,
          {{"DFACT", D(2024, 1, 15)},
           {"CLI_COMM", Value::Str("CH. DU MOULIN")},
           {"EXPORT", Value::Num(vat)},
           {"D_LIVR", D(2024, 1, 20)},
           {"TOT_POIDS", Value::Num(12.5, 2)},
           {"LIVR_NOM", Value::Str("DUPONT DEPOT")},
           {"LIVR_RUE", Value::Str("3 RUE DES LILAS")},
           {"LIVR_ADS", Value::Str("ZI NORD")},
           {"LIVR_CP", Value::Str("69003")},
           {"LIVR_VILLE", Value::Str("LYON")},
           {"CP1", Value::Str("C")},
           {"MECH1", Value::Num(1172.78, 2)},
           {"DECH1", D(2024, 2, 14)},
           {"RECH1", Value::Bool(true)}}};
}

TEST(DocumentView, InvoiceAndCreditNoteHeadersAtTheirPlaces) {
  struct Case {
    const char* name;
    bool credit_note;
    Document document;
    // What stands at (row, col) afterwards; rows not named stay blank.
    std::vector<std::tuple<int, int, std::string>> shown;
  };
  const std::vector<Case> cases = {
      {"invoice",
       false,
       Shown("60", "100123", "01", 1234.5, 0),
       {{3, 4, " FACTURE  : 100123/01  du  15/01/24"},
        {5, 4, " V.R.P.   : 0042"},
        {6, 4, " COMMANDE : C00007    CLIENT :C000000001  DUPONT MATERIAUX"},
        {7, 4, " STATUS   : 60    DATE COMMANDE  : 10/01/24    REF : CH. DU MOULIN"},
        {8, 4, " EXPORT   : 0     DATE LIVRAISON : 20/01/24     % REMISE SUP :  5.00"},
        {9, 4, " POIDS    :     12.50"},
        {11, 4, "LIVRAISON : DUPONT DEPOT"},
        {12, 16, "3 RUE DES LILAS"},
        {13, 16, "ZI NORD"},
        {14, 16, "69003   LYON"},
        {16, 4, "TOTAL TTC :       1234.50    CODE PAIEMENT  : C"},
        {18, 4, "ECHEANCE  :       1172.78     DATE ECHEANCE :  14/02/24      REGLE :  Y"}}},
      // No order date, payment code or first instalment; the paid flag
      // follows the total, without its Y/N picture at status 00; its own
      // export flag.
      {"credit note",
       true,
       Shown("00", "700001", "", 99.5, 1),
       {{3, 4, " AVOIR    : 700001  du  15/01/24"},
        {5, 4, " V.R.P.   : 0042"},
        {6, 4, " COMMANDE : C00007    CLIENT :C000000001  DUPONT MATERIAUX"},
        {7, 4, " STATUS   : 00    REF : CH. DU MOULIN"},
        {8, 4, " EXPORT   : 1     DATE LIVRAISON : 20/01/24     % REMISE SUP :  5.00"},
        {9, 4, " POIDS    :     12.50"},
        {11, 4, "LIVRAISON : DUPONT DEPOT"},
        {12, 16, "3 RUE DES LILAS"},
        {13, 16, "ZI NORD"},
        {14, 16, "69003   LYON"},
        {16, 4, "TOTAL TTC :         99.50      REGLE :  T"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HistoryFixture f;
    const int area = c.credit_note ? kCreditNoteArea : kInvoiceArea;
    const char* table = c.credit_note ? "AVO" : "FACT";
    const std::string tag = c.credit_note ? "AVREF" : "FACT";
    f.Headers(table, {c.document}, {tag});
    f.OpenBon(area, table, tag).GoTop();
    f.s.con.ClearScreen();
    const std::string before = test::SessionState(f.s);
    FACT(f.s, false, c.credit_note);

    EXPECT_EQ(test::SessionState(f.s), before);
    std::vector<std::string> want(25, std::string(80, ' '));
    for (const auto& [row, col, text] : c.shown) want[size_t(row)].replace(size_t(col), text.size(), text);
    for (int r = 0; r < 25; ++r) EXPECT_EQ(f.s.con.screen().RowText(r), want[size_t(r)]) << "row " << r;
    // Fields in the standard colour, as a form that is not read.
    EXPECT_EQ(f.AttrAt(3, 31), f.s.con.Standard());
    // Nothing locked: another station takes the record at once.
    store::Workspace other;
    other.Select(1);
    other.Use(f.Data(std::string(table) + ".DBF"), "OTHER", false);
    other.Current().Goto(1);
    EXPECT_TRUE(other.Current().RLock());
  }
}

TEST(DocumentView, AnInvoiceIsFoundOnEitherKeyOfItsIndexFile) {
  // Record order differs from key order; 100123 has two instalments.
  const std::vector<Document> invoices = {{"", "C00001", "60", {}, 10, 0, "100123", "01"},
                                          {"", "C00002", "60", {}, 20, 0, "100123", "02"},
                                          {"", "C00003", "60", {}, 30, 0, "100124", "01"},
                                          {"", "C00004", "60", {}, 40, 0, "100122", "01"}};
  struct Seek {
    const char* bonref;
    int64_t record;  // 0: not found
  };
  const std::vector<Seek> seeks = {{"100123/02", 2}, {"100123/01", 1}, {"100124/01", 3}, {"100122/01", 4},
                                   {"100124/02", 0}, {"100125/01", 0}, {"100123", 0}};
  for (const char* key : {"FACTURE", "FACTURE+ECH", "facture+ech"}) {
    SCOPED_TRACE(key);
    HistoryFixture f;
    f.Headers("FACT", invoices, {"FACT"}, key);
    store::WorkArea& bon = f.OpenBon(kInvoiceArea, "FACT", "FACT");
    EXPECT_EQ(bon.IndexKey(), key) << "the file is opened as it is";
    for (const Seek& seek : seeks) {
      SCOPED_TRACE(seek.bonref);
      const std::string before = test::SessionState(f.s);
      EXPECT_EQ(SeekInvoice(f.s, seek.bonref), seek.record != 0);
      if (seek.record != 0) {
        EXPECT_EQ(bon.RecNo(), seek.record);
      } else {
        EXPECT_TRUE(bon.Eof()) << "left on record " << bon.RecNo();
      }
      EXPECT_EQ(test::SessionState(f.s), before);
    }
  }
}

TEST(DocumentView, ACreditNoteTableWithoutInstalmentsOrWeight) {
  // Head office's credit notes may lack the fields of an instalment and
  // the weight: the number alone finds one, and the view leaves out what
  // the table lacks.
  HistoryFixture f;
  f.Headers("AVO", {{"", "C00001", "60", {}, 10, 0, "700002", ""}, {"", "C00002", "60", {}, 20, 0, "700001", ""}},
            {"AVREF"}, {}, {"ECH", "TOT_POIDS"});
  store::WorkArea& bon = f.OpenBon(kCreditNoteArea, "AVO", "AVREF");
  EXPECT_FALSE(SeekInvoice(f.s, "700003"));
  EXPECT_TRUE(SeekInvoice(f.s, "700001"));
  EXPECT_EQ(bon.RecNo(), 2);
  FACT(f.s, false, true);
  EXPECT_EQ(f.At(3, 4, 21), " AVOIR    : 700001  d");
  EXPECT_EQ(f.At(9, 4, 12), " POIDS    : ");
  EXPECT_EQ(f.At(16, 4, 27), "TOTAL TTC :         20.00  ");
}

}  // namespace
}  // namespace veldor::history
