/*
 * Test helpers: scratch folders, whole-file reads and writes, and shell commands run through
 * popen. A scratch folder goes on the first share mount when two share mounts are set in the
 * environment, else under the temporary folder. RunTool ties these together: it makes a private
 * ScratchDir, runs the program found by ToolPath with stderr redirected into a file there, reads
 * that file back with ReadBytes, and the folder goes away on return. OnShare governs both
 * ScratchDir placement and OtherClient's mapping, so both follow the same two variables.
 */
#include "platform/testing/testutil.h"

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace veldor::test {

namespace fs = std::filesystem;

namespace {

// The first and second mount of the share, or empty.
fs::path ShareMount(const char* variable) {
  const char* v = std::getenv(variable);
  // An unset variable and a set but empty one both give an empty path, which OnShare reads as no
  // share.
  return v != nullptr && *v != '\0' ? fs::path(v) : fs::path();
}

}  // namespace

// Both mounts must be set; one alone counts as no share, so shared scratch folders fall back to
// the local disk.
bool OnShare() { return !ShareMount("VELDOR_SHARE_A").empty() && !ShareMount("VELDOR_SHARE_B").empty(); }

fs::path OtherClient(const fs::path& path) {
  if (!OnShare()) return path;
  const fs::path a = ShareMount("VELDOR_SHARE_A"), b = ShareMount("VELDOR_SHARE_B");
  // lexically_relative works on the path text alone and touches no file.
  const fs::path rel = path.lexically_relative(a);
  // A path outside the first mount comes back empty or starting with "..", e.g. /mnt/a/x against
  // mount /mnt/b gives ../a/x, and is returned unchanged.
  if (rel.empty() || *rel.begin() == "..") return path;
  // With mounts /mnt/a and /mnt/b, /mnt/a/db/t.dbf becomes /mnt/b/db/t.dbf.
  return b / rel;
}

ScratchDir::ScratchDir(std::string_view tag, Place place) {
  // Off a share, kShared and kLocal both land under the temporary folder.
  const fs::path base = place == Place::kShared && OnShare() ? ShareMount("VELDOR_SHARE_A") : fs::temp_directory_path();
  std::string pattern = (base / ("veldor-" + std::string(tag) + "-XXXXXX")).string();
  // mkdtemp fills in the six trailing X's of the buffer in place; on failure no folder exists and
  // the constructor throws, so no destructor runs.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder like " + pattern);
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened leaves the stream failed and the iterator range empty, giving an
  // empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string ShellQuote(std::string_view s) {
  std::string q = "'";
  for (char c : s) {
    // Inside single quotes every character is literal, so an embedded quote closes the string,
    // adds an escaped quote and reopens it: it's becomes 'it'\''s'.
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

int RunCommand(const std::string& command, std::string& out, bool with_stderr) {
  out.clear();
  // Appending 2>&1 sends stderr into the same pipe read here; RunTool passes false because it
  // redirects stderr itself.
  FILE* p = ::popen((command + (with_stderr ? " 2>&1" : "")).c_str(), "r");
  if (p == nullptr) return -1;
  char buf[4096];
  // The pipe is drained to end of file before pclose waits for the child.
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int status = ::pclose(p);
  // A child ended by a signal has no exit status and reports -1, as a failed popen does.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string CommandOutput(const std::string& command) {
  std::string out;
  RunCommand(command, out, false);
  return out;
}

std::string PythonWithDbfread() {
  std::string list, out;
  RunCommand("which -a python3", list, false);
  // The bare python3 added last is looked up by the shell itself, covering the case where which
  // prints nothing.
  list += "\npython3\n";
  for (size_t at = 0; at < list.size();) {
    const size_t end = list.find('\n', at);
    const std::string py = list.substr(at, end - at);
    // When no newline remains, the last line runs to the end and the loop stops after it.
    at = end == std::string::npos ? list.size() : end + 1;
    if (!py.empty() && RunCommand(ShellQuote(py) + " -c 'import dbfread'", out) == 0) return ShellQuote(py);
  }
  return {};
}

fs::path ToolPath(std::string_view program) {
  const char* dir = std::getenv("VELDOR_BIN_DIR");
  // An unset or empty variable falls back to the tools folder of the configure-time build folder.
  return fs::path(dir && *dir ? dir : VELDOR_BINARY_DIR "/tools") / program;
}

ToolRun RunTool(std::string_view program, const std::string& args) {
  const ScratchDir errors("tool");  // one per run, so threads never share it
  const std::string err_file = errors / "stderr";
  ToolRun r;
  r.status =
      RunCommand(ShellQuote(ToolPath(program).string()) + " " + args + " 2>" + ShellQuote(err_file), r.out, false);
  // The stderr file is read here, before the folder is removed at return.
  r.err = ReadBytes(err_file);
  return r;
}

std::string XbaseFixtures() {
  // A non-empty variable wins without checking that the folder exists.
  if (const char* env = std::getenv("VELDOR_XBASE_FIXTURES"); env && *env) return env;
  std::error_code ec;
  for (fs::path p = fs::absolute(VELDOR_SOURCE_DIR, ec); !p.empty(); p = p.parent_path()) {
    const fs::path candidate = p / "shared" / "fixtures" / "xbase-interop";
    if (fs::is_directory(candidate, ec)) return candidate.string();
    // The root is its own parent, which ends the walk up the ancestors.
    if (p == p.parent_path()) break;
  }
  return {};
}

}  // namespace veldor::test
