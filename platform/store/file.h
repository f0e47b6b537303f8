#pragma once
// An open file with positioned I/O and cooperative byte-range locks.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veldor::store {

// Open modes of a table or index file. On POSIX there are no share modes, so
// a whole-file mode is signalled by a lock on a byte no data reaches: shared
// opens hold a read lock there, exclusive opens a write lock, and each
// refuses the other.
enum class OpenMode { kShared, kExclusive, kReadOnly };

// A kernel submission ring (file.cpp), shared by the files of a workspace:
// many positioned reads with one system call.
class IoRing;
// A ring, or nullptr where the kernel offers none or a policy refuses it.
std::shared_ptr<IoRing> MakeIoRing();

// How the files of a workspace are created and written. The workspace hands
// its options to every file it opens or creates.
struct FileOptions {
  // Called with the file's path before every write. Tests end the process
  // here to stop a run at a chosen write, as a crash or a kill would; the
  // program never sets it.
  std::function<void(const std::string& path)> before_write;
  // Where set, a batch of reads goes to the kernel through it (see
  // File::ReadPieces) rather than through a ring made for the batch.
  std::shared_ptr<IoRing> ring;
};

// One piece of a batch of reads: n bytes at offset into buf; got is how
// many were read (short at end of file).
struct ReadPiece {
  uint64_t offset = 0;
  char* buf = nullptr;
  size_t n = 0;
  size_t got = 0;
};

// An open file. Locks are Linux open-file-description locks (F_OFD_SETLK):
// they belong to this File object, are not lost when another descriptor of
// the same file is closed, and conflict between two File objects even in the
// same process, as locks of two stations do.
class File {
 public:
  File() = default;
  ~File();
  File(File&& o) noexcept;
  File& operator=(File&& o) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens an existing file. Throws StoreError naming the file when it is
  // missing or unreadable. With kShared or kExclusive, returns false (and
  // leaves this File closed) when another holder's mode refuses ours.
  bool Open(const std::string& path, OpenMode mode, const FileOptions& options = {});
  // Creates a file, or empties an existing one, and opens it exclusively.
  // An existing file is emptied only once its exclusive open is granted, so
  // a file another holder has open is refused ("in use by another station")
  // and left as it was. The file is readable and writable by its owner and
  // group, or by its owner alone when its folder is closed to group and
  // others (the user's state folder), from its creation on. Throws
  // StoreError on any failure.
  void Create(const std::string& path, const FileOptions& options = {});
  void Close();
  bool is_open() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

  // Reads up to n bytes at offset; returns the count read (short at end of
  // file). Throws StoreError on an I/O error.
  size_t ReadAt(uint64_t offset, void* buf, size_t n) const;
  // Reads every piece, as ReadAt would one by one, with a few system calls
  // for the lot through the options' ring, or a ring made for a large batch
  // (one positioned read each where the system offers none); a very large
  // batch is read half on a second thread. Each piece
  // sees the file as a positioned read at that moment would. Throws
  // StoreError on an I/O error.
  void ReadPieces(std::span<ReadPiece> pieces) const;
  // Writes all n bytes at offset. Throws StoreError on failure.
  void WriteAt(uint64_t offset, const void* buf, size_t n);
  // The file's size as the file server has it now, on a remote file.
  uint64_t Size() const;
  void Truncate(uint64_t size);
  void Sync();

  // Non-blocking lock of [offset, offset+len): true when granted, false at
  // once when another holder has a conflicting lock.
  bool TryLock(uint64_t offset, uint64_t len, bool exclusive = true);
  void Unlock(uint64_t offset, uint64_t len);
  // The ranges of [offset, offset+len) that other holders have locked now,
  // in order, found without taking any lock (a range locked to the end of
  // the file reaches offset+len).
  std::vector<std::pair<uint64_t, uint64_t>> LockedRanges(uint64_t offset, uint64_t len) const;
  // Blocks until granted (used only for short internal critical sections,
  // such as an index update or the append of a record).
  void Lock(uint64_t offset, uint64_t len, bool exclusive = true);

  // Whether the file lies on a network or user-space file system, where
  // each station is a client with caches of its own. On such a file, a
  // granted lock drops the pages this client keeps of the file, so that
  // what is read under the lock is what the server holds; and what was
  // written reaches the server before any lock is given back. On a local
  // disk, every station sees one page cache and neither is done.
  bool remote() const { return remote_; }

 private:
  // Once a lock is granted on a remote file.
  void Refresh() const;

  int fd_ = -1;
  std::string path_;
  bool remote_ = false;    // see remote()
  bool unsynced_ = false;  // written since the last flush to the server
  std::function<void(const std::string&)> before_write_;
  std::shared_ptr<IoRing> ring_;
};

// Whether the file system of an open descriptor, or of a path, is a
// network or user-space one (see File::remote). A path that cannot be
// looked at counts as local.
bool RemoteFileSystem(int fd);
bool RemoteFileSystem(const std::string& path);
// The kind of file system a path lies on, in a word ("fuse", "nfs", "smb",
// "local"...), for messages and the share check's verdict.
std::string FileSystemKind(const std::string& path);

// True when both paths name one existing file (same device and inode),
// whatever the names or their case.
bool SameFile(const std::string& a, const std::string& b);

// The classic xBase lock offsets (see docs/architecture.md).
inline constexpr uint64_t kLockBase = 1000000000ULL;        // DBF header / NTX lock byte
inline constexpr uint64_t kFileLockLength = 1000000000ULL;  // whole-table lock range
// Byte that carries the open mode (shared read lock / exclusive write lock).
inline constexpr uint64_t kOpenModeByte = 0x7FFFFFFFULL;

}  // namespace veldor::store
