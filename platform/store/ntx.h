#pragma once
// An NTX index file: a B-tree of (key, record number) entries over one table,
// shared with other programs through the index lock and update counter.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/store/file.h"
#include "platform/store/ntx_page.h"

namespace veldor::store {

// The fields of an NTX header page that the engine uses.
struct NtxHeader {
  uint16_t signature = 0x0006;  // 0x0006 plain, 0x0007 with a FOR condition
  uint16_t counter = 0;         // update counter, bumped by every change
  uint32_t root = 0;            // offset of the root page
  uint32_t free_head = 0;       // first free page, 0 = none
  int key_size = 0;
  int decimals = 0;
  int max_items = 0;
  int half = 0;
  std::string key_expr;    // key expression text, as written by the user
  std::string for_expr;    // FOR condition text, empty when none
  std::string order_name;  // tag name, usually the file's base name
  bool unique = false;
  bool descending = false;
};

// What a new index is made of.
struct NtxOptions {
  std::string key_expr;  // stored so that any tool can compile it
  std::string for_expr;  // empty = every record
  int key_size = 0;      // 1..250
  int decimals = 0;
  bool unique = false;      // keep only the first record of each key
  bool descending = false;  // keys stored unchanged, order reversed
  std::string order_name;   // empty = the file's base name in upper case
};

// One index entry.
struct NtxEntry {
  std::string key;     // key_size bytes
  uint32_t recno = 0;  // record number, from 1
  bool operator==(const NtxEntry&) const = default;
};

// The key limit of the format and the tool that wrote the header.
inline constexpr int kNtxMaxDepth = 32;  // deeper than any real tree: a loop

// An open NTX index with one cursor.
//
// Order: entries are ordered by key (byte order, reversed when descending),
// then by ascending record number, so that a (key, record) pair is found by a
// search and never by a scan.
//
// Sharing: when opened shared, every operation (seek, skip, insert, delete,
// check) holds the index lock byte for its duration, re-reads the header
// first and drops the cached pages when the update counter changed; every
// update bumps the counter and writes the header before releasing. The
// cursor remembers its (key, record) and finds its place again when the tree
// changed under it. Opened exclusively, no lock is taken and pages stay
// cached. A damaged file throws StoreError naming it; no input loops or
// crashes.
class NtxIndex {
 public:
  NtxIndex();
  ~NtxIndex();
  NtxIndex(NtxIndex&&) noexcept = default;
  NtxIndex& operator=(NtxIndex&&) = delete;

  // Opens an existing index and validates its header. Returns false (closed)
  // when another holder's open mode refuses ours; throws StoreError when the
  // file is missing or its header is not a sane NTX header.
  bool Open(const std::string& path, OpenMode mode, const FileOptions& files = {});
  // Creates an empty index (header and an empty root) and opens it
  // exclusively. Throws StoreError when options are out of range.
  void Create(const std::string& path, const NtxOptions& options, const FileOptions& files = {});
  // Writes what is pending, then closes. Throws StoreError when the write
  // fails (the destructor swallows it).
  void Close();
  bool is_open() const { return file_.is_open(); }
  // Opened exclusively, updates stay in memory until Flush or Close (no
  // other program can look); shared, every update is written before its lock
  // is released and Flush does nothing.
  void Flush();

  // Keeps the index lock across several operations (a seek and the walk of
  // its range, a skip of many entries, a batch of updates): each operation
  // then sees one consistent tree, as one long operation would, and the lock
  // and counter check are paid once. Other programs wait meanwhile, so hold
  // it briefly. Nests; Release undoes one Hold. No-ops when exclusive.
  void Hold();
  void Release();

  const std::string& path() const { return file_.path(); }
  const NtxHeader& header() const { return h_; }
  int key_size() const { return h_.key_size; }
  bool unique() const { return h_.unique; }
  bool descending() const { return h_.descending; }

  // Blank-pads or truncates a value to key_size bytes.
  std::string FitKey(std::string_view key) const;

  // Cursor moves. Each returns true when the cursor stands on an entry,
  // false at the end (past the last or before the first entry).
  bool First();
  bool Last();
  bool Next();  // from the end: stays at the end
  bool Prev();  // from the end: stays at the end
  // Finds the first entry whose key begins with `value` (only the first
  // value.size() bytes are compared; a longer value is cut to key_size).
  // Returns true when found. Otherwise the cursor stands on the next greater
  // key when `soft`, or at the end.
  bool Seek(std::string_view value, bool soft);
  // Puts the cursor on entry (key, recno); when absent, on the entry that
  // would follow it. Returns true when the entry exists.
  bool SeekEntry(std::string_view key, uint32_t recno);
  // Leaves the cursor nowhere (at the end) without reading anything: for a
  // caller that puts it back from a record's key when it next walks.
  void Forget() { valid_ = false; }
  bool at_end() const { return !valid_; }
  // The entry under the cursor (requires !at_end()).
  const std::string& key() const { return cur_key_; }
  uint32_t recno() const { return cur_recno_; }

