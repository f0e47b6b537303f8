/*
 * Checks that Paths finds files whatever their case, names new files in upper case and sends "C:"
 * names to the local folder. Checks that the state folder and the private files are closed to
 * group and others. Checks that workspace expressions see the session's public variables and its
 * clock. The second test changes XDG_STATE_HOME and the umask for the whole process and restores
 * both before it ends.
 */
#include "session/session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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
  // STOCK does not exist, so the returned name is upper case, extension included, though ".dbf"
  // was given in lower case.
  EXPECT_EQ(p.File("STOCK", ".dbf"), root / "data" / "STOCK.DBF");
  EXPECT_EQ(p.File("C:TEMPCLIN", ".DBF"), root / "local" / "TEMPCLIN.DBF");
  // A name that brings its own extension keeps it, and the backslash after "C:" is dropped.
  EXPECT_EQ(p.File("C:\\PWD.MVF", ".DBF"), root / "local" / "PWD.MVF");
}

TEST(Paths, TheStateFolderAndItsFilesAreTheUsersAlone) {
  namespace fs = std::filesystem;
  // The pid keeps test processes that run at the same time from sharing a folder.
  const auto root = fs::temp_directory_path() / ("veldor-state-" + std::to_string(::getpid()));
  fs::create_directories(root);
  const char* old = std::getenv("XDG_STATE_HOME");
  // The value is copied because a later setenv may overwrite the string that getenv returned.
  const std::string saved = old ? old : "";
  ::setenv("XDG_STATE_HOME", root.c_str(), 1);
  const mode_t mask = ::umask(0);  // what is asked at creation shows as it is
  const auto perms = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
  const Paths created = Paths::FromEnvironment();
  EXPECT_EQ(perms(created.local()), fs::perms::owner_all);
  // Calling FromEnvironment again must close a folder it finds open.
  fs::permissions(created.local(), fs::perms::all);  // left open by an older version
  EXPECT_EQ(perms(Paths::FromEnvironment().local()), fs::perms::owner_all);

  const fs::path marker = created.local() / "PWD.MVF";
  EXPECT_TRUE(Paths::WritePrivateFile(marker, "check"));
  EXPECT_EQ(perms(marker), fs::perms::owner_read | fs::perms::owner_write);
  // Rewriting a file that was opened to all must bring it back to owner read and write.
  fs::permissions(marker, fs::perms::all);
  EXPECT_TRUE(Paths::WritePrivateFile(marker, "again"));
  EXPECT_EQ(perms(marker), fs::perms::owner_read | fs::perms::owner_write);
  std::ifstream in(marker);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "again");
  // Replaced whole, the user's alone as well, nothing left beside it.
  const fs::path list = created.local() / "LIST.LST";
  EXPECT_TRUE(Paths::ReplacePrivateFile(list, "first"));
  fs::permissions(list, fs::perms::all);
  EXPECT_TRUE(Paths::ReplacePrivateFile(list, "second"));
  EXPECT_EQ(perms(list), fs::perms::owner_read | fs::perms::owner_write);
  std::ifstream replaced(list);
  replaced >> text;
  EXPECT_EQ(text, "second");
  EXPECT_FALSE(fs::exists(created.local() / "LIST.LST.NEW"));
  // The parent folder is missing, so the replacement fails rather than creating it.
  EXPECT_FALSE(Paths::ReplacePrivateFile(created.local() / "missing" / "LIST.LST", "x"));

  ::umask(mask);
  if (old)
    ::setenv("XDG_STATE_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_STATE_HOME");
  fs::remove_all(root);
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
  // OwnVars has not been made yet, so its names are still unknown.
  EXPECT_FALSE(s.ws.GetVariable("M_ACT").has_value()) << "not declared before first use";

  s.Vars<OwnVars>().M_ACT = Value::Str("BOU");
  EXPECT_EQ(&s.Vars<OwnVars>(), &s.Vars<OwnVars>()) << "one struct per session";
  EXPECT_EQ(s.ws.GetVariable("m_act"), Value::Str("BOU"));
  // N_Rec holds a nil Value, yet the lookup still returns a value.
  EXPECT_TRUE(s.ws.GetVariable("N_REC").has_value());
  EXPECT_FALSE(s.ws.GetVariable("NOPE").has_value());
  // The workspace's date comes through the lambda that SetToday installs.
  EXPECT_EQ(s.ws.Today(), Date::FromDtos("20261212"));
}

}  // namespace
}  // namespace veldor
