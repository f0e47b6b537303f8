#pragma once
// One open table in a numbered work area: record pointer, record buffer,
// filter, relations, locks.

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/value.h"
#include "platform/store/dbf.h"
#include "platform/store/expr.h"
#include "platform/store/memo.h"
#include "platform/store/order.h"

namespace veldor::store {

class Workspace;

// An open table with its record pointer and record buffer.
//
// The record buffer: FieldPut changes the buffer only. The change is written
// back to the file when the pointer moves, on Commit, Unlock and Close
// (WriteBack). In shared mode a change needs the record's lock (or the file
// lock): FieldPut throws StoreError without it, and RLock re-reads the record
// so the change starts from what is on disk.
//
// Shared mode trusts nothing read from disk across operations: the record
// count is read again before deciding end of file, append or goto, and
// records are read again on every move. Bulk operations (Locate, Eval,
// CopyTo) read records in large chunks within the one operation.
//
// Hooks for index orders (all private, non-virtual):
//   - FirstRecord / LastRecord / NextRecord / PrevRecord: the record order
//     every navigation goes through (natural order today);
//   - WriteBack calls OnRecordChanged(old_bytes, new_bytes) after a changed
//     record was written, AppendBlank calls OnRecordAppended() after the new
//     blank record was written (keys to insert, delete or move);
//   - PositionAsChild(key): how a relation moves this area when its parent
//     moves (record number today, a seek once the area has a controlling
//     order).
class WorkArea {
 public:
  // Used by Workspace::Use; the table and memo files are already open.
  WorkArea(Workspace& ws, int number, std::string alias, DbfFile dbf, std::optional<MemoFile> memo, bool exclusive);
  ~WorkArea();  // writes back and releases locks, never throws
  WorkArea(const WorkArea&) = delete;
  WorkArea& operator=(const WorkArea&) = delete;

  int number() const { return number_; }
  const std::string& alias() const { return alias_; }  // upper case
  const std::string& path() const { return dbf_.path(); }
  bool exclusive() const { return exclusive_; }
  const DbfFile& table() const { return dbf_; }
  // Path of the memo file; "" when the table has none.
  std::string memo_path() const { return memo_ ? memo_->path() : std::string(); }

  // --- structure -----------------------------------------------------------
  int FieldCount() const { return int(dbf_.fields().size()); }
  const std::vector<FieldDef>& Fields() const { return dbf_.fields(); }
  // Name of field pos (0-based); "" when out of range.
  std::string FieldName(int pos) const;
  // Position (0-based) of a field by name, any case; -1 when none.
  int FieldPos(std::string_view name) const;

  // --- navigation ----------------------------------------------------------
  // Every move writes back a changed buffer first, skips records hidden by
  // the DELETED setting and the filter, and repositions child areas.
  void GoTop();
  void GoBottom();
  // Moves n visible records (negative: backwards). Past the last: end of
  // file; before the first: stays on the first with Bof() true.
  void Skip(int64_t n = 1);
  // Goes to record r whatever the filter; outside 1..LastRec() it goes to the
  // phantom record (end of file).
  void Goto(int64_t r);
  int64_t RecNo() const { return recno_; }  // LastRec()+1 at end of file
  // The record count (deleted records included); read again in shared mode.
  int64_t LastRec();
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  bool Found() const { return found_; }
  // The deletion mark of the current record (false on the phantom record).
  bool Deleted() const { return rec_[0] == kDeletedFlag; }

  // --- filter and relations ------------------------------------------------
  // Compiles text against this area; throws ExprError. Does not move.
  void SetFilter(std::string_view text);
  void ClearFilter() { filter_ = Expr(); }
  const std::string& FilterText() const;  // "" when none
  // Moving this area will reposition `child_area` on the value of key_text
  // (compiled against this area). Throws ExprError. Positions it at once.
  void SetRelation(int child_area, std::string_view key_text);
  void ClearRelations() { relations_.clear(); }

