#pragma once
// The rollback journal of a station: what a save is about to write, kept on
// disk until the save is whole, so that the next start can undo a save a
// kill cut in the middle.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/store/error.h"
#include "platform/store/file.h"

namespace veldor::store {

class WorkArea;
class Workspace;

// One index file a save touched, with what it takes to build it again.
struct JournalIndex {
  std::string table;     // path of its table
  std::string path;      // path of the index file
  std::string key_expr;  // as stored in its header when the save touched it
  std::string for_expr;
  bool unique = false;
  bool descending = false;
};

// Where the undo of a journal may write: the data folder, and the names of
// the files its catalogue puts there. An entry naming any other file is
// refused; memo files are the tables' own (CLIENT.DBT beside CLIENT.DBF).
struct JournalScope {
  std::filesystem::path folder;
  std::vector<std::string> tables;   // "CLIENT.DBF", without folder
  std::vector<std::string> indexes;  // "CLIENT1.NTX", without folder
};

// A journal whose undo was refused before it wrote anything: an entry does
// not fit the folder as it is now (another file, a table delivered again
// with another layout, a record or memo block outside its file). The
// journal is kept aside (aside()); file() is the table concerned.
class JournalRefused : public StoreError {
 public:
  JournalRefused(const std::string& table, const std::string& why, std::string aside);
  const std::string& why() const { return why_; }
  const std::string& aside() const { return aside_; }

 private:
  std::string why_;
  std::string aside_;
};

// One entry of a journal file: its kind and its parts (journal.cpp).
struct JournalEntry {
  char kind;
  std::vector<std::string> parts;
};
// The entries a recovery would read from the journal at path, the start
// entry first; none for a cleared or unreadable journal.
std::vector<JournalEntry> ReadJournal(const std::string& path);
// The bytes of a journal holding `entries`, each with its sum, the salt
// taken from the first (the start entry): what tests and fuzz targets write
// to make a journal a recovery reads.
std::string JournalBytes(const std::vector<JournalEntry>& entries);

// What a recovery did.
struct JournalRecovery {
  bool found = false;    // an unfinished save was there
  int64_t restored = 0;  // records given back their earlier bytes
  int64_t kept = 0;      // records another writer changed since: left as they are
  // Table path and number of each record counted in `kept`: what the
  // application may have to settle (a total another writer moved on).
  std::vector<std::pair<std::string, int64_t>> kept_records;
  int64_t appends_deleted = 0;       // records the save appended, marked deleted
  int64_t appends_cut = 0;           // appended bytes past the table's count, cut off
  int64_t memo_restored = 0;         // memo blocks given back their earlier bytes
  std::vector<std::string> rebuilt;  // index files found inexact and built again
  std::vector<std::string> tables;   // tables whose records the save wrote, in the order it first did
};

// The journal file of one station and the save it records. A Workspace owns
// one when it is given a journal path; its work areas report every write of
// a save to it (WorkArea::WriteBack and AppendBlank) before making it.
//
// Each entry reaches the disk (fdatasync) before the write it announces, so
// after a kill the journal holds at least every write that may have reached
// a file. Entries carry a checksum: a torn last entry announces a write
// that never happened and is ignored.
class Journal {
 public:
  // path: the journal file, in the station's own state folder.
  Journal(std::string path, FileOptions files);
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  const std::string& path() const { return path_; }
  bool active() const { return in_save_; }  // a save is in progress

  // Starts a save: creates the journal file (the first time) and writes its
  // start entry, made durable with the save's first announcement. Throws StoreError when it cannot be written, or
  // when an abandoned save awaits its undo (the save must not start then).
  void Begin();
  // Ends a save whole: the files the save wrote (tables, memo and index
  // files) are flushed to disk, then the journal's start entry is cleared.
  // Throws StoreError on failure (the journal stays, and the next start
  // undoes the save).
  void Commit();
  // Ends a save that failed in this process: the journal is closed and
  // left, so that the next start undoes what it wrote (no other save of
  // this journal begins until then); cleared when the save wrote nothing.
  void Abandon() noexcept;

