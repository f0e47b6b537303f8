#pragma once
// Helpers shared by the table store's tests: scratch folders, raw file bytes,
// and the folder of independent xBase fixture files.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace veldor::store::testing {

// A fresh folder removed with everything in it when the object dies.
class ScratchDir {
 public:
  ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "veldor-store-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    path_ = tmpl;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

// The folder of the independent xBase fixtures: $VELDOR_XBASE_FIXTURES, or a
// `shared/fixtures/xbase-interop` folder beside one of the source tree's
// ancestors. Empty when there is none.
inline std::string XbaseFixtures() {
  namespace fs = std::filesystem;
  if (const char* env = std::getenv("VELDOR_XBASE_FIXTURES"); env && *env) return env;
  std::error_code ec;
  for (fs::path p = fs::absolute(VELDOR_SOURCE_DIR, ec); !p.empty(); p = p.parent_path()) {
    const fs::path candidate = p / "shared" / "fixtures" / "xbase-interop";
    if (fs::is_directory(candidate, ec)) return candidate.string();
    if (p == p.parent_path()) break;
  }
  return {};
}

}  // namespace veldor::store::testing

namespace veldor::store::testing {

// Runs a shell command; returns its exit status and fills `out` with what it
// wrote on stdout (and stderr when `with_stderr`).
inline int RunCommand(const std::string& command, std::string& out, bool with_stderr = true) {
  out.clear();
  FILE* p = ::popen((command + (with_stderr ? " 2>&1" : "")).c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = ::pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Quotes text for the shell.
inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

}  // namespace veldor::store::testing
