// The selection screen as the representative meets it: keys typed on the
// headless console, what the screen shows where, and what the search leaves
// behind (the current customer, or "C:TEMPCLIN" related to CLIENT).

#include <gtest/gtest.h>

#include "customers/customers.h"
#include "customers/selection_fixture.h"
#include "platform/common/cp850.h"

namespace veldor::customers {
namespace {

using testing::Customer;
using testing::Fixture;
using testing::Row;

// Seven records: live customers and prospects, one deleted by its status,
// one marked deleted, and a prospect twin of an unused customer number.
std::vector<Row> Book() {
  auto d = [](int y, int m, int day) { return Value::Dat(Date::FromYmd(y, m, day)); };
  Row dupont = Customer("C000000001", "DUPONT SA", "34000", "MONTPELLIER");
  dupont["CLICONTACT"] = Value::Str("Jean Martin");
  dupont["CLIPROFESS"] = Value::Str("MACO");
  dupont["CLIFAX"] = Value::Str("0467000000");
  dupont["CLITAILLE"] = Value::Str("10");
  dupont["Q_3"] = Value::Num(2);
  dupont["DERNVISIT"] = d(2024, 2, 1);
  dupont["DCANNEE"] = d(2023, 6, 1);
  Row gone = Customer("C000000002", "DUPONTEL", "34500", "BEZIERS");
  gone["CLISTATUS"] = Value::Str("3");
  Row durand = Customer("P000000003", "DURAND", "30000", "NIMES");
  durand["DERNVISIT"] = d(2024, 2, 1);
  durand["DCANNEE"] = d(2024, 2, 1);
  Row martin = Customer("C000000004", "MARTIN", "34090", "MONTPELLIER");
  martin["CLIPROFESS"] = Value::Str("PEIN");
  martin["CLITAILLE"] = Value::Str("5");
  martin["RELANCE"] = d(2024, 3, 20);
  martin["DERNVISIT"] = d(2023, 1, 1);
  martin["DCANNEE"] = d(2024, 2, 1);
  martin["CLISTATUS"] = Value::Str("1");
  Row dupondt = Customer("P000000005", "DUPONDT", "75001", "PARIS");
  dupondt["DERNVISIT"] = d(2024, 2, 1);
  dupondt["DCANNEE"] = d(2024, 2, 1);
  Row marked = Customer("C000000006", "DUPONX", "34000");
  marked["DELETED"] = Value::Bool(true);
  return {dupont, gone, durand, martin, dupondt, marked};
}

// The first screen, typed field by field: name, postal code, reference,
// further criteria (a field filled to its width goes on by itself).
std::string First(std::string_view name, std::string_view cp, std::string_view ref, std::string_view choix = "") {
  auto field = [](std::string_view v, size_t width) { return std::string(v) + (v.size() < width ? "{Enter}" : ""); };
  return field(name, 30) + field(cp, 5) + field(ref, 10) + field(choix, 1);
}

bool ScreenHas(const Fixture& f, std::string_view text) {
  for (int r = 0; r < console::Screen::kRows; ++r)
    if (f.At(r, 0, console::Screen::kCols).find(text) != std::string::npos) return true;
  return false;
}

// Runs the screen until the script runs out inside it.
void RunOut(Fixture& f, bool cre_cli = true) { EXPECT_THROW(R_CLI(f.s, cre_cli), console::KeysExhausted); }

TEST(Selection, FirstScreenLayout) {
  Fixture f(Book());
  f.Keys("DUP");
  RunOut(f);
  EXPECT_TRUE(f.At(0, 0, 80).find("SELECTION CLIENT") != std::string::npos);
  EXPECT_EQ(f.At(4, 12, 18), "NOM DU CLIENT  :  ");
  EXPECT_EQ(f.At(4, 31, 3), "DUP");
  EXPECT_EQ(f.At(5, 12, 18), "CODE POSTAL    :  ");
  EXPECT_EQ(f.At(6, 12, 18), "NUMERO CLIENT  :  ");
  EXPECT_EQ(f.At(8, 5, 25), "AUTRES CRITERES (O/N) :  ");
  EXPECT_EQ(f.At(8, 31, 1), "N");
}

TEST(Selection, NothingTypedAsksNothing) {
  Fixture f(Book());
  f.Keys(First("", "", "", "N"));
  EXPECT_EQ(R_CLI(f.s, true), SelectionResult::kLeft);
  EXPECT_TRUE(f.s.ws.exact());
}

TEST(Selection, ReferenceFoundLeavesTheCustomerCurrent) {
  Fixture f(Book());
  f.s.ws.Select(6);
  f.Keys(First("", "", "C000000004"));
  EXPECT_EQ(R_CLI(f.s, true), SelectionResult::kCurrent);
  EXPECT_EQ(f.s.ws.Area("CLIENT")->RecNo(), 4);
  EXPECT_EQ(f.s.ws.Selected(), 6) << "the area of entry";
  EXPECT_EQ(f.s.ws.AreaOf("TEMPCLIN"), 0);
}

TEST(Selection, ProspectTwinIsTakenWithItsAlarm) {
  {
    Fixture f(Book());
    f.Keys(First("", "", "C000000003"));
    RunOut(f);
    EXPECT_TRUE(ScreenHas(f, "ATTENTION - C'est un PROSPECT pas un CLIENT"));
  }
  Fixture f(Book());
  f.Keys(First("", "", "C000000003") + "{Esc}");
  EXPECT_EQ(R_CLI(f.s, true), SelectionResult::kCurrent);
  EXPECT_EQ(f.s.ws.Area("CLIENT")->RecNo(), 3);
}

TEST(Selection, UnknownOrDeletedReferenceIsNotFound) {
  for (std::string_view ref : {"C999999999", "C000000002", "C000000006"}) {
    Fixture f(Book());
    f.Keys(First("", "", ref));
    RunOut(f);
    EXPECT_TRUE(ScreenHas(f, "NUMERO CLIENT INEXISTANT OU CLIENT SUPPRIME")) << ref;
  }
  // After the message a new pass starts from a fresh screen.
  Fixture f(Book());
  f.Keys(First("", "", "C999999999") + "{Esc}" + First("", "", "", "N"));
  EXPECT_EQ(R_CLI(f.s, true), SelectionResult::kLeft);
}

TEST(Selection, StarWithoutANameIsAnUnknownReference) {
  Fixture f(Book());
  f.Keys(First("", "", "*"));
  RunOut(f);
  EXPECT_TRUE(ScreenHas(f, "NUMERO CLIENT INEXISTANT OU CLIENT SUPPRIME"));
  EXPECT_FALSE(ScreenHas(f, "prospect"));
}

TEST(Selection, CreatesACustomerUnderTheTypedReference) {
  Fixture f(Book());
  // not found -> Esc, "Créer un Client ? " -> Enter on OUI, the card is
  // completed (PgDn ends its one page of entries), then a blank pass.
  f.Keys(First("DUPUIS", "34000", "C000000099") + "{Esc}{Enter}{PgDn}" + First("", "", "", "N"));
  EXPECT_EQ(R_CLI(f.s, true), SelectionResult::kLeft);
  store::WorkArea& c = *f.s.ws.Area("CLIENT");
  ASSERT_EQ(c.LastRec(), 7);
  c.Goto(7);
  EXPECT_EQ(c.FieldGet("CLIREF").str(), "C000000099");
  EXPECT_EQ(c.FieldGet("CLICP").str(), "34000");
  EXPECT_EQ(c.FieldGet("CLIREGION").str(), "R07A");
  EXPECT_TRUE(c.FieldGet("CLISCRAMBL").logical()) << "stored scrambled";
  EXPECT_EQ(f.Clear(7, "CLINOM"), "DUPUIS");

  // Its keys went into the three orders: found by reference, by name and
  // by postal code afterwards.
  f.Keys(First("", "", "C000000099"));
  EXPECT_EQ(R_CLI(f.s, true), SelectionResult::kCurrent);
  EXPECT_EQ(c.RecNo(), 7);
  f.Keys(First("DUPUI", "", ""));
  EXPECT_EQ(R_CLI(f.s, true), SelectionResult::kListed);
  EXPECT_EQ(f.Result(), std::vector<std::string>{"C000000099"});
  f.Keys(First("", "34000", ""));
  EXPECT_EQ(R_CLI(f.s, true), SelectionResult::kListed);
  // Its town is blank: first among the 34000 keys (postal code + town).
  EXPECT_EQ(f.Result(), (std::vector<std::string>{"C000000099", "C000000001"}));
}

TEST(Selection, CreationNeedsPermissionANameAndAPostalCode) {
  Fixture f(Book());
  f.Keys(First("DUPUIS", "", "C000000099") + "{Esc}" + First("", "", "", "N"));
  EXPECT_EQ(R_CLI(f.s, true), SelectionResult::kLeft);
  f.Keys(First("DUPUIS", "34000", "C000000099") + "{Esc}" + First("", "", "", "N"));
  EXPECT_EQ(R_CLI(f.s, false), SelectionResult::kLeft);
  EXPECT_EQ(f.s.ws.Area("CLIENT")->LastRec(), 6);
}

TEST(Selection, CreatesAProspectUnderAnAllocatedNumber) {
  Fixture f(Book(), {}, 41);
  f.Keys(First("NOUVEAU", "34000", "*"));
  RunOut(f);
  EXPECT_EQ(f.At(12, 8, 20), "Créer un prospect ? "_cp850);

  Fixture g(Book(), {}, 41);
  g.Keys(First("NOUVEAU", "34000", "*") + "{Enter}{PgDn}" + First("", "", "", "N"));
  EXPECT_EQ(R_CLI(g.s, true), SelectionResult::kLeft);
  store::WorkArea& c = *g.s.ws.Area("CLIENT");
  ASSERT_EQ(c.LastRec(), 7);
  c.Goto(7);
  EXPECT_EQ(c.FieldGet("CLIREF").str(), "P340700041");
  EXPECT_EQ(g.Clear(7, "CLINOM"), "NOUVEAU");
  g.s.ws.Select(6);
  g.s.ws.Use(g.Data("ATTACH.DBF"), "ATTACH", true);
  EXPECT_EQ(g.s.ws.Current().FieldGet("NUM_CLI").num(), 42);
}

TEST(Selection, DeclinedProspectStartsANewPass) {
  Fixture f(Book());
  f.Keys(First("NOUVEAU", "34000", "*") + "N" + First("", "", "", "N"));
  EXPECT_EQ(R_CLI(f.s, true), SelectionResult::kLeft);
  EXPECT_EQ(f.s.ws.Area("CLIENT")->LastRec(), 6);
}

// Name and postal-code searches go through the list, one match or many.
TEST(Selection, NameAndPostalCodePrefixSearches) {
  struct Case {
    std::string keys;
    std::vector<std::string> refs;
    int customers;
  } cases[] = {
      {First("DUPON", "", ""), {"C000000001", "P000000005"}, 1},    // status 3 and deleted left out
      {First("DUPONTE", "", ""), {"C000000001", "P000000005"}, 1},  // only five letters count
      {First("dup", "", ""), {"C000000001", "P000000005"}, 1},      // the entry is upper case
      {First("MARTI", "", ""), {"C000000004"}, 1},                  // a single match is listed too
      {First("DUPON", "75", ""), {"P000000005"}, 0},
      {First("", "34", ""), {"C000000001", "C000000004"}, 2},
      {First("", "30000", ""), {"P000000003"}, 0},
  };
  for (const Case& k : cases) {
    Fixture f(Book());
    f.Keys(k.keys);
    EXPECT_EQ(R_CLI(f.s, true), SelectionResult::kListed) << k.keys;
    EXPECT_EQ(f.Result(), k.refs) << k.keys;
    EXPECT_EQ(f.s.Vars<SelectionVars>().N_Rec.num(), double(k.refs.size()));
    EXPECT_EQ(f.s.Vars<SelectionVars>().N_Cli.num(), k.customers);
    // Each row of the result positions CLIENT on its customer.
    store::WorkArea& t = *f.s.ws.Area("TEMPCLIN");
    EXPECT_EQ(t.number(), 99);
    t.GoTop();
    EXPECT_EQ(f.s.ws.Area("CLIENT")->FieldGet("CLIREF").str(), k.refs.front());
    t.GoBottom();
    EXPECT_EQ(f.s.ws.Area("CLIENT")->FieldGet("CLIREF").str(), k.refs.back());
    EXPECT_EQ(f.s.ws.Area("CLIENT")->IndexOrd(), 1) << "the relation seeks in the reference order";
    EXPECT_TRUE(f.s.ws.exact());
  }
}

TEST(Selection, EmptyResultShowsVideAndAnswersMinusOne) {
  Fixture f(Book());
  f.Keys(First("ZZZZZ", "", ""));
  RunOut(f);
  EXPECT_TRUE(ScreenHas(f, "VIDE"));
  Fixture g(Book());
  g.Keys(First("ZZZZZ", "", "") + "{Esc}");
  EXPECT_EQ(R_CLI(g.s, true), SelectionResult::kNothingFound);
}

// The criteria screen, typed field by field after "O" on the first one.
std::string Criteria(std::string_view contact, std::string_view act = "", std::string_view fax = "",
                     std::string_view clip = "", std::string_view tmin = "", std::string_view gamme = "",
                     std::string_view relance = "", std::string_view dat1 = "", std::string_view dat2 = "") {
  auto field = [](std::string_view v, size_t width) { return std::string(v) + (v.size() < width ? "{Enter}" : ""); };
  return field(contact, 30) + field(act, 4) + field(fax, 1) + field(clip, 1) + field(tmin, 3) + field(gamme, 1) +
         field(relance, 1) + field(dat1, 6) + field(dat2, 6);
}

TEST(Selection, CriteriaScreenLayout) {
  Fixture f(Book());
  f.Keys(First("", "", "", "O") + "Jean");
  RunOut(f);
  const char* texts[] = {"CONTACT            :", "ACTIVITE           :", "EQUIPEE FAX  (O/N) :",
                         "CLI/PROSPECT (C/P) :", "TAILLE MINIMUM     :", "GAMME SOLVEK (O/N) :",
                         "A RELANCER (O/N)   :", "PAS VISITE DEPUIS  :", "PAS COMMANDE DEPUIS:"};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(f.At(10 + i, 17, 20), texts[i]);
  EXPECT_EQ(f.At(10, 38, 4), "Jean");
  EXPECT_EQ(f.At(16, 38, 1), "N");
  EXPECT_EQ(f.At(17, 38, 8), "01/01/89");
  EXPECT_EQ(f.At(20, 17, 45), "ATTENTION !! La recherche peut être longue !!"_cp850);
}

TEST(Selection, EachCriterionAlone) {
  struct Case {
    const char* what;
    std::string keys;
    std::vector<std::string> refs;
  } cases[] = {
      {"none: every live record, natural order",
       Criteria(""),
       {"C000000001", "P000000003", "C000000004", "P000000005"}},
      {"activity", Criteria("", "PEIN"), {"C000000004"}},
      {"fax equipped", Criteria("", "", "O"), {"C000000001"}},
      {"prospects", Criteria("", "", "", "P"), {"P000000003", "P000000005"}},
      {"customers", Criteria("", "", "", "C"), {"C000000001", "C000000004"}},
      {"minimum size", Criteria("", "", "", "", "8"), {"C000000001"}},
      {"range 3", Criteria("", "", "", "", "", "O") + "{Down}{Down}{Enter}", {"C000000001"}},
      {"range pick left with Esc",
       Criteria("", "", "", "", "", "O") + "{Esc}",
       {"C000000001", "P000000003", "C000000004", "P000000005"}},
      {"follow-up within thirty days", Criteria("", "", "", "", "", "", "O") + "{Enter}{Enter}", {"C000000004"}},
      {"not visited since", Criteria("", "", "", "", "", "", "", "010124"), {"C000000004"}},
      {"no order since", Criteria("", "", "", "", "", "", "", "", "010124"), {"C000000001"}},
  };
  for (const Case& k : cases) {
    Fixture f(Book());
    f.Keys(First("", "", "", "O") + k.keys);
    EXPECT_EQ(R_CLI(f.s, true), SelectionResult::kListed) << k.what;
    EXPECT_EQ(f.Result(), k.refs) << k.what;
  }
}

TEST(Selection, FilterTextNamesTheVariablesNeverTheTypedValues) {
  Fixture f(Book());
  f.Keys(First("", "", "", "O") + Criteria("", "MACO", "O", "C", "5", "", "O", "010124", "010124") +
         "{Enter}{Enter}{Esc}");
  EXPECT_EQ(R_CLI(f.s, true), SelectionResult::kNothingFound) << "no record has every mark";
  EXPECT_EQ(f.s.Vars<SelectionVars>().M_FILTER,
            "VAL(CLISTATUS)<3.AND.CLIPROFESS=M_ACT"
            ".AND.CLIFAX<>SCRAMBLE(SPACE(15),RANDOM(REC_SEED (SEED), 30, 31))"
            ".AND.CLIREF=M_CLIP.AND.VAL(CLITAILLE)>=T_Min"
            ".AND.RELANCE>=M_R_S.AND.RELANCE<M_R_E.AND.DERNVISIT<M_Dat1.AND.DCANNEE<M_Dat2");
}

TEST(Selection, ContactSearchIgnoresEveryOtherEntry) {
  Fixture f(Book());
  f.Keys(First("MARTI", "75", "", "O") + Criteria("Jean Martin", "PEIN", "N", "P"));
  EXPECT_EQ(R_CLI(f.s, true), SelectionResult::kCurrent);
  EXPECT_EQ(f.s.ws.Area("CLIENT")->RecNo(), 1);

  // Typed in another case it is another contact.
  Fixture g(Book());
  g.Keys(First("", "", "", "O") + Criteria("JEAN MARTIN"));
  RunOut(g);
  EXPECT_TRUE(ScreenHas(g, "CLIENT INEXISTANT OU SUPPRIME"));
}

TEST(Selection, ContactSearchGoesInRecordOrder) {
  // A second live customer with the same contact, first in reference order
  // but last in the file: the first record of the file is the one found.
  std::vector<Row> book = Book();
  Row twin = Customer("C000000000", "ALPHA", "34000", "MONTPELLIER");
  twin["CLICONTACT"] = Value::Str("Jean Martin");
  book.push_back(twin);
  Fixture f(book);
  f.Keys(First("", "", "", "O") + Criteria("Jean Martin"));
  EXPECT_EQ(R_CLI(f.s, true), SelectionResult::kCurrent);
  EXPECT_EQ(f.s.ws.Area("CLIENT")->RecNo(), 1);
  EXPECT_EQ(f.s.ws.Area("CLIENT")->IndexOrd(), 1) << "the reference order is given back";
}

// A refused entry is never kept: leaving the screen with Esc right after
// the refusal searches as if it had not been typed.
TEST(Selection, RefusedCriteriaNeverReachTheSearch) {
  const std::vector<std::string> every_live = {"C000000001", "P000000003", "C000000004", "P000000005"};
  struct Case {
    const char* what;
    std::string keys;
  } cases[] = {
      {"activity", "{Enter}ZZZZ{Esc}"},
      {"customer or prospect", "{Enter}{Enter}{Enter}X{Esc}"},
      {"visit date after today", "{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}010125{Esc}"},
  };
  for (const Case& k : cases) {
    Fixture f(Book());
    f.Keys(First("", "", "", "O") + k.keys);
    EXPECT_EQ(R_CLI(f.s, true), SelectionResult::kListed) << k.what;
    EXPECT_EQ(f.Result(), every_live) << k.what;
    EXPECT_EQ(f.s.Vars<SelectionVars>().M_FILTER, "VAL(CLISTATUS)<3") << k.what;
  }
}

TEST(Selection, ARefusedFurtherCriteriaAnswerIsNotTaken) {
  Fixture f(Book());
  // "X" is neither O nor N: refused, then Esc leaves the first screen with
  // its "N", so nothing was asked.
  f.Keys(First("", "", "", "X") + "{Esc}");
  EXPECT_EQ(R_CLI(f.s, true), SelectionResult::kLeft);
}

TEST(Selection, DeletedReferenceIsNeverCreatedAgain) {
  Fixture f(Book());
  // Name and postal code typed: a creation would be offered for an unknown
  // reference, but C000000002 belongs to a deleted customer.
  f.Keys(First("DUPUIS", "34000", "C000000002") + "{Esc}" + First("", "", "", "N"));
  EXPECT_EQ(R_CLI(f.s, true), SelectionResult::kLeft);
  EXPECT_EQ(f.s.ws.Area("CLIENT")->LastRec(), 6);
}

}  // namespace
}  // namespace veldor::customers
