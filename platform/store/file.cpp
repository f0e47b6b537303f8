#include "platform/store/file.h"

#include <fcntl.h>
#include <liburing.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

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

// Magic numbers of statfs' f_type (linux/magic.h and the file systems'
// own sources) of the file systems on which stations are separate clients.
struct FileSystemName {
  unsigned long magic;
  const char* name;
};
constexpr FileSystemName kRemoteFileSystems[] = {
    {0x65735546UL, "fuse"}, {0x6969UL, "nfs"},      {0x517BUL, "smb"},        {0xFF534D42UL, "cifs"},
    {0xFE534D42UL, "smb2"}, {0x00C36400UL, "ceph"}, {0x01021997UL, "9p"},     {0x5346414FUL, "afs"},
    {0x73757245UL, "coda"}, {0x564CUL, "ncp"},      {0x0BD00BD0UL, "lustre"}, {0x47504653UL, "gpfs"},
};

const char* RemoteName(const struct statfs& st) {
  for (const FileSystemName& f : kRemoteFileSystems)
    if ((unsigned long)(st.f_type) == f.magic) return f.name;
  return nullptr;
}

// Below this many pieces a ring made for one batch costs more than it saves.
constexpr size_t kRingThreshold = 16;
// From this many pieces a batch is read on two threads.
constexpr size_t kSplitThreshold = 1024;

}  // namespace

// A kernel submission ring (through liburing): up to kEntries positioned
// reads go to the kernel with one system call, and a read of cached pages
// is done at once. Usable only where the kernel offers one and no policy
// refuses it. (Writes are not sent through it: buffered writes go to a
// kernel worker thread there, several times slower than a plain positioned
// write.)
class IoRing {
 public:
  static constexpr unsigned kEntries = 256;

  IoRing() : made_(io_uring_queue_init(kEntries, &ring_, 0) == 0), ok_(made_) {}
  ~IoRing() {
    if (made_) io_uring_queue_exit(&ring_);
  }
  IoRing(const IoRing&) = delete;
  IoRing& operator=(const IoRing&) = delete;

  bool ok() const { return ok_; }

  // Reads pieces[0..n), n <= kEntries, of file, setting each one's got (0
  // when the ring did not read it: the caller does). No read is left in
  // flight on return. After a failure of the ring itself, ok() is false and
  // the ring is not used again.
  void Read(int file, ReadPiece* pieces, unsigned n) {
    unsigned queued = 0;
    for (; queued < n; ++queued) {
      io_uring_sqe* e = io_uring_get_sqe(&ring_);
      if (e == nullptr) break;
      io_uring_prep_read(e, file, pieces[queued].buf, unsigned(pieces[queued].n), pieces[queued].offset);
      io_uring_sqe_set_data64(e, queued);
      pieces[queued].got = 0;
    }
    for (unsigned i = queued; i < n; ++i) pieces[i].got = 0;
    unsigned submitted = 0, completed = 0;
    while (submitted < queued) {
      const int r = io_uring_submit(&ring_);
      if (r == -EINTR || r == -EAGAIN || r == -EBUSY) continue;
      if (r <= 0) {
        ok_ = false;
        break;
      }
      submitted += unsigned(r);
    }
    // Every read the kernel took is waited for, even after a failure: it
    // lands in the caller's buffers, which must outlive it.
    while (completed < submitted) {
      io_uring_cqe* c = nullptr;
      const int r = io_uring_wait_cqe(&ring_, &c);
      if (r == -EINTR || r == -EAGAIN) continue;
      // Reads still in flight would land in buffers about to be freed: no
      // way on is safe, and a ring that took reads does not fail to give
      // their completions.
      if (r < 0) std::abort();
      const uint64_t i = io_uring_cqe_get_data64(c);
      if (c->res > 0 && i < n) pieces[i].got = size_t(c->res);
      io_uring_cqe_seen(&ring_, c);
      ++completed;
    }
  }

 private:
  io_uring ring_{};
  bool made_;  // the ring exists and is torn down at the end
  bool ok_;    // and may still be used
};

std::shared_ptr<IoRing> MakeIoRing() {
  auto ring = std::make_shared<IoRing>();
  return ring->ok() ? ring : nullptr;
}

File::~File() { Close(); }

File::File(File&& o) noexcept
    : fd_(o.fd_),
      path_(std::move(o.path_)),
      remote_(o.remote_),
      unsynced_(o.unsynced_),
      before_write_(std::move(o.before_write_)),
      ring_(std::move(o.ring_)) {
  o.fd_ = -1;
}

File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    Close();
    fd_ = o.fd_;
    path_ = std::move(o.path_);
    remote_ = o.remote_;
    unsynced_ = o.unsynced_;
    before_write_ = std::move(o.before_write_);
    ring_ = std::move(o.ring_);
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
  remote_ = RemoteFileSystem(fd);
  unsynced_ = false;
  before_write_ = options.before_write;
  ring_ = options.ring;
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
  remote_ = RemoteFileSystem(fd);
  unsynced_ = false;
  before_write_ = options.before_write;
  ring_ = options.ring;
}

