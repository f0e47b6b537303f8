// A backup killed at each of its writes (every byte copied, each rename and
// removal): the destination then holds the previous copy or the new
// verified one, never tables of two moments, and the next backup puts the
// new one in place.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "platform/store/workspace.h"
#include "platform/testing/testutil.h"
#include "tools/folder_check.h"

namespace veldor::tools {
namespace {

namespace fs = std::filesystem;
using test::RunTool;
using test::ScratchDir;
using test::ShellQuote;

using Snapshot = std::map<std::string, std::string>;  // file name -> bytes

Snapshot Take(const fs::path& dir) {
  Snapshot s;
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    s[e.path().filename().string()] = test::ReadBytes(e.path());
  return s;
}

void Put(const fs::path& dir, const Snapshot& s) {
  fs::create_directories(dir);
  for (const auto& [name, bytes] : s) test::WriteBytes(dir / name, bytes);
}

// Runs a backup in a child process, ended at write `at` (never when 0);
// returns the number of writes it made when it ran to its end.
int64_t BackupKilledAt(const std::string& src, const fs::path& dest, int64_t at) {
  const fs::path count = dest.parent_path() / "writes";
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    auto seen = std::make_shared<int64_t>(0);
    store::FileOptions files;
    files.before_write = [seen, at](const std::string&) {
      if (++*seen == at) ::_exit(4);
    };
    std::ostringstream out;
    const bool ok = BackupFolder(src, dest.string(), out, false, files);
    test::WriteBytes(count, std::to_string(*seen));
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 4 || WEXITSTATUS(status) == 0)) << status;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::stoll(test::ReadBytes(count));
  return 0;
}

TEST(BackupCrash, AKillAtEachWriteLeavesThePreviousCopyOrTheNewOne) {
  ScratchDir dir("backup-crash");
  const std::string src = dir / "data";
  ASSERT_EQ(RunTool("veldor-demo", ShellQuote(src) + " --customers 40").status, 0);
  const fs::path dest = dir.path() / "copy";
  const fs::path fresh = dir.path() / "copy.new", previous = dir.path() / "copy.previous";
  std::ostringstream out;
  ASSERT_TRUE(BackupFolder(src, dest.string(), out, false)) << out.str();
  const Snapshot before = Take(dest);
  // The source moves on.
  ASSERT_EQ(RunTool("veldor-db", "append " + ShellQuote(src + "/LITREG.DBF") + " REGION=NEW").status, 0);

  const int64_t writes = BackupKilledAt(src, dest, 0);
  ASSERT_GT(writes, 10);
  const Snapshot after = Take(dest);
  ASSERT_NE(after, before);
  for (int64_t at = 1; at <= writes; ++at) {
    SCOPED_TRACE("killed at write " + std::to_string(at) + " of " + std::to_string(writes));
    for (const fs::path& p : {dest, fresh, previous}) fs::remove_all(p);
    Put(dest, before);
    BackupKilledAt(src, dest, at);
    if (fs::exists(dest)) {
      const Snapshot now = Take(dest);
      EXPECT_TRUE(now == before || now == after) << "a destination of two moments";
    } else {
      ASSERT_TRUE(fs::exists(previous)) << "the previous copy is lost";
      EXPECT_TRUE(Take(previous) == before);
    }
    // The next backup starts from what the kill left and ends in place.
    std::ostringstream again;
    ASSERT_TRUE(BackupFolder(src, dest.string(), again, false)) << again.str();
    EXPECT_TRUE(Take(dest) == after);
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_FALSE(fs::exists(previous));
  }
}

}  // namespace
}  // namespace veldor::tools
