// An order taken from the customer menu of the running program on a demo
// data set: the card, "  -  Saisie", two lines chosen in the article list
// (F5), the settlement, the save and the form; then the files as other
// tools read them.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/app.h"
#include "orders/pricing.h"
#include "platform/store/error.h"
#include "platform/store/workspace.h"
#include "tests/scenarios/demo_book.h"
#include "tests/scenarios/fixture.h"
#include "tools/dataset/dataset.h"

namespace veldor::scenario {
namespace {

using orders::Decimal;
using test::RunCommand;
using test::RunTool;
using test::ShellQuote;

// The recording device as a patient typist: keys go only to waits without
// limit, so the pauses of pressed buttons and lists eat none of them.
class PatientRecorder : public RecordingBackend {
 public:
  using RecordingBackend::RecordingBackend;
  int ReadKey(int timeout_ms) override { return timeout_ms < 0 ? RecordingBackend::ReadKey(timeout_ms) : 0; }
};
constexpr std::string_view kOrder = "C99999";

std::string Trim(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

class OrderScenario : public testing::Test {
 protected:
  void SetUp() override {
    dataset::DatasetOptions options;
    options.customers = 60;
    dataset::BuildDataset(dir_.data().string(), options);
  }
  std::string Data(std::string_view file) const { return (dir_.data() / file).string(); }

  // The first two articles in reference order, as the article list opens.
  std::vector<Decimal> FirstTwoPrices() {
    std::map<std::string, Decimal> prices;
    Each("STOCK", [&](store::WorkArea& t) {
      prices[t.FieldGet("STCOMMREF").str()] = Decimal::FromStored(t.FieldGet("STPRIXV").num(), 2);
    });
    return {prices.begin()->second, std::next(prices.begin())->second};
  }

  template <typename Visit>
  void Each(std::string_view table, Visit visit) {
    store::Workspace ws;
    ws.Use(Data(std::string(table) + ".DBF"), "T", false);
    store::WorkArea& t = ws.Current();
    for (int64_t r = 1; r <= t.LastRec(); ++r) {
      t.Goto(r);
      visit(t);
    }
  }

  int Run(const std::string& script) {
    auto device =
        std::make_unique<PatientRecorder>(console::Keys(script), console::HeadlessBackend::Options{true, false});
    device_ = device.get();
    session_ = std::make_unique<Session>(std::move(device), Paths(dir_.data(), dir_.local()),
                                         [] { return dataset::DefaultReferenceDate(); });
    return MAIN(*session_, {});
  }

  StationDir dir_;
  std::unique_ptr<Session> session_;
  PatientRecorder* device_ = nullptr;
};

TEST_F(OrderScenario, AnOrderFromTheCustomerMenuToTheFiles) {
  const std::string ref = OrderingCustomer(dir_.data());
  ASSERT_FALSE(ref.empty());
  const std::vector<Decimal> price = FirstTwoPrices();
  const Decimal amount = ((price[0] + price[1] * Decimal::Whole(2)) * Decimal::Scaled(1206, 3)).Round(2);
  const Date due = dataset::DefaultReferenceDate() + 30;
  const std::string ddmmyy = due.Dtos().substr(6, 2) + due.Dtos().substr(4, 2) + due.Dtos().substr(2, 2);
  const std::string script = std::string(dataset::kDemoPassword) + "{Enter}" + "{Enter}{Enter}" + ref +
                             "{Enter}{Enter}" +                                                 // the card
                             "{F2}{Down 5}{Enter}" +                                            // "  -  Saisie"
                             "99999{Enter}" + "{Enter}{Enter}" +                                // number, settings
                             "{Enter}{F5}{Enter}{Enter}{Enter}1{Enter}{Enter}{Enter}{Enter}" +  // first article x1
                             "{Down}{Enter}{F5}{Down}{Enter}{Enter}{Enter}2{Enter}{Enter}{Enter}{Enter}" +  // second x2
                             "{Esc}O" + "{Enter}" +  // amount as proposed, save
                             "{Enter 11}" + amount.Format(12, 2).substr(amount.Format(12, 2).find_first_not_of(' ')) +
                             "{Enter}3{Enter}" + ddmmyy + "{PgDn}" +  // one instalment
                             "{Esc}{Esc}{Esc}O";                      // menu, card, quit
  ASSERT_EQ(Run(script), 0);
  EXPECT_TRUE(device_->ShowedAnywhere("SAISIE COMMANDE"));
  session_.reset();

  int headers = 0;
  Each("COM", [&](store::WorkArea& t) {
    if (Trim(t.FieldGet("COMMANDE").str()) != kOrder) return;
    ++headers;
    EXPECT_EQ(Trim(t.FieldGet("REFCLI").str()), ref);
    EXPECT_EQ(Decimal::FromStored(t.FieldGet("MONTANT").num(), 2), amount);
    EXPECT_EQ(t.FieldGet("C_STATUS").str(), "00");
    EXPECT_EQ(t.FieldGet("CP1").str(), "3");
    EXPECT_EQ(t.FieldGet("DECH1").date(), due);
  });
  EXPECT_EQ(headers, 1);
  std::vector<std::string> ours;
  Each("FACTA", [&](store::WorkArea& t) {
    if (Trim(t.FieldGet("FACTURE").str()) != kOrder) return;
    char row[120];
    std::snprintf(row, sizeof row, "%s|%s|%s|%.2f|%.2f|%.2f", t.FieldGet("LIGNE").str().c_str(),
                  Trim(t.FieldGet("ARTICLE").str()).c_str(), t.FieldGet("TYPE").str().c_str(),
                  t.FieldGet("QUANTITE").num(), t.FieldGet("PU").num(), t.FieldGet("PRIXREEL").num());
    ours.push_back(row);
  });
  ASSERT_EQ(ours.size(), 3u);
  EXPECT_EQ(ours[0].substr(0, 5), "99|+|");
  EXPECT_EQ(ours[1].substr(0, 3), " 1|");
  EXPECT_EQ(ours[2].substr(0, 3), " 2|");

  // The indexes of the order tables hold every record under its key.
  for (const auto& [table, index] : std::vector<std::pair<std::string, std::string>>{
           {"COM.DBF", "COM.NTX"}, {"COM.DBF", "COMCL.NTX"}, {"FACTA.DBF", "FACTR.NTX"}}) {
    const test::ToolRun r = RunTool("veldor-db", "check " + ShellQuote(Data(table)) + " " + ShellQuote(Data(index)));
    EXPECT_EQ(r.status, 0) << index << ": " << r.out << r.err;
  }

  // Two independent readers see the same lines.
  std::string expected;
  for (const std::string& row : ours) expected += row + "\n";
  std::string out;
  const std::string py =
      "import dbfread, sys\n"
      "for r in dbfread.DBF(sys.argv[1], encoding='cp850'):\n"
      "  if r['FACTURE'].strip() == 'C99999':\n"
      "    print('%s|%s|%s|%.2f|%.2f|%.2f' % (r['LIGNE'], r['ARTICLE'].strip(), r['TYPE'], r['QUANTITE'] or 0,"
      " r['PU'] or 0, r['PRIXREEL'] or 0))\n";
  // The first python3 on the PATH may be a private one without the
  // system's modules: the first that has dbfread reads.
  std::string pythons, python;
  RunCommand("which -a python3", pythons, false);
  for (size_t at = 0; python.empty() && at < pythons.size();) {
    const size_t end = std::min(pythons.find('\n', at), pythons.size());
    const std::string candidate = ShellQuote(pythons.substr(at, end - at));
    at = end + 1;
    if (RunCommand(candidate + " -c 'import dbfread'", out) == 0) python = candidate;
  }
  if (!python.empty()) {
    ASSERT_EQ(RunCommand(python + " -c " + ShellQuote(py) + " " + ShellQuote(Data("FACTA.DBF")), out), 0) << out;
    EXPECT_EQ(out, expected);
  }
  const std::string pl =
      "my $t = XBase->new(shift) or die XBase->errstr;"
      "for my $i (0 .. $t->last_record) { my $r = $t->get_record_as_hash($i);"
      " next if $r->{_DELETED} || $r->{FACTURE} ne 'C99999';"
      " (my $a = $r->{ARTICLE}) =~ s/\\s+$//;"
      " printf \"%s|%s|%s|%.2f|%.2f|%.2f\\n\", $r->{LIGNE}, $a, $r->{TYPE}, $r->{QUANTITE} || 0,"
      " $r->{PU} || 0, $r->{PRIXREEL} || 0 }";
  if (RunCommand("perl -MXBase -e 1", out) == 0) {
    ASSERT_EQ(RunCommand("perl -MXBase -e " + ShellQuote(pl) + " " + ShellQuote(Data("FACTA.DBF")), out), 0) << out;
    EXPECT_EQ(out, expected);
  }
}

// Head office's narrower fields (article references of five characters, a
// unit price of nine): the miscellaneous article "999999" is typed at both
// asks, and a price wider than the line table's field cannot be typed, so
// the program goes on. The lines are abandoned; the empty order's form ends
// at once.
TEST_F(OrderScenario, TheMiscellaneousArticleAndAPriceTooWideOnNarrowerFields) {
  dataset::DatasetOptions options;
  options.customers = 60;
  options.widths["PU"] = 9;
  dataset::BuildDataset(dir_.data().string(), options);
  const std::string ref = OrderingCustomer(dir_.data());
  ASSERT_FALSE(ref.empty());
  const std::string script =
      std::string(dataset::kDemoPassword) + "{Enter}" + "{Enter}{Enter}" + ref + "{Enter}{Enter}" +  // the card
      "{F2}{Down 5}{Enter}" + "99998{Enter}{Enter}{Enter}{Enter}" +  // "  -  Saisie", number, settings
      "{Enter}999999{Enter}{Enter}" +                                // the article, asked twice
      "DIVERS{Enter}1{Enter}99999999{Enter}{Enter}{Enter}" +         // label, quantity, price, discount, flag
      "{Esc}O{Down}{Enter}" + "{PgDn}" +                             // amount as proposed, abandoned; the form
      "{Esc}{Esc}{Esc}O";                                            // menu, card, quit
  ASSERT_EQ(Run(script), 0);
  bool typed = false;
  for (const console::Screen& f : device_->frames()) {
    if (f.Text(5, 2, 6) != "999999") continue;
    typed = true;
    const std::string price = f.Text(5, 39, 9);
    if (price.find_first_not_of(' ') == std::string::npos) continue;
    EXPECT_LE(std::atof(price.c_str()), 999999.99) << price;
  }
  EXPECT_TRUE(typed) << "the miscellaneous article stood on its line";
  EXPECT_TRUE(device_->ShowedAnywhere("DIVERS"));
}

// COM.NTX on the customer's reference would offer an existing order for
// confirmation: the order entry reached by its keys refuses it, naming the
// file, and the order tables are left as they were.
TEST_F(OrderScenario, AnOrderIndexOnAnotherKeyIsRefusedNamingItsFile) {
  const std::string ref = OrderingCustomer(dir_.data());
  ASSERT_FALSE(ref.empty());
  {
    store::Workspace ws;
    ASSERT_TRUE(ws.Use(Data("COM.DBF"), "", true));
    ws.Current().CreateIndex(Data("COM.NTX"), "REFCLI");
  }
  const std::string com = test::ReadBytes(Data("COM.DBF")), ntx = test::ReadBytes(Data("COM.NTX"));
  const std::string script = std::string(dataset::kDemoPassword) + "{Enter}" + "{Enter}{Enter}" + ref +
                             "{Enter}{Enter}" + "{F2}{Down 5}{Enter}" + "99999{Enter}";
  try {
    Run(script);
    ADD_FAILURE() << "the order entry opened";
  } catch (const store::StoreError& e) {
    EXPECT_EQ(e.file(), Data("COM.NTX"));
    EXPECT_NE(std::string(e.what()).find("fichier d'index sur la clé REFCLI au lieu de commande"), std::string::npos)
        << e.what();
  }
  session_.reset();
  EXPECT_EQ(test::ReadBytes(Data("COM.DBF")), com);
  EXPECT_EQ(test::ReadBytes(Data("COM.NTX")), ntx);
}

}  // namespace
}  // namespace veldor::scenario
