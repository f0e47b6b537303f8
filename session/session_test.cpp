#include "session/session.h"

#include <gtest/gtest.h>

#include <fstream>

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

TEST(Session, ExpressionsSeePublicVariablesByName) {
  Session s(std::make_unique<console::HeadlessBackend>(), Paths("/nonexistent", "/nonexistent"),
            [] { return Date::FromDtos("20261212"); });
  s.pub.M_ACT = Value::Str("BOU");
  EXPECT_EQ(s.pub.Lookup("m_act"), Value::Str("BOU"));
  EXPECT_FALSE(s.pub.Lookup("NOPE").has_value());
  EXPECT_EQ(s.ws.Today(), Date::FromDtos("20261212"));
  EXPECT_EQ(s.ws.GetVariable("M_ACT"), Value::Str("BOU"));
}

}  // namespace
}  // namespace veldor
