/*
 * Decides where a finished print is kept and under which name, then stores it. DefaultPrintFolder
 * takes the environment values as arguments, and PrintFileName builds a name from a timestamp and
 * the document text. WritePrivateFile creates the folder chain and a new owner-only file,
 * numbering the name rather than replacing an existing file. Failures come out as
 * std::runtime_error carrying the path and the system's error text.
 */
#include "platform/printer/print_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/printer/win_ansi.h"

namespace veldor::printer {
namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxDocumentChars = 40;
constexpr int kMaxSameNames = 1000;  // "_2" up to "_1000" before giving up

std::runtime_error Failure(const fs::path& path, const std::string& what, int err) {
  return std::runtime_error(path.string() + ": " + what + " (" + std::strerror(err) + ")");
}

// Makes folder and its missing parents, each new one with mode 0700.
void MakeFolder(const fs::path& folder) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return;
  // Parents are made first, recursively; the parent_path() != folder test stops at a root such as
  // "/", whose parent is itself.
  if (folder.has_parent_path() && folder.parent_path() != folder) MakeFolder(folder.parent_path());
  // EEXIST is accepted because the folder may appear between the is_directory test and mkdir.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    throw Failure(folder, "cannot create the print folder", errno);
}

// Writes all of bytes to a descriptor; false with errno set on failure.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(size_t(n));
  }
  return true;
}

}  // namespace

fs::path DefaultPrintFolder(const char* xdg_data_home, const char* home) {
  // Only an absolute XDG_DATA_HOME is used; a relative one falls through to HOME.
  if (xdg_data_home != nullptr && xdg_data_home[0] == '/') return fs::path(xdg_data_home) / "veldor" / "print";
  if (home != nullptr && home[0] != '\0') return fs::path(home) / ".local" / "share" / "veldor" / "print";
  return fs::path("veldor-print");
}

std::string PrintFileName(std::time_t when, std::string_view document, std::string_view extension) {
  std::tm local{};
  ::localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
  std::string slug;
  for (unsigned char b : document) {
    // The limit is checked before each push, so the document part never exceeds 40 characters, and
    // the '-' trim below may shorten it further.
    if (slug.size() >= kMaxDocumentChars) break;
    const char f = AsciiFold(b);
    if (f != 0)
      slug.push_back(f);
    else if (!slug.empty() && slug.back() != '-')
      slug.push_back('-');
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  if (slug.empty()) slug = "document";
  return std::string(stamp) + "_" + slug + std::string(extension);
}

fs::path WritePrivateFile(const fs::path& folder, const std::string& name, std::string_view bytes) {
  MakeFolder(folder);
  const fs::path base(name);
  for (int n = 1; n <= kMaxSameNames; ++n) {
    const fs::path path =
        n == 1 ? folder / base : folder / (base.stem().string() + "_" + std::to_string(n) + base.extension().string());
    // O_EXCL makes open fail with EEXIST when the name exists, and the loop then tries the next
    // number: "a.pdf", then "a_2.pdf", then "a_3.pdf".
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      throw Failure(path, "cannot create the print file", errno);
    }
    const bool ok = WriteAll(fd, bytes);
    // errno is saved before close, which may change it. When writing succeeded but close failed,
    // close's errno is reported instead.
    const int err = errno;
    const bool closed = ::close(fd) == 0;
    if (!ok || !closed) {
      ::unlink(path.c_str());
      throw Failure(path, "cannot write the print file", ok ? errno : err);
    }
    return path;
  }
  throw Failure(folder / base, "too many print files of that name", EEXIST);
}

}  // namespace veldor::printer