  // --- what a work area reports, each before the write it announces --------
  // The table of area a, its memo file and its open indexes; once per table
  // and save.
  void NoteArea(WorkArea& a);
  // Record r of `table` is about to hold `after`; it held `before`. With
  // `durable` false the entry is only written: the caller calls Sync()
  // before making the write (a batch announces several writes, then waits
  // once).
  void RecordChange(const std::string& table, int64_t r, std::string_view before, std::string_view after,
                    bool durable = true);
  // Record r of `table` is about to be appended holding `rec`.
  void RecordAppend(const std::string& table, int64_t r, std::string_view rec);
  // The memo at `block` of file `memo` may be written over in place with
  // `text`: its bytes now, and what the write would put there, are kept.
  void MemoInPlace(const std::string& memo, uint32_t block, std::string_view text);
  // True when table (a path) was noted in this save.
  bool Touched(const std::string& table) const { return tables_.contains(table); }
  // Makes every entry written so far durable.
  void Sync();

  // Undoes the unfinished save recorded at `path`, if any, then checks the
  // indexes it touched and builds again those that are not exact, then
  // removes the journal. A record goes back to its earlier bytes field by
  // field, and only the fields that still hold what this station wrote: a
  // change another station made since stays. Throws StoreError naming a
  // file it cannot repair (the journal stays for the next try).
  // `before_removal`, when given, sees what the undo did once the files are
  // repaired and before the journal goes: what the caller must still do
  // after the undo it makes durable there, since a kill after the removal
  // would lose it. When it throws, the journal stays, and the next try
  // undoes again (fields already given back are left as they are, so it
  // finds the same records kept).
  // Before its first write every entry is checked against `scope` and the
  // files as they are now; one that does not fit throws JournalRefused,
  // with nothing written and the journal set aside.
  static JournalRecovery Recover(const std::string& path, const JournalScope& scope, const FileOptions& files = {},
                                 const std::function<void(const JournalRecovery&)>& before_removal = {});

 private:
  void Put(char kind, const std::vector<std::string_view>& parts);
  void Clear();  // zeroes the start entry, durably
  // True for a file in the journal's own folder: a private work file.
  bool Private(const std::string& file) const;

  std::string path_;
  FileOptions files_;
  File file_;
  uint64_t end_ = 0;                 // where the next entry goes
  uint64_t allocated_ = 0;           // the file's size as far as known
  std::set<std::string> tables_;     // tables noted in this save
  std::vector<std::string> synced_;  // files Commit flushes (memo and index files)
  std::filesystem::path folder_;     // the journal's folder
  bool announced_ = false;           // a write of the save was announced
  bool in_save_ = false;             // between Begin and Commit or Abandon
  bool pending_ = false;             // an abandoned save's journal awaits the next start
  uint64_t salt_ = 0;                // of the save in progress
  uint64_t next_salt_ = uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
};

// A save that is all or nothing: while it lives, every write of the
// workspace's areas is announced to the journal first. Commit() ends it
// whole; leaving the scope without Commit() (an exception) leaves the
// journal for the next start to undo. A save begun inside another joins
// it. Without a journal path on the workspace it records nothing.
class AtomicSave {
 public:
  explicit AtomicSave(Workspace& ws);
  ~AtomicSave();
  AtomicSave(const AtomicSave&) = delete;
  AtomicSave& operator=(const AtomicSave&) = delete;

  // Flushes the files the save wrote and clears the journal. The caller
  // has written back (Unlock, Commit) every change of the save: a buffer
  // still changed is written later, outside the save; no buffer is written
  // here, since one may hold what must not reach a file (a customer in
  // clear). Throws StoreError on failure.
  void Commit();

 private:
  Workspace& ws_;
  Journal* journal_ = nullptr;  // null when joined or not journaled
  bool done_ = false;
};

}  // namespace veldor::store
