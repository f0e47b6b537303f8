/*
 * Works out where the program's files live and writes files only the user can read. The data
 * folder is the current folder, and the state folder is a per-user folder with mode 0700. File
 * maps a table name into one of these folders and matches existing names without regard to case.
 * ReplacePrivateFile writes a synced sibling file and renames it over the target, so the target
 * holds either the old bytes or the new ones in full.
 */
#include "session/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace veldor {
namespace {

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace

Paths Paths::FromEnvironment() {
  std::filesystem::path local;
  // XDG_STATE_HOME, and then HOME, are used only when set and not empty; otherwise the state
  // folder lies in the current folder.
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg) {
    local = std::filesystem::path(xdg) / "veldor";
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    local = std::filesystem::path(home) / ".local" / "state" / "veldor";
  } else {
    local = std::filesystem::current_path() / ".veldor-state";
  }
  std::error_code ec;
  std::filesystem::create_directories(local.parent_path(), ec);
  // mkdir fails on a folder that already exists, and chmod then brings that folder to 0700 as
  // well.
  if (::mkdir(local.c_str(), 0700) != 0) ::chmod(local.c_str(), 0700);
  return Paths(std::filesystem::current_path(), local);
}

namespace {

// Writes bytes as the whole of the file at path, the user's alone; with
// `durable`, on disk before it is closed.
bool WriteWhole(const std::filesystem::path& path, std::string_view bytes, bool durable) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, 0600) == 0;  // an older version's file may be open to others
  for (size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    ok = n > 0;
    if (ok) done += size_t(n);
  }
  if (ok && durable) ok = ::fdatasync(fd) == 0;
  // close runs even after a failed write, and a failed close also counts as a failure.
  return ::close(fd) == 0 && ok;
}

}  // namespace

bool Paths::WritePrivateFile(const std::filesystem::path& path, std::string_view bytes) {
  return WriteWhole(path, bytes, false);
}

bool Paths::ReplacePrivateFile(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path next = path;
  next += ".NEW";
  std::error_code ec;
  if (!WriteWhole(next, bytes, true) || ::rename(next.c_str(), path.c_str()) != 0) {
    std::filesystem::remove(next, ec);
    return false;
  }
  // The new name on disk too.
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  // Fsyncing the folder makes the rename durable. A failure here returns false even though the
  // file has already been replaced.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  const bool synced = ::fsync(dir) == 0;
  ::close(dir);
  return synced;
}

std::filesystem::path Paths::File(std::string_view name, std::string_view ext) const {
  std::filesystem::path folder = data_;
  // A "C:" prefix selects the local folder: name "c:/attach" with ext ".dbf" gives ATTACH.DBF in
  // the state folder.
  if (name.size() >= 2 && (name[0] == 'C' || name[0] == 'c') && name[1] == ':') {
    folder = local_;
    name.remove_prefix(2);
    while (!name.empty() && (name.front() == '\\' || name.front() == '/')) name.remove_prefix(1);
  }
  std::string wanted = Upper(name);
  if (wanted.find('.') == std::string::npos) wanted += Upper(ext);
  std::error_code ec;
  // The uppercased name is tried first, then any file in the folder whose name matches it in
  // another case. When neither exists, the uppercased path is returned.
  if (std::filesystem::exists(folder / wanted, ec)) return folder / wanted;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (Upper(entry.path().filename().string()) == wanted) return entry.path();
  }
  return folder / wanted;
}

}  // namespace veldor
