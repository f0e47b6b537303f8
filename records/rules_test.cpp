// The customer record rules: the entry checks, the display unscrambling of
// single fields and the allocation of prospect numbers.

#include "records/records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protection/protection.h"
#include "records/customer_fixture.h"

namespace veldor::records {
namespace {

using testing::Customer;
using testing::kKey;
using Fixture = testing::CustomerFile;

TEST(RecordRules, ActivityCodeCheck) {
  struct Case {
    std::string_view code;
    bool valid;
  } cases[] = {
      {"", true},       {"    ", true},   {"MACO", true},  {"CETC", true},
      {"DIVS", true},   {"MACO  ", true},  // a wider field pads the code with blanks
      {"maco", false},                     // the entry's picture makes it upper case before the check
      {"MACOX", false}, {"MAC", false},   {"ETC", false},  {"CO,COUV", false},
      {"MACO,", false}, {" MACO", false}, {"XXXX", false},
  };
  for (const Case& c : cases) EXPECT_EQ(V_Proff(c.code), c.valid) << "'" << c.code << "'";
}

TEST(RecordRules, SiretCheckCountsTrimmedCharactersOnly) {
  struct Case {
    std::string_view code;
    bool valid;
  } cases[] = {
      {"", true},
      {"      ", true},
      {"12345678901234", true},
      {"ABCDEFGHIJKLMN", true},
      {"  12345678901234  ", true},
      {"1234567890123", false},
      {"123456789012345", false},
      {"1234567 901234", true},  // inner blanks are characters like any other
  };
  for (const Case& c : cases) EXPECT_EQ(SIRET(c.code), c.valid) << "'" << c.code << "'";
}

// Head office's name and street fields may be wider than the span the
// record routines scramble (35 bytes of a name, 30 of a street); the bytes
// past it are stored in clear and must be shown as they are.
TEST(RecordRules, DisplayUnscramblingStopsWhereTheRecordRoutinesStop) {
  const std::string name40 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789WXYZ";
  const std::string street40 = "12 RUE DES ECOLES BATIMENT C ESCALIER 4";
  auto row = Customer("C000000001", name40, "34000", "SAINT-GEORGES-D'ORQUES");
  row["CLIRUE"] = Value::Str(street40);
  Fixture f({Customer("C000000000", "OTHER", "30000"), row}, {{"CLINOM", 40}, {"CLIRUE", 40}});
  store::WorkArea& c = *f.s.ws.Area("CLIENT");
  c.Goto(2);
  const std::string stored_name = c.FieldGet("CLINOM").str();
  const std::string stored_street = c.FieldGet("CLIRUE").str();
  const std::string stored_town = c.FieldGet("CLIVILLE").str();
  ASSERT_EQ(stored_name.substr(35), name40.substr(35)) << "the tail is stored in clear";
  ASSERT_NE(stored_name.substr(0, 35), name40.substr(0, 35));

  struct Case {
    const char* what;
    std::string got;
    std::string want;
    size_t pad;
  };
  f.s.ws.Select(6);  // the display routines select CLIENT themselves
  const Case cases[] = {
      {"whole wide name", UNS_NOM(f.s, stored_name), name40, 30},
      {"name within the span", UNS_NOM(f.s, stored_name.substr(0, 20)), name40.substr(0, 20), 15},
      {"five characters: fixed pad only", UNS_NOM(f.s, stored_name.substr(0, 5)), "ABCDE", 0},
      {"three characters", UNS_NOM(f.s, stored_name.substr(0, 3)), "ABC", 0},
      {"empty", UNS_NOM(f.s, ""), "", 0},
      {"town prefix", UNS_NOM(f.s, stored_town.substr(0, 20)), std::string("SAINT-GEORGES-D'ORQUES").substr(0, 20), 15},
      {"whole wide street", UNS_FIELD(f.s, stored_street), (street40 + std::string(40, ' ')).substr(0, 40), 30},
      {"street within the span", UNS_FIELD(f.s, stored_street.substr(0, 12)), street40.substr(0, 12), 12},
  };
  for (const Case& k : cases) EXPECT_EQ(k.got, k.want) << k.what;
  UNS_NOM(f.s, stored_name);
  EXPECT_EQ(f.s.pub.V_Ran.size(), 30u);
  EXPECT_EQ(f.s.pub.V_Ran, RANDOM(RecordSeed(kKey, 2), 30, kPadRange));
  EXPECT_EQ(f.s.ws.Selected(), 6);
}

TEST(RecordRules, ProspectNumberSkipsNumbersTakenInEitherForm) {
  Fixture f({Customer("C340700001", "A", "34000"), Customer("P340700002", "B", "34000"),
             Customer("P340700004", "C", "34000")},
            {}, 1);
  f.s.ws.Select(1);
  EXPECT_EQ(AllocateProspectRef(f.s, "34000"), "P340700003");
  EXPECT_EQ(AllocateProspectRef(f.s, "34000"), "P340700005");
  EXPECT_EQ(AllocateProspectRef(f.s, "75001"), "P750700006");
  EXPECT_EQ(f.s.ws.Selected(), 1);
  EXPECT_EQ(f.s.ws.AreaOf("ATTACH"), 0) << "closed again";

  f.s.ws.Select(6);
  f.s.ws.Use(f.Data("ATTACH.DBF"), "ATTACH", true);
  EXPECT_EQ(f.s.ws.Current().FieldGet("NUM_CLI").num(), 7) << "one step per number tried";
}

}  // namespace
}  // namespace veldor::records

namespace veldor::records {
namespace {

// A printed comment at 62 columns: a word ending on the last column stays
// on its line, a word as long as a line leaves no blank at the start of the
// next, a longer word is cut, the blank at a cut is not printed.
TEST(PrintedComment, WrapsAtTheLastColumn) {
  const std::string w61(61, 'a'), w62(62, 'b'), w70(70, 'c');
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {w61 + " x", {w61, "x"}},         {w61 + "b next", {w61 + "b", "next"}},
      {w62 + " next", {w62, "next"}},   {w70 + " next", {std::string(62, 'c'), "cccccccc next"}},
      {"aaa bbb ccc", {"aaa bbb ccc"}}, {"", {}},
      {"a\r\nb", {"a", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(PrintedLines(c.text, 62, 4), c.lines) << c.text;
}

}  // namespace
}  // namespace veldor::records
