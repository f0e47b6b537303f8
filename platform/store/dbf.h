#pragma once
// A dBASE III table file (.dbf): its header, field descriptors and records.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/value.h"
#include "platform/store/file.h"

namespace veldor::store {

// The description of one field, as given to CreateTable and as read back.
struct FieldDef {
  std::string name;  // upper case, at most kMaxFieldName characters
  char type = 'C';   // 'C', 'N', 'D', 'L' or 'M'
  int len = 0;       // width in bytes inside the record
  int dec = 0;       // decimals, numeric fields only
  bool operator==(const FieldDef&) const = default;
};

inline constexpr int kMaxFieldName = 10;        // an 11-byte name slot ending in NUL
inline constexpr int kMaxFields = 128;          // the dBASE III limit
inline constexpr uint8_t kVersionPlain = 0x03;  // table without memo file
inline constexpr uint8_t kVersionMemo = 0x83;   // table with a .dbt memo file
inline constexpr char kLiveFlag = ' ';
inline constexpr char kDeletedFlag = '*';
inline constexpr char kEofByte = 0x1A;

// Checks that a list of fields can make a dBASE III table (names, types,
// widths, decimals, count). Throws StoreError naming `file` otherwise.
void ValidateFields(const std::string& file, const std::vector<FieldDef>& fields);

// Decodes field `f` from its stored bytes (exactly f.len bytes). Character
// fields keep their full padded width; memo fields decode to their block
// number as a numeric value (the memo text is the work area's business).
Value DecodeField(const FieldDef& f, const char* bytes);

// Encodes `v` into the f.len bytes at `out`. A nil value stores a blank
// field. Throws StoreError naming `file` when the value's type does not suit
// the field or a number does not fit its width (never stores asterisks).
// Character text longer than the field is cut to its width.
void EncodeField(const std::string& file, const FieldDef& f, const Value& v, char* out);

// Reads a numeric text the way a dBASE reader does: leading blanks skipped, an
// optional sign, digits, an optional decimal part; anything after is ignored,
// and text with no digits (blank, asterisks) gives 0.
double ParseNumber(std::string_view text);

// Memo block number stored in an M field: 0 for blank, "0" or unreadable text.
uint32_t MemoBlockOf(const char* bytes, int len);

// Cuts the table file at `path`, a copy the caller owns, after the records
// its header counts and ends it with the end-of-file byte: records a writer
// appended while the copy was read, and not yet counted, are no part of it.
// A file shorter than its count is left as it is.
void CutToCount(const std::string& path, const FileOptions& options = {});

// An open table file. Every read of the record count goes to the disk, so
// that appends by other processes are seen; callers decide when to cache.
class DbfFile {
 public:
  DbfFile() = default;
  DbfFile(DbfFile&&) noexcept = default;
  DbfFile& operator=(DbfFile&&) noexcept = default;

  // Creates a new empty table (overwriting any file at path) and leaves it
  // open exclusively. Does not create the memo file. Throws StoreError.
  void Create(const std::string& path, const std::vector<FieldDef>& fields, Date today,
              const FileOptions& options = {});

  // Opens an existing table and checks its header. Returns false (and stays
  // closed) when another holder's open mode refuses `mode`. Throws
  // StoreError naming the file when it is missing or damaged; nothing is
  // ever written to a damaged file.
  bool Open(const std::string& path, OpenMode mode, const FileOptions& options = {});
  void Close() { file_.Close(); }
  bool is_open() const { return file_.is_open(); }

  const std::string& path() const { return file_.path(); }
  uint8_t version() const { return version_; }
  bool has_memo() const { return has_memo_; }
  int header_length() const { return header_len_; }
  int record_length() const { return record_len_; }
  const std::vector<FieldDef>& fields() const { return fields_; }
  // Offset of field i inside a record (the deletion flag is byte 0).
  int offset(int i) const { return offsets_[i]; }
  // Header date of last update as stored: year byte + 1900, month, day.
  int year() const { return year_; }
  int month() const { return month_; }
  int day() const { return day_; }

