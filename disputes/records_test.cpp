// Opening the contact and dispute tables.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "disputes/disputes.h"
#include "disputes/record_fixture.h"
#include "platform/store/workspace.h"
#include "toolkit/catalogue.h"
#include "toolkit/test_rig.h"
#include "toolkit/test_tables.h"

namespace veldor::disputes {
namespace {

// The work areas of the catalogue the record tables open in.
constexpr int kLitigeArea = 20, kLitregArea = 21, kLitcodArea = 22;

using toolkit::testing::Rig;

// LITIGE with records (code, customer, follow-up day of March 2024) out of
// code order, LITREG and LITCOD empty.
void MakeTables(Rig& r, const std::vector<std::tuple<std::string, std::string, int>>& rows) {
  std::vector<toolkit::testing::Row> records;
  for (const auto& [code, client, day] : rows)
    records.push_back({{"CODE", Value::Str(code)},
                       {"CLIENT", Value::Str(client)},
                       {"A_DATE", Value::Dat(Date::FromYmd(2024, 3, day))}});
  toolkit::testing::MakeTable(r.s, "LITIGE", records, {.indexes = toolkit::testing::Tags{}});
  toolkit::testing::MakeTable(r.s, "LITREG");
  toolkit::testing::MakeTable(r.s, "LITCOD");
}

// The order's records from the top: their codes.
std::vector<std::string> Walk(store::WorkArea& t) {
  std::vector<std::string> codes;
  for (t.GoTop(); !t.Eof(); t.Skip()) codes.push_back(t.FieldGet("CODE").str());
  return codes;
}

TEST(LitInit, BuildsMissingIndexFilesAndOpensTheThreeTables) {
  Rig r;
  MakeTables(r, {{"950003", "C1", 2}, {"950001", "C3", 9}, {"950002", "C2", 5}});

  EXPECT_TRUE(LIT_INIT(r.s));

  EXPECT_EQ(r.s.ws.Selected(), kLitigeArea);
  store::WorkArea& t = r.s.ws.Current();
  EXPECT_EQ(t.alias(), "LITIGE");
  EXPECT_FALSE(t.exclusive());
  ASSERT_EQ(t.OrderCount(), 3);
  EXPECT_EQ(t.IndexKey(1), "CODE");
  EXPECT_EQ(t.IndexKey(2), "A_DATE");
  EXPECT_EQ(t.IndexKey(3), "CLIENT");
  EXPECT_EQ(t.IndexOrd(), 1);
  EXPECT_EQ(Walk(t), (std::vector<std::string>{"950001", "950002", "950003"}));
  t.SetOrder(2);
  EXPECT_EQ(Walk(t), (std::vector<std::string>{"950003", "950002", "950001"}));
  t.SetOrder(3);
  EXPECT_EQ(Walk(t), (std::vector<std::string>{"950003", "950002", "950001"}));
  EXPECT_FALSE(t.IsLocked());
  ASSERT_NE(r.s.ws.Area(kLitregArea), nullptr);
  ASSERT_NE(r.s.ws.Area(kLitcodArea), nullptr);
  EXPECT_EQ(r.s.ws.Area(kLitregArea)->alias(), "LITREG");
  EXPECT_EQ(r.s.ws.Area(kLitcodArea)->alias(), "LITCOD");
  EXPECT_FALSE(r.s.ws.Area(kLitcodArea)->exclusive());

  LIT_CLOSE(r.s);
  for (int area : {kLitigeArea, kLitregArea, kLitcodArea}) EXPECT_EQ(r.s.ws.Area(area), nullptr);
}

TEST(LitInit, KeepsIndexFilesThatArePresent) {
  Rig r;
  MakeTables(r, {{"950002", "C1", 2}, {"950001", "C2", 9}});
  LIT_INIT(r.s);
  LIT_CLOSE(r.s);
  // A record appended by a tool that does not keep the index files: an
  // index that was rebuilt would list it, the kept one does not.
  r.s.ws.Select(1);
  r.s.ws.Use(r.Data("LITIGE.DBF"), "LITIGE", true);
  r.s.ws.Current().AppendBlank();
  r.s.ws.Current().FieldPut("CODE", Value::Str("950000"));
  r.s.ws.Close();
  const auto stamp = std::filesystem::last_write_time(r.Data("LITIGE.NTX"));
  std::filesystem::remove(r.Data("LITCLI.NTX"));

  LIT_INIT(r.s);

  EXPECT_EQ(std::filesystem::last_write_time(r.Data("LITIGE.NTX")), stamp);
  store::WorkArea& t = r.s.ws.Current();
  EXPECT_EQ(Walk(t), (std::vector<std::string>{"950001", "950002"}));
  t.SetOrder(3);
  EXPECT_EQ(Walk(t).size(), 3u) << "the missing one was built from the table";
}

TEST(LitInit, OpensAtOnceWhileAnotherStationWorksOnTheTable) {
  Rig r;
  MakeTables(r, {{"950001", "C1", 2}});
  LIT_INIT(r.s);  // the index files are built
  LIT_CLOSE(r.s);
  // Another station with a record form open.
  store::Workspace other;
  other.Use(r.Data("LITIGE.DBF"), "LITIGE", false);
  r.device->on_wait = [](int) { throw std::runtime_error("LIT_INIT waited for the other station"); };

  EXPECT_NO_THROW(LIT_INIT(r.s));
  EXPECT_EQ(Walk(r.s.ws.Current()), (std::vector<std::string>{"950001"}));
  LIT_CLOSE(r.s);
}

TEST(LitInit, OpensAtOnceWhileAnotherStationHoldsARecord) {
  Rig r;
  MakeTables(r, {{"950001", "C1", 2}, {"950002", "C2", 3}});
  LIT_INIT(r.s);
  LIT_CLOSE(r.s);
  // Another station with a contact form open holds its record.
  store::Workspace other;
  other.Use(r.Data("LITIGE.DBF"), "LITIGE", false);
  other.Current().Goto(2);
  ASSERT_TRUE(other.Current().RLock());
  r.device->on_wait = [](int) { throw std::runtime_error("LIT_INIT waited for the other station"); };

  EXPECT_NO_THROW(LIT_INIT(r.s));
  EXPECT_EQ(Walk(r.s.ws.Current()), (std::vector<std::string>{"950001", "950002"}));
  LIT_CLOSE(r.s);
}

}  // namespace
}  // namespace veldor::disputes

