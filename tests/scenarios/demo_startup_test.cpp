// Start-up on the demo data set, whose customers the data-set builder
// scrambled: the program's key and record routines must agree with it byte
// for byte.

#include <gtest/gtest.h>

#include <fstream>

#include "app/app.h"
#include "tests/scenarios/fixture.h"
#include "tools/dataset/dataset.h"

namespace veldor::scenario {
namespace {

TEST(DemoStartup, DemoPasswordOpensAndRecoveryGivesBackTheBuildersBytes) {
  StationDir dir;
  dataset::DatasetOptions options;
  options.customers = 30;
  dataset::BuildDataset(dir.data().string(), options);
  const std::string built = ReadBytes(dir.data() / "CLIENT.DBF");

  // A crash left customer 7 in clear.
  {
    ScriptedRun run = StartRun(dir, "");
    store::Workspace& ws = run.session->ws;
    ws.Use((dir.data() / "CLIENT.DBF").string(), "CLIENT", true);
    ws.Current().Goto(7);
    UNSCRAM_CLI(*run.session, dataset::kDemoKey);
    ws.CloseAll();
  }
  ASSERT_NE(ReadBytes(dir.data() / "CLIENT.DBF"), built);
  std::ofstream(dir.local() / "PWD.MVF") << "x";

  ScriptedRun run = StartRun(dir, std::string(dataset::kDemoPassword) + "{Enter}");
  StartCustomerApplication(*run.session);
  EXPECT_EQ(run.session->pub.SEED, dataset::kDemoKey);
  EXPECT_TRUE(run.device->ShowedAnywhere("Patientez S.V.P."));
  store::WorkArea* client = run.session->ws.Area(1);
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->OrderCount(), 3);
  run.session->ws.CloseAll();
  // Records are the builder's again; only the header's date of last update
  // may differ.
  const std::string now = ReadBytes(dir.data() / "CLIENT.DBF");
  ASSERT_EQ(now.size(), built.size());
  EXPECT_EQ(now.substr(4), built.substr(4));
}

}  // namespace
}  // namespace veldor::scenario
