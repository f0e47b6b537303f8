// The veldor program itself, started in a folder whose tables are missing or
// damaged: it must give the terminal back, name the file and fail.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "tests/scenarios/fixture.h"

namespace veldor::scenario {
namespace {

struct Outcome {
  int status;          // exit status, -1 when it did not exit normally
  std::string errors;  // what it wrote to standard error
};

// Runs the program in dir's data folder, its local drive under dir, with
// neither input nor output a terminal.
Outcome RunProgram(const StationDir& dir) {
  const std::string command = "cd '" + dir.data().string() + "' && XDG_STATE_HOME='" + dir.local().string() +
                              "' TERM=xterm timeout 20 '" VELDOR_PROGRAM "' </dev/null >'" +
                              (dir.path() / "out").string() + "' 2>'" + (dir.path() / "err").string() + "'";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadBytes(dir.path() / "err")};
}

TEST(Program, MissingOrDamagedTableIsNamedAndTheRunFails) {
  struct Case {
    const char* what;
    void (*damage)(const fs::path& data);
    const char* file;  // named in the message
  };
  const Case cases[] = {
      {"no tables at all", [](const fs::path&) {}, "ATTACH.DBF"},
      {"configuration table cut short",
       [](const fs::path& d) {
         WriteDataSet(d, {});
         fs::resize_file(d / "ATTACH.DBF", 20);
       },
       "ATTACH.DBF"},
      {"configuration table of another layout",
       [](const fs::path& d) {
         WriteDataSet(d, {});
         store::Workspace ws;
         ws.CreateTable((d / "ATTACH.DBF").string(), {{"REGION", 'C', 4, 0}});
       },
       "ATTACH.DBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StationDir dir;
    c.damage(dir.data());
    const Outcome out = RunProgram(dir);
    EXPECT_NE(out.status, 0);
    EXPECT_NE(out.status, 124) << "it did not stop";
    EXPECT_NE(out.errors.find(c.file), std::string::npos) << out.errors;
    EXPECT_FALSE(fs::exists(dir.local() / "veldor" / "PWD.MVF")) << "no run marker without a run";
  }
}

}  // namespace
}  // namespace veldor::scenario