namespace veldor::disputes {
namespace {

// One rule for the customer's dates, a creation and a change alike: a
// record typed in late never moves the last visit nor empties the
// follow-up date, and brings the follow-up date forward; a change left
// without a follow-up date empties the customer's only when it was the
// record's own.
TEST(CustomerDatesRule, OneRuleForCreationAndChange) {
  const Date d1 = Date::FromYmd(2024, 3, 1), d10 = Date::FromYmd(2024, 3, 10), d20 = Date::FromYmd(2024, 3, 20),
             d30 = Date::FromYmd(2024, 3, 30), none;
  struct Case {
    const char* what;
    CustomerDates customer;
    RecordDates record;
    CustomerDates after;
  } cases[] = {
      {"late creation, earlier follow-up", {d10, d30}, {d1, d20, std::nullopt}, {d10, d20}},
      {"late creation, later follow-up", {d10, d20}, {d1, d30, std::nullopt}, {d10, d20}},
      {"late creation, no follow-up", {d10, d20}, {d1, none, std::nullopt}, {d10, d20}},
      {"late change, no follow-up", {d10, d20}, {d1, none, none}, {d10, d20}},
      {"late change, its own follow-up cleared", {d10, d20}, {d1, none, d20}, {d10, d20}},
      {"late change, earlier follow-up", {d10, d30}, {d1, d20, d30}, {d10, d20}},
      {"creation", {d10, d30}, {d20, d30, std::nullopt}, {d20, d30}},
      {"creation without follow-up", {d10, d30}, {d20, none, std::nullopt}, {d20, none}},
      {"creation on the last visit's day", {d10, d30}, {d10, d20, std::nullopt}, {d10, d20}},
      {"change, later visit, later follow-up", {d10, d20}, {d20, d30, d30}, {d20, d20}},
      {"change, earlier follow-up", {d10, d30}, {d10, d20, d30}, {d10, d20}},
      {"change, follow-up cleared, another's", {d10, d20}, {d10, none, d30}, {d10, d20}},
      {"change, its own follow-up cleared", {d10, d20}, {d10, none, d20}, {d10, none}},
      {"change, none before and none now", {d10, none}, {d10, none, none}, {d10, none}},
  };
  for (const Case& c : cases) {
    const CustomerDates after = DatesAfter(c.customer, c.record);
    EXPECT_EQ(after.last_visit, c.after.last_visit) << c.what;
    EXPECT_EQ(after.follow_up, c.after.follow_up) << c.what;
  }
}

}  // namespace
}  // namespace veldor::disputes