  // --- index orders (order.cpp) --------------------------------------------
  // Attaches the index file at path as the next order (its position is its
  // order number), opened in the table's mode; its key and FOR condition are
  // compiled from the texts stored in the file. The first index attached
  // becomes the controlling order. Does not move. Throws StoreError for a
  // missing, damaged or exclusively held file, or a key that does not fit
  // the table.
  void SetIndex(const std::string& path);
  void ClearIndexes();  // natural order afterwards
  // Makes order n controlling; 0 or a number with no index = natural order.
  // Does not move; the next skip goes on from the current record.
  void SetOrder(int n);
  int IndexOrd() const { return order_; }
  int OrderCount() const { return int(orders_.size()); }
  // Key expression text of order n (0 = the controlling one); "" when none.
  std::string IndexKey(int n = 0) const;
  // Key width in bytes of order n (0 = the controlling one); 0 when none.
  int IndexKeySize(int n = 0) const;
  // File of order n (0 = the controlling one) and its descending flag;
  // "" and false when none.
  std::string IndexPath(int n = 0) const;
  bool IndexDescending(int n = 0) const;
  // Builds an index of every record (deleted ones too) meeting for_text, on
  // key_text, unique when asked or when the workspace's UNIQUE is on; then it
  // is the only order, controlling, and the pointer goes to the top. Key
  // width and decimals come from the key of a blank record. Throws ExprError
  // or StoreError.
  void CreateIndex(const std::string& path, std::string_view key_text, bool unique = false, bool descending = false,
                   std::string_view for_text = {});
  // Rebuilds every open index from the table (pack calls it); same order
  // stays controlling; goes to the top.
  void Reindex();
  // Seeks v in the controlling order: the first visible record whose key
  // begins with v (a character value shorter than the key compares only its
  // length). Sets Found(). Not found: end of file, or with soft the next
  // greater key. The one-argument form follows the SOFTSEEK setting.
  // Throws StoreError without a controlling order.
  bool Seek(const Value& v);
  bool Seek(const Value& v, bool soft);
  // Calls action on each visible record meeting for_text whose key in the
  // controlling order begins with v (compared as Seek compares), in key
  // order, as a seek and a walk while the key matches would; returns how
  // many records the action saw. The range is read from the index under one
  // lock, then its records in record-number order, batch by batch, each
  // record's key checked again against what is read. The action reads the
  // record; it must not move the pointer. Leaves the pointer at end of file.
  // Throws StoreError without a controlling order, ExprError for for_text.
  int64_t EvalKeyRange(const Value& v, const std::function<void()>& action, std::string_view for_text = {});
  // The open orders, for tools that check them.
  Order& OrderAt(int n) { return *orders_[size_t(n - 1)]; }
  // Checks order n against the table: its whole structure, then that it
  // holds exactly the key of every record (deleted ones too, whatever the
  // DELETED setting and the filter) meeting its condition. A unique index
  // is only checked for wrong entries. Returns "" when exact, else what is
  // wrong. Leaves the pointer at end of file.
  std::string VerifyOrder(int n);

  // --- search and bulk operations -----------------------------------------
  // Goes to the first visible record from the top meeting `for_text`, or to
  // end of file; sets Found(). Remembers the condition for Continue.
  bool Locate(std::string_view for_text);
  // The next record after the current one meeting the Locate condition.
  bool Continue();
  // Calls action on each visible record meeting `for_text` (empty = all)
  // while `while_text` holds (empty = always), for at most `next` records
  // (0 = no limit). With neither a while condition nor a limit (and !rest)
  // it starts from the top, otherwise from the current record. Returns how
  // many records the action saw. The action may change fields.
  int64_t Eval(const std::function<void()>& action, std::string_view for_text = {}, std::string_view while_text = {},
               int64_t next = 0, bool rest = false);
  // Calls action on each visible record of the table meeting for_text
  // (empty = all), in record order whatever order controls; returns how many
  // records the action saw. A large table is read and tested in two halves
  // on two threads, ahead of the action: the action must not change what
  // the filter or the condition read (variables, settings), and registered
  // functions they call may run on another thread (see ExprFunction). A
  // filter or condition reading another area's fields or a memo field is
  // tested on this thread alone. The action may change fields of its
  // record; it must not move the pointer. Leaves the pointer at end of file.
  int64_t Scan(const std::function<void()>& action, std::string_view for_text = {});
  // How many visible records meet for_text; leaves the pointer at end of file.
  // Without a controlling order the records are tested as Scan tests them.
  int64_t Count(std::string_view for_text = {});

