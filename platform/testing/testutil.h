#pragma once
// What the tests of every floor need around the code they test: a scratch
// folder, the bytes of a file, and programs run through the shell (the
// project's own tools among them). It knows no table, screen or session, so
// the store's tests use it as freely as the scenarios do; the session rig
// (`session/testing/session_rig.h`) builds on it.
//
//   veldor::test::ScratchDir dir;                      // removed at scope end
//   WriteBytes(dir / "t.dbf", bytes);
//   EXPECT_EQ(ReadBytes(dir / "t.dbf"), bytes);
//   const ToolRun r = RunTool("veldor-db", "info " + ShellQuote(dir / "t.dbf"));
//   EXPECT_EQ(r.status, 0) << r.err;
//
// Link a test program against `veldor_testing` (its folder's CMakeLists).

#include <filesystem>
#include <string>
#include <string_view>

namespace veldor::test {

// Where a scratch folder goes when the tests run on a real file share
// (`make test-share` sets VELDOR_SHARE_A and VELDOR_SHARE_B to two mounts of
// one volume): a data folder stations share goes on the first mount, a
// station's own drive stays on the local disk. Without a share both are
// under the system's temporary folder.
enum class Place { kShared, kLocal };

// A fresh folder, removed with everything in it when the object dies.
class ScratchDir {
 public:
  // tag: part of the folder's name, so a folder left by a killed run says
  // which tests made it.
  explicit ScratchDir(std::string_view tag = "test", Place place = Place::kShared);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  // The path of `name` inside the folder.
  std::string operator/(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// The same file or folder as another station reaches it: under the second
// mount of the share when `path` lies under the first, else `path` itself.
// A test gives it to the station it forks, so that the two stations are two
// clients of the file server, each with its own caches.
std::filesystem::path OtherClient(const std::filesystem::path& path);
// Whether the tests run on a real file share (see Place).
bool OnShare();

// The whole content of a file; empty when it cannot be read.
std::string ReadBytes(const std::filesystem::path& path);
// Replaces the content of a file with `bytes`.
void WriteBytes(const std::filesystem::path& path, std::string_view bytes);

// `s` as one word for the shell.
std::string ShellQuote(std::string_view s);

// Runs `command` through the shell; returns its exit status (-1 when it did
// not exit normally) and fills `out` with what it wrote on stdout, and on
// stderr too when `with_stderr`.
int RunCommand(const std::string& command, std::string& out, bool with_stderr = true);
// What `command` wrote on stdout, whatever its status.
std::string CommandOutput(const std::string& command);

// A shell word that runs a python interpreter having the dbfread module (an
// independent reader of these files), or "" when there is none. The first
// python3 on the PATH may be a private one without the system's modules, so
// every python3 on the PATH is tried.
std::string PythonWithDbfread();

// The path of a program of the build's tools/ folder ("veldor-db",
// "veldor-demo"): under $VELDOR_BIN_DIR, which CTest sets, else under the
// build folder the tests were configured in.
std::filesystem::path ToolPath(std::string_view program);

// One run of a program: its exit status (-1 when it did not exit normally)
// and what it wrote on each stream.
struct ToolRun {
  int status;
  std::string out;  // stdout
  std::string err;  // stderr
};
// Runs a program of tools/ with `args`, shell words quoted by the caller.
// Safe to call from several threads at once.
ToolRun RunTool(std::string_view program, const std::string& args);

// The folder of the independent xBase fixture files: $VELDOR_XBASE_FIXTURES,
// or a `shared/fixtures/xbase-interop` folder beside one of the source tree's
// ancestors. Empty when there is none (the tests that need it skip).
std::string XbaseFixtures();

}  // namespace veldor::test
