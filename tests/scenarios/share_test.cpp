// The program on a shared data folder: before the login, a folder on a
// network or user-space file system that head office has not found fit
// (veldor-db share-check) is named, and the user decides whether to go on.
// These run on the real share (`make test-share`); on a local disk there is
// nothing to warn of, which the last test holds.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/app.h"
#include "platform/common/cp850.h"
#include "platform/store/share_probe.h"
#include "tests/scenarios/fixture.h"
#include "tools/dataset/dataset.h"

namespace veldor::scenario {
namespace {

using namespace veldor::literals;

class ShareWarning : public testing::Test {
 protected:
  void SetUp() override {
    dataset::DatasetOptions options;
    options.customers = 20;
    dataset::BuildDataset(dir_.data().string(), options);
    std::filesystem::remove(dir_.data() / store::kShareVerdictFile);
  }
  // The start with `keys`: how it ended (0 once at the main loop's end,
  // else the program's end status) and what it showed.
  int Start(const std::string& keys, ScriptedRun& run) {
    run = StartRun(dir_, keys);
    try {
      return MAIN(*run.session, {});
    } catch (const ProgramEnd& end) {
      return end.code;
    } catch (const console::KeysExhausted&) {
      return -1;
    }
  }
  void Verdict(const std::string& result) {
    std::ofstream(dir_.data() / store::kShareVerdictFile)
        << "date: 2026-11-02 08:00:00\nfile system: fuse\nresult: " << result << "\n";
  }
  StationDir dir_;
};

TEST_F(ShareWarning, AShareNotFoundFitIsNamedAndTheUserMayStop) {
  if (!test::OnShare()) GTEST_SKIP() << "needs the file share of make test-share";
  for (const std::string verdict : {"", "unfit"}) {
    SCOPED_TRACE(verdict.empty() ? "never checked" : "found unfit");
    if (!verdict.empty()) Verdict(verdict);
    ScriptedRun run;
    EXPECT_EQ(Start("N", run), 3) << "NON ends the program";
    EXPECT_TRUE(run.device->Showed(5, 0, "   ATTENTION : les fichiers sont sur un dossier partagé (fuse)"_cp850));
    EXPECT_TRUE(run.device->ShowedAnywhere(verdict.empty() ? "n'a pas encore vérifié"_cp850
                                                           : "trouvé inapte le 2026-11-02"_cp850));
    EXPECT_FALSE(run.device->ShowedAnywhere("MOT DE PASSE"));
  }
  // OUI goes on to the login.
  ScriptedRun run;
  EXPECT_EQ(Start("O", run), -1);
  EXPECT_TRUE(run.device->ShowedAnywhere("ATTENTION"));
  EXPECT_EQ(run.device->frames().back().RowText(5).find("ATTENTION"), std::string::npos);
}

TEST_F(ShareWarning, AFitShareOrALocalDiskGoesStraightToTheLogin) {
  if (test::OnShare()) Verdict("fit");
  ScriptedRun run;
  EXPECT_EQ(Start("", run), -1);
  EXPECT_FALSE(run.device->ShowedAnywhere("ATTENTION"));
  EXPECT_TRUE(run.device->ShowedAnywhere("MOT DE PASSE"));
}

}  // namespace
}  // namespace veldor::scenario