  // --- fields --------------------------------------------------------------
  // The value of field pos of the buffer. Character fields keep their full
  // width; memo fields give their text. Throws StoreError for a bad position
  // or a damaged memo file.
  Value FieldGet(int pos);
  Value FieldGet(std::string_view name);
  // Changes the buffer. Nil stores a blank field. Throws StoreError naming
  // the table for an unknown field, a value that does not suit the field, or
  // (shared mode) a record that is not locked. Ignored at end of file.
  void FieldPut(int pos, const Value& v);
  void FieldPut(std::string_view name, const Value& v);

  // --- updates -------------------------------------------------------------
  // Appends a blank record and goes to it. Shared: under the header lock,
  // and the new record stays locked for the appender (other record locks of
  // the area are released). Returns false (and sets the workspace's NetErr)
  // when the header lock cannot be had.
  bool AppendBlank();
  void Delete();  // marks the current record; same lock rule as FieldPut
  void Recall();
  // Removes the records marked deleted. Exclusive use only (StoreError
  // otherwise). Memo blocks are left as they are. Goes to the top.
  void Pack();
  // Writes the buffer back and flushes the file to disk.
  void Commit();

  // Between BeginBatch and FlushBatch (see WriteBatch), a changed record
  // whose index keys stay as they were is not written when the pointer
  // leaves it: it is announced to the save's journal without waiting for
  // the disk, and kept, with its record lock, until it is written with the
  // others after one wait for all their announcements. Until then this
  // area reads its own kept records; an append, a change of keys or memo,
  // a bulk read, a file unlock, Commit and closing write the kept records
  // first. FlushBatch writes them and ends the batch.
  void BeginBatch() { ++batch_depth_; }
  void FlushBatch();
  // Ends a batch without writing what it kept (a save failing): the kept
  // record locks are released. Never throws.
  void DropBatch() noexcept;

  // --- locks (no-ops in exclusive mode, where all is ours) -----------------
  // Locks the current record, releasing any other record lock of this area.
  // False at once when another holder has it. Re-reads the record.
  bool RLock();
  // Locks the whole table. False at once when anyone holds a record or file
  // lock on it.
  bool FLock();
  // Writes back, then releases every lock of this area.
  void Unlock();
  bool IsLocked() const;  // the current record is locked by this area
  // While held, a changed record buffer never reaches the file: writing it
  // back (a move, Commit, Unlock, RLock) throws StoreError instead, and
  // closing the area drops the change. For a buffer kept in a form that
  // must not be stored; the holder releases it once the form is undone.
  void Hold(bool held) { held_ = held; }
  bool held() const { return held_; }

  // --- transfer ------------------------------------------------------------
  // Writes the visible records meeting for_text into a new table at `path`
  // of the same structure (memos copied); returns how many. The new table
  // is created, overwriting any file of that name, unless that file is this
  // table or its memo file (StoreError, nothing written).
  int64_t CopyTo(const std::string& path, std::string_view for_text = {});
  // Appends every record of the table at `path` (deleted ones only when the
  // DELETED setting is off), fields matched by name. Returns how many; a
  // failed append stops it with NetErr set.
  int64_t AppendFrom(const std::string& path);

  // Reads every file a change of this area would write (the table's count,
  // the memo file's next-free block, the whole structure of each open index)
  // and throws StoreError naming the first that is damaged, so that a tool
  // can refuse a change before writing any byte of it.
  void CheckWritable();
  // Abandons memo blocks an interrupted write left past the memo file's
  // next-free block (exclusive use); true when there were some.
  bool AbandonMemoTail();

  // Writes the buffer back and releases locks (Close of the workspace).
  void Flush() noexcept;

 private:
  friend class Workspace;

  // Record order primitives: 0 = none. Natural order for now.
  int64_t FirstRecord();
  int64_t LastRecord();
  int64_t NextRecord(int64_t r);
  int64_t PrevRecord(int64_t r);
  // Hooks of the write-back and append paths.
  void OnRecordChanged(const std::string& old_bytes, const std::string& new_bytes);
  void OnRecordAppended();
  // How a relation moves this area as a child.
  void PositionAsChild(const Value& key);
  // Index orders (order.cpp).
  Order* Controlling();
  std::string KeyOf(const Order& o, const char* rec, bool* member);
  void OrdersRecordChanged(const std::string& old_bytes, const std::string& new_bytes);
  void OrdersRecordAppended();
  void OrdersIndexAppended();
  void FlushOrders();
  int64_t OrderRecord(Order& o);
  int64_t OrderFirst();
  int64_t OrderLast();
  int64_t OrderStep(int64_t r, bool forward);
  void BuildOrder(const std::string& path, const NtxOptions& opt, const Expr& key, const Expr& cond);

