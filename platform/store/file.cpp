#include "platform/store/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/store/error.h"

namespace veldor::store {
namespace {

std::string Errno() { return std::strerror(errno); }

bool SetLock(int fd, short type, uint64_t offset, uint64_t len, bool wait) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(len);
  fl.l_pid = 0;  // required for OFD locks
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
    if (errno == EINTR) continue;
    return false;
  }
}

}  // namespace

File::~File() { Close(); }

File::File(File&& o) noexcept : fd_(o.fd_), path_(std::move(o.path_)), before_write_(std::move(o.before_write_)) {
  o.fd_ = -1;
}

File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    Close();
    fd_ = o.fd_;
    path_ = std::move(o.path_);
    before_write_ = std::move(o.before_write_);
    o.fd_ = -1;
  }
  return *this;
}

bool File::Open(const std::string& path, OpenMode mode, const FileOptions& options) {
  Close();
  const int flags = mode == OpenMode::kReadOnly ? O_RDONLY : O_RDWR;
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) throw StoreError(path, "cannot open: " + Errno());
  if (mode != OpenMode::kReadOnly) {
    const short type = mode == OpenMode::kExclusive ? F_WRLCK : F_RDLCK;
    if (!SetLock(fd, type, kOpenModeByte, 1, false)) {
      ::close(fd);
      return false;
    }
  }
  fd_ = fd;
  path_ = path;
  before_write_ = options.before_write;
  return true;
}

void File::Create(const std::string& path, const FileOptions& options) {
  Close();
  struct stat folder;
  const std::string dir = std::filesystem::path(path).parent_path().string();
  const bool private_folder = ::stat(dir.empty() ? "." : dir.c_str(), &folder) == 0 && (folder.st_mode & 077) == 0;
  const mode_t perms = private_folder ? 0600 : 0660;
  // Not O_TRUNC: the file may be someone else's open table until our
  // exclusive open is granted.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, perms);
  if (fd < 0) throw StoreError(path, "cannot create: " + Errno());
  if (!SetLock(fd, F_WRLCK, kOpenModeByte, 1, false)) {
    ::close(fd);
    throw StoreError(path, "in use by another station");
  }
  struct stat st;
  // A file left by an older version may be more open than its folder.
  const bool ok = ::fstat(fd, &st) == 0 && (!private_folder || (st.st_mode & 077) == 0 || ::fchmod(fd, perms) == 0) &&
                  ::ftruncate(fd, 0) == 0;
  if (!ok) {
    const std::string why = Errno();
    ::close(fd);
    throw StoreError(path, "cannot create: " + why);
  }
  fd_ = fd;
  path_ = path;
  before_write_ = options.before_write;
}

void File::Close() {
  if (fd_ >= 0) ::close(fd_);  // closing the description releases its OFD locks
  fd_ = -1;
}

size_t File::ReadAt(uint64_t offset, void* buf, size_t n) const {
  size_t done = 0;
  auto* p = static_cast<char*>(buf);
  while (done < n) {
    ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      throw StoreError(path_, "read error: " + Errno());
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return done;
}

void File::WriteAt(uint64_t offset, const void* buf, size_t n) {
  if (before_write_) before_write_(path_);
  size_t done = 0;
  const auto* p = static_cast<const char*>(buf);
  while (done < n) {
    ssize_t r = ::pwrite(fd_, p + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      throw StoreError(path_, "write error: " + Errno());
    }
    done += static_cast<size_t>(r);
  }
}

uint64_t File::Size() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) throw StoreError(path_, "cannot stat: " + Errno());
  return static_cast<uint64_t>(st.st_size);
}

void File::Truncate(uint64_t size) {
  if (before_write_) before_write_(path_);
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) throw StoreError(path_, "cannot truncate: " + Errno());
}

void File::Sync() { ::fdatasync(fd_); }

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool File::TryLock(uint64_t offset, uint64_t len, bool exclusive) {
  return SetLock(fd_, exclusive ? F_WRLCK : F_RDLCK, offset, len, false);
}

void File::Unlock(uint64_t offset, uint64_t len) { SetLock(fd_, F_UNLCK, offset, len, false); }

void File::Lock(uint64_t offset, uint64_t len, bool exclusive) {
  if (!SetLock(fd_, exclusive ? F_WRLCK : F_RDLCK, offset, len, true))
    throw StoreError(path_, "cannot lock: " + Errno());
}

}  // namespace veldor::store