  // Adds (key, recno). Returns false and changes nothing when the entry is
  // already there, or when the index is unique and holds the key.
  bool Insert(std::string_view key, uint32_t recno);
  // Removes (key, recno); false when absent.
  bool Delete(std::string_view key, uint32_t recno);
  // Moves record recno from old_key to new_key under one lock. Returns
  // whether the index now holds (new_key, recno).
  bool Replace(std::string_view old_key, std::string_view new_key, uint32_t recno);

  // Verifies the whole structure: every page reachable once, slot tables
  // full permutations, counts within max (and at least half below the root),
  // all leaves at one depth, entries in order (keys distinct when unique).
  // Returns the entries in index order; throws StoreError on the first fault.
  std::vector<NtxEntry> Check();
  // The same checks, handing each entry in index order to `each` rather
  // than returning them all, and dropping each page once its subtree is
  // walked: memory stays that of one path down the tree, whatever the
  // index holds. Returns the number of entries.
  uint64_t CheckEach(const std::function<void(std::string_view key, uint32_t recno)>& each);

  // Pages read from the file since opening (for benchmarks and tests).
  uint64_t pages_read() const { return pages_read_; }

 private:
  struct Page;
  struct Level {
    uint32_t page;
    int i;  // top: entry under the cursor; below it: the child descended into
  };
  class Op;

  [[noreturn]] void Damaged(const std::string& what) const;
  void ReadHeader();
  void BeginOp(bool update);
  void EndOp(bool update);
  void AbortOp();
  NtxPageRef Load(uint32_t offset);
  void MarkDirty(uint32_t offset);
  void WritePending();
  void SaveUndo(uint32_t offset);
  uint32_t AllocPage();
  void FreePage(uint32_t offset);
  uint32_t LockOffset() const;

  int CompareEntry(std::string_view a, uint32_t ra, std::string_view b, uint32_t rb) const;
  int ComparePrefix(std::string_view key, std::string_view value) const;
  void LowerBoundEntry(std::string_view key, uint32_t recno);
  void LowerBoundPrefix(std::string_view value);
  void DescendLeftmost(uint32_t off);
  void DescendRightmost(uint32_t off);
  void NormalizeForward();
  void NormalizeBackward();
  bool Settle();
  void StepForward();
  void StepBackward();
  void Relocate(bool forward);
  bool InsertLocked(std::string_view key, uint32_t recno);
  bool DeleteLocked(std::string_view key, uint32_t recno);
  void Rebalance(std::vector<Level> path);
  void CheckPage(uint32_t off, int depth, int& leaf_depth, std::vector<uint32_t>& seen, std::vector<NtxEntry>& out);
  void CheckEachPage(uint32_t off, int depth, int& leaf_depth, std::vector<bool>& seen,
                     const std::function<void(std::string_view, uint32_t)>& each);

  File file_;
  OpenMode mode_ = OpenMode::kShared;
  NtxHeader h_;
  NtxGeometry g_;
  uint64_t file_size_ = 0;
  std::unordered_map<uint32_t, std::unique_ptr<Page>> cache_;
  std::vector<uint32_t> dirty_;
  uint64_t generation_ = 0;  // bumped whenever the tree may have changed
  bool locked_ = false;
  int holds_ = 0;           // nesting of Hold()
  bool stale_ = false;      // shared: a failed update left h_ unlike the file
  bool unflushed_ = false;  // exclusive: updates not yet written
  // Exclusive mode keeps earlier updates unwritten, so a failed update is
  // undone in memory: pages as they were before it (nullptr = new page) and
  // the header fields it may have changed.
  std::vector<std::pair<uint32_t, std::unique_ptr<Page>>> undo_;
  NtxHeader undo_header_;
  uint64_t undo_file_size_ = 0;
  uint64_t pages_read_ = 0;
  std::vector<uint32_t> spare_;          // pages this handle unlinked: reusable
  std::vector<uint32_t> spare_pending_;  // unlinked by the running update

  // Cursor.
  std::vector<Level> stack_;
  uint64_t stack_generation_ = 0;
  bool valid_ = false;
  std::string cur_key_;
  uint32_t cur_recno_ = 0;
};

// Keeps an index's lock for the life of the object (see NtxIndex::Hold).
class NtxHold {
 public:
  explicit NtxHold(NtxIndex& ix) : ix_(ix) { ix_.Hold(); }
  ~NtxHold() { ix_.Release(); }
  NtxHold(const NtxHold&) = delete;
  NtxHold& operator=(const NtxHold&) = delete;

 private:
  NtxIndex& ix_;
};

// Writes the header page of an index described by options and geometry.
// Internal to the engine (index and builder).
void EncodeNtxHeader(const NtxHeader& h, uint8_t* page);
// Header of a new index: validates options (throws StoreError naming path)
// and computes max and half.
NtxHeader NewNtxHeader(const std::string& path, const NtxOptions& options);

}  // namespace veldor::store
