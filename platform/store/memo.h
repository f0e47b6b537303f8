#pragma once
// A dBASE III memo file (.dbt): memo texts in 512-byte blocks.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store/file.h"

namespace veldor::store {

inline constexpr int kMemoBlockSize = 512;
inline constexpr char kMemoEnd = 0x1A;  // a memo ends at its first 0x1A

// Path of the memo file of table `dbf_path`: the same name with the
// extension .dbt, found whatever the case of its letters; when none exists,
// the name it should be created under (.DBT beside an upper-case .DBF).
std::string MemoPathFor(const std::string& dbf_path);

// An open memo file. A memo that grows goes to fresh blocks at the
// next-free block and its old blocks are abandoned; one that still fits the
// blocks it had is written over them. Every reader of these files
// understands both, and the second keeps the file from growing at each
// small correction.
class MemoFile {
 public:
  MemoFile() = default;
  MemoFile(MemoFile&&) noexcept = default;
  MemoFile& operator=(MemoFile&&) noexcept = default;

  // Creates an empty memo file (header block only) and leaves it open.
  void Create(const std::string& path, const FileOptions& options = {});
  // Opens an existing memo file. Returns false when another holder's open
  // mode refuses ours. Throws StoreError naming the file when it is missing
  // or has no readable header.
  bool Open(const std::string& path, OpenMode mode, const FileOptions& options = {});
  void Close() { file_.Close(); }
  bool is_open() const { return file_.is_open(); }
  const std::string& path() const { return file_.path(); }

  // The next-free block number, read from the header now. Throws StoreError
  // naming the file when the file stops short of the blocks it announces.
  uint32_t ReadNextFree() const;
  // The block the next appended memo starts at: next-free, or the end of
  // the file when blocks lie past next-free (another writer's text not yet
  // counted, or a killed writer's never to be). Throws as ReadNextFree.
  uint32_t AppendBlock() const;
  // Moves next-free past blocks an interrupted append left beyond it, so
  // that they are abandoned rather than overwritten; false when there were
  // none. For the repair after a crash, owning the table.
  bool AbandonTail();

  // The text of the memo starting at `block`, up to its first 0x1A or the
  // end of the file. Block 0 means no memo and gives "". Throws StoreError
  // naming the file when the block lies at or past the next-free block or
  // past the end of the file, or when no end byte comes within 1 MB.
  std::string Read(uint32_t block) const;

  // Checks, as Read would one by one, that each memo starting at a block
  // of `blocks` (0s ignored, any order) can be read, reading the file once
  // in large pieces: throws Read's StoreError for the first it would
  // refuse. For a check of a whole table's memos.
  void CheckBlocks(std::vector<uint32_t> blocks) const;

  // Writes `text` at AppendBlock(), followed by 0x1A 0x1A, moves next-free
  // past it and returns the block used. A 0x1A byte inside the text would
  // end the memo early for every reader, so such bytes are dropped. An empty
  // text stores nothing and returns 0. In shared use the caller holds the
  // table's header lock, which serialises the next-free counter. Throws
  // StoreError, writing nothing, when ReadNextFree does.
  uint32_t Append(std::string_view text);

  // Stores `text` as the new value of the memo at `block` (0: none yet) and
  // returns the block that holds it now. The same text as stored writes
  // nothing and keeps the block; a text no longer than the old one is
  // written over it (the old text's remaining bytes zeroed); a longer text,
  // or an old block that cannot be read, is appended and the old blocks are
  // left as they are. A block at or past next-free is damage (StoreError,
  // nothing written). An empty text stores nothing and returns 0. In shared
  // use the caller holds the owning record's lock and the table's header
  // lock.
  uint32_t Replace(uint32_t block, std::string_view text);

 private:
  File file_;
};

}  // namespace veldor::store