  // The record count read from the header now. Throws StoreError when the
  // file is too short for it (a truncated table) or holds more than one
  // record past it.
  int64_t ReadCount();
  // The same, one read only while the count is still `known` (a count this
  // station read or wrote, the file checked then): records leave a table
  // only through an exclusive pack, so the file still holds them.
  int64_t ReadCount(int64_t known);

  // Reads record r (1-based, r <= a count read before) into out (resized to
  // record_length()). Throws StoreError when the bytes are not there.
  void ReadRecord(int64_t r, std::string& out) const;
  // Reads n consecutive records from r into out (n * record_length() bytes);
  // returns how many whole records were there.
  int64_t ReadRecords(int64_t r, int64_t n, char* out) const;
  // Reads the records numbered in recnos, ascending, each 1 <= r <= a count
  // read before, into out: the i-th at out + i * record_length(). A few
  // system calls for the lot, each record as fresh as ReadRecord's. Throws
  // StoreError when one is not there whole.
  void ReadRecordsAt(std::span<const uint32_t> recnos, char* out) const;
  // Overwrites record r with record_length() bytes.
  void WriteRecord(int64_t r, const char* rec);
  // Writes `rec` as record count+1, the end-of-file byte, then the new count
  // and date into the header. The caller holds the header or whole-table
  // lock (or owns the file) and passes the count it has just read.
  void AppendRecord(int64_t count, const char* rec, Date today);
  // Writes n records starting at record count+1 in one go, then the
  // end-of-file byte, count and date. Same locking rule as AppendRecord.
  void AppendRecords(int64_t count, const char* recs, int64_t n, Date today);
  // Sets the header count (and date), writes the end-of-file byte after the
  // last record and cuts the file there. Used by pack.
  void SetCount(int64_t count, Date today);
  // Stamps today's date into the header.
  void WriteDate(Date today);

  // Byte-range locks of the classic scheme (non-blocking unless noted).
  bool TryLockHeader() { return header_locked_ = file_.TryLock(kLockBase, 1); }
  void LockHeader() {  // blocks: brief sections only
    file_.Lock(kLockBase, 1);
    header_locked_ = true;
  }
  void UnlockHeader() {
    file_.Unlock(kLockBase, 1);
    header_locked_ = false;
  }
  bool TryLockRecord(int64_t r) { return file_.TryLock(kLockBase + uint64_t(r), 1); }
  void UnlockRecord(int64_t r) { file_.Unlock(kLockBase + uint64_t(r), 1); }
  bool TryLockFile() { return file_locked_ = file_.TryLock(kLockBase, kFileLockLength); }
  void UnlockFile() {
    file_.Unlock(kLockBase, kFileLockLength);
    file_locked_ = false;
  }
  // The records among 1..count that another holder has locked now, one by
  // one or with the whole table, found without taking any lock: the
  // records a station is changing or filling.
  std::vector<int64_t> LockedRecords(int64_t count) const;
  // Whether nobody else can append now: the file is ours alone (created or
  // opened exclusively) or this holder has its header or whole-table lock.
  bool AppendsSerialised() const { return owned_ || header_locked_ || file_locked_; }

  void Sync() { file_.Sync(); }

 private:
  void ParseHeader(const std::string& head, uint64_t size);
  void CheckCount(uint64_t count, uint64_t size) const;
  [[noreturn]] void Damaged(const std::string& what) const;

  File file_;
  uint8_t version_ = 0;  // byte 0
  int year_ = 0, month_ = 0, day_ = 0;
  int header_len_ = 0;     // where record 1 starts
  int record_len_ = 0;     // 1 + sum of field widths
  bool has_memo_ = false;  // at least one M field
  bool owned_ = false;     // created here or opened exclusively
  bool header_locked_ = false, file_locked_ = false;
  std::vector<FieldDef> fields_;
  std::vector<int> offsets_;  // offset of each field inside a record
};

}  // namespace veldor::store
