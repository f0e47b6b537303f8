#include "session/session.h"

#include <gtest/gtest.h>

#include <fstream>
#include <span>

#include "platform/console/headless.h"
#include "platform/testing/testutil.h"

namespace veldor {
namespace {

TEST(Paths, FindsFilesWhateverTheCaseAndNamesNewOnesInUpperCase) {
  const test::ScratchDir dir;
  const std::filesystem::path& root = dir.path();
  std::filesystem::create_directories(root / "data");
  std::filesystem::create_directories(root / "local");
  std::ofstream(root / "data" / "client.dbf") << "x";
  std::ofstream(root / "data" / "CLIREF.NTX") << "x";
  const Paths p(root / "data", root / "local");
  EXPECT_EQ(p.File("CLIENT", ".DBF"), root / "data" / "client.dbf");
  EXPECT_EQ(p.File("cliref", ".ntx"), root / "data" / "CLIREF.NTX");
  EXPECT_EQ(p.File("STOCK", ".dbf"), root / "data" / "STOCK.DBF");
  EXPECT_EQ(p.File("C:TEMPCLIN", ".DBF"), root / "local" / "TEMPCLIN.DBF");
  EXPECT_EQ(p.File("C:\\PWD.MVF", ".DBF"), root / "local" / "PWD.MVF");
}

// A subsystem's own variables, declared where the subsystem declares them.
struct OwnVars {
  Value M_ACT, N_Rec;
  static std::span<const PublicVariable<OwnVars>> Public() {
    static constexpr PublicVariable<OwnVars> kNames[] = {
        {"M_ACT", [](const OwnVars& v) { return v.M_ACT; }},
        {"N_Rec", [](const OwnVars& v) { return v.N_Rec; }},
    };
    return kNames;
  }
};

TEST(Session, ExpressionsSeePublicVariablesByName) {
  Session s(std::make_unique<console::HeadlessBackend>(), Paths("/nonexistent", "/nonexistent"),
            [] { return Date::FromDtos("20261212"); });
  s.pub.M_Resp = Value::Str("R01");
  EXPECT_EQ(s.ws.GetVariable("m_resp"), Value::Str("R01"));
  EXPECT_FALSE(s.ws.GetVariable("M_ACT").has_value()) << "not declared before first use";

  s.Vars<OwnVars>().M_ACT = Value::Str("BOU");
  EXPECT_EQ(&s.Vars<OwnVars>(), &s.Vars<OwnVars>()) << "one struct per session";
  EXPECT_EQ(s.ws.GetVariable("m_act"), Value::Str("BOU"));
  EXPECT_TRUE(s.ws.GetVariable("N_REC").has_value());
  EXPECT_FALSE(s.ws.GetVariable("NOPE").has_value());
  EXPECT_EQ(s.ws.Today(), Date::FromDtos("20261212"));
}

}  // namespace
}  // namespace veldor
