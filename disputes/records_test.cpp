// Opening the contact and dispute tables.

#include <gtest/gtest.h>

#include <filesystem>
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