  // Reads record r into the current view (0 or past count = phantom).
  void Load(int64_t r);
  void LoadPhantom();
  bool Visible();  // DELETED setting and filter on the current record
  void PositionChildren();
  void WriteBack();
  void RequireChangeable();  // lock rule for changes
  void MakeBufferOwn();      // copies a chunk view into buf_ before a change
  int64_t Count0();          // the record count, cached during bulk operations
  void SkipForward(int64_t n);
  void SkipBackward(int64_t n);
  void SeekVisibleFrom(int64_t r, bool forward);  // first visible record from r
  Expr CompileHere(std::string_view text);
  // Throws StoreError when `out` is this table or its memo file.
  void RefuseInputAsOutput(const std::string& out) const;
  std::string MemoText(int pos);

  // A bulk operation: chunked reads while it lives.
  class Bulk;
  // True when the filter and cond read only this area's own, non-memo
  // fields, and the table is large enough to be worth a second thread.
  bool ScansInParallel(const Expr& cond);
  int64_t ParallelScan(const std::function<void()>& action, const Expr& cond);

  Workspace& ws_;
  int number_;
  std::string alias_;
  DbfFile dbf_;
  std::optional<MemoFile> memo_;
  bool exclusive_;

  int64_t recno_ = 0;  // current record, count+1 at end of file
  int64_t count_ = 0;  // last record count read
  bool eof_ = true, bof_ = true, found_ = false;
  std::string buf_;                                         // the record buffer
  std::string blank_;                                       // a blank live record
  const char* rec_ = nullptr;                               // current record bytes: buf_ or a chunk view
  bool dirty_ = false;                                      // buf_ differs from the file
  std::string orig_;                                        // the record as loaded, when dirty_
  std::vector<std::pair<int, std::string>> pending_memos_;  // field, new text
  bool stamped_ = false;                                    // header date written since opening

  int64_t locked_rec_ = 0;  // the record this area holds locked, 0 none
  bool file_locked_ = false;
  bool held_ = false;  // a changed buffer may not be written (Hold)

  Expr filter_;
  Expr locate_;  // condition of the last Locate
  struct Relation {
    int child;
    Expr key;
  };
  std::vector<Relation> relations_;

  // Chunk of consecutive records read during a bulk operation.
  int bulk_depth_ = 0;
  std::string chunk_;
  int64_t chunk_first_ = 0, chunk_count_ = 0;
  int64_t chunk_want_ = 0;    // records the next chunk read asks for
  bool positioning_ = false;  // moving child areas (guards relation cycles)

  std::vector<std::unique_ptr<Order>> orders_;  // open indexes, order n at n-1
  int order_ = 0;                               // controlling order, 0 = natural
  bool append_unindexed_ = false;               // the appended current record awaits its keys

  // The batch (BeginBatch): records changed and not written yet, with the
  // bytes they held before; their record locks are kept until written.
  struct Kept {
    std::string before, after;
  };
  int batch_depth_ = 0;
  std::map<int64_t, Kept> batched_;
  bool KeysUnchanged(const std::string& old_bytes, const std::string& new_bytes);
  void WriteKept();               // writes the batch's kept records
  void ReleaseRecord(int64_t r);  // a record lock, unless the batch keeps it
  void Overlay();                 // the kept bytes of the current record, if any
};

// A batch of record writes of one area (WorkArea::BeginBatch) for the scope
// of a save that locks its records: Flush() writes them; leaving the scope
// by an exception drops them (the save is undone), and leaving it normally
// without Flush() writes them.
class WriteBatch {
 public:
  explicit WriteBatch(WorkArea& a) : a_(a), unwinding_(std::uncaught_exceptions()) { a_.BeginBatch(); }
  ~WriteBatch() noexcept(false) {
    if (done_) return;
    if (std::uncaught_exceptions() > unwinding_)
      a_.DropBatch();
    else
      a_.FlushBatch();
  }
  WriteBatch(const WriteBatch&) = delete;
  WriteBatch& operator=(const WriteBatch&) = delete;
  void Flush() {
    done_ = true;
    a_.FlushBatch();
  }

 private:
  WorkArea& a_;
  int unwinding_;
  bool done_ = false;
};

}  // namespace veldor::store