void File::Close() {
  // Closing the description releases its OFD locks: what was written goes
  // to the server first, as at any unlock.
  if (fd_ >= 0 && remote_ && unsynced_) ::fdatasync(fd_);
  if (fd_ >= 0) ::close(fd_);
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

void File::ReadPieces(std::span<ReadPiece> pieces) const {
  auto through = [this](IoRing* ring, std::span<ReadPiece> part) {
    for (size_t at = 0; ring && ring->ok() && at < part.size(); at += IoRing::kEntries)
      ring->Read(fd_, part.data() + at, unsigned(std::min<size_t>(IoRing::kEntries, part.size() - at)));
  };
  std::optional<IoRing> own;  // for a large batch of a file without one
  IoRing* ring = ring_.get();
  if (!ring && pieces.size() >= kRingThreshold) ring = &own.emplace();
  if (ring && pieces.size() >= kSplitThreshold) {
    // The kernel copies a ring's cached pages on the submitting thread:
    // the second half goes through a ring of a second thread, on the other
    // core (where no thread is to be had, the loop below reads it).
    const size_t half = pieces.size() / 2;
    std::optional<std::jthread> other;
    try {
      other.emplace([&through, rest = pieces.subspan(half)] {
        IoRing second;  // a ring serves one thread
        through(&second, rest);
      });
    } catch (const std::system_error&) {
    }
    through(ring, pieces.first(half));
  } else {
    through(ring, pieces);
  }
  // What the ring did not read whole (a short read at the end of the file,
  // an error to report, no ring at all) is read piece by piece.
  for (ReadPiece& p : pieces)
    if (p.got < p.n) p.got += ReadAt(p.offset + p.got, p.buf + p.got, p.n - p.got);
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
  unsynced_ = remote_;
}

uint64_t File::Size() const {
  if (remote_) {
    // A client keeps the size it last saw for a while; another station's
    // append is seen only when the server is asked.
    struct statx sx;
    if (::statx(fd_, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE, &sx) == 0 && (sx.stx_mask & STATX_SIZE))
      return sx.stx_size;
  }
  struct stat st;
  if (::fstat(fd_, &st) != 0) throw StoreError(path_, "cannot stat: " + Errno());
  return static_cast<uint64_t>(st.st_size);
}

void File::Truncate(uint64_t size) {
  if (before_write_) before_write_(path_);
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) throw StoreError(path_, "cannot truncate: " + Errno());
  unsynced_ = remote_;
}

void File::Sync() {
  ::fdatasync(fd_);
  unsynced_ = false;
}

bool RemoteFileSystem(int fd) {
  struct statfs st;
  return ::fstatfs(fd, &st) == 0 && RemoteName(st) != nullptr;
}

bool RemoteFileSystem(const std::string& path) {
  struct statfs st;
  return ::statfs(path.c_str(), &st) == 0 && RemoteName(st) != nullptr;
}

std::string FileSystemKind(const std::string& path) {
  struct statfs st;
  if (::statfs(path.c_str(), &st) != 0) return "unknown";
  const char* name = RemoteName(st);
  return name != nullptr ? name : "local";
}

void File::Refresh() const {
  // Clean pages only: nothing of ours is dirty here, since every unlock
  // flushed what was written under it.
  if (remote_) ::posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool File::TryLock(uint64_t offset, uint64_t len, bool exclusive) {
  if (!SetLock(fd_, exclusive ? F_WRLCK : F_RDLCK, offset, len, false)) return false;
  Refresh();
  return true;
}

void File::Unlock(uint64_t offset, uint64_t len) {
  // What was written under the lock reaches the server before another
  // station may take it. A flush that fails leaves the write to the
  // client's own retry; the unlock goes on, as a release must.
  if (remote_ && unsynced_ && ::fdatasync(fd_) == 0) unsynced_ = false;
  SetLock(fd_, F_UNLCK, offset, len, false);
}

void File::Lock(uint64_t offset, uint64_t len, bool exclusive) {
  if (!SetLock(fd_, exclusive ? F_WRLCK : F_RDLCK, offset, len, true))
    throw StoreError(path_, "cannot lock: " + Errno());
  Refresh();
}

std::vector<std::pair<uint64_t, uint64_t>> File::LockedRanges(uint64_t offset, uint64_t len) const {
  std::vector<std::pair<uint64_t, uint64_t>> out;
  const uint64_t end = offset + len;
  for (uint64_t at = offset; at < end;) {
    struct flock fl {};
    fl.l_type = F_WRLCK;  // conflicts with any lock of another holder
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(at);
    fl.l_len = off_t(end - at);
    if (::fcntl(fd_, F_OFD_GETLK, &fl) != 0) throw StoreError(path_, "cannot look at the locks: " + Errno());
    if (fl.l_type == F_UNLCK) break;
    const uint64_t from = std::max<uint64_t>(uint64_t(fl.l_start), at);
    const uint64_t to = fl.l_len == 0 ? end : std::min<uint64_t>(uint64_t(fl.l_start) + uint64_t(fl.l_len), end);
    out.emplace_back(from, to - from);
    at = to;
  }
  return out;
}

}  // namespace veldor::store
