// The invoices and credit notes of a book the data-set builder wrote, found
// from their events over either key head office may give the invoice index.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "history/history.h"
#include "platform/common/blanks.h"
#include "session/testing/session_rig.h"
#include "toolkit/toolkit.h"
#include "tools/dataset/dataset.h"

namespace veldor::scenario {
namespace {

// The work areas of the catalogue the document tables open in under BON.
constexpr int kInvoiceArea = 8, kCreditNoteArea = 9;

std::string Text(store::WorkArea& t, std::string_view field) { return std::string(TrimRight(t.FieldGet(field).str())); }

TEST(InvoiceKey, EveryDocumentEventOfABuiltBookFindsItsDocumentOnEitherKey) {
  test::SessionRig<> rig;
  dataset::DatasetOptions options;
  options.customers = 300;
  dataset::BuildDataset(rig.dir.data().string(), options);

  // (customer, reference) of every invoice and credit-note event.
  std::vector<std::pair<std::string, std::string>> invoices, credits;
  {
    store::Workspace ws;
    ws.Use(rig.Data("EVENT.DBF"), "EVENT", false);
    store::WorkArea& e = ws.Current();
    for (e.GoTop(); !e.Eof(); e.Skip()) {
      const std::string type = Text(e, "TYPE");
      if (type == "FACTURE") invoices.emplace_back(Text(e, "REFCLI"), Text(e, "BONREF"));
      if (type == "AVOIR") credits.emplace_back(Text(e, "REFCLI"), Text(e, "BONREF"));
    }
  }
  ASSERT_GT(invoices.size(), 50u);
  ASSERT_GT(credits.size(), 3u);

  const auto all_found = [&rig](int area, std::string_view file, std::string_view tag, const auto& events,
                                bool instalment) {
    toolkit::NET_USE(rig.s, area, file, false, tag, "BON");
    store::WorkArea& bon = rig.s.ws.Current();
    for (const auto& [customer, bonref] : events) {
      if (!history::SeekInvoice(rig.s, bonref)) {
        ADD_FAILURE() << bonref << " not found";
        continue;
      }
      EXPECT_EQ(Text(bon, "REFCLI"), customer) << bonref;
      EXPECT_EQ(Text(bon, "FACTURE") + (instalment ? "/" + Text(bon, "ECH") : ""), bonref);
    }
    const std::string key = bon.IndexKey();
    rig.s.ws.Close(area);
    return key;
  };

  // As built: on the number alone.
  EXPECT_EQ(all_found(kInvoiceArea, "FACT", "FACT", invoices, true), "FACTURE");
  EXPECT_EQ(all_found(kCreditNoteArea, "AVO", "AVREF", credits, false), "FACTURE");
  // Head office's other form, written over the built file.
  {
    store::Workspace ws;
    ws.Use(rig.Data("FACT.DBF"), "FACT", true);
    ws.Current().CreateIndex(rig.Data("FACT.NTX"), "FACTURE+ECH");
  }
  EXPECT_EQ(all_found(kInvoiceArea, "FACT", "FACT", invoices, true), "FACTURE+ECH");
}

}  // namespace
}  // namespace veldor::scenario
