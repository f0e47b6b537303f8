#include "platform/store/workarea.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <atomic>
#include <memory>
#include <semaphore>
#include <thread>

#include "platform/common/scope_exit.h"
#include "platform/store/error.h"
#include "platform/store/workspace.h"

namespace veldor::store {
namespace {

// Bulk reads grow from a few records to about a megabyte, so that a single
// Skip stays cheap and a full scan runs at disk-cache speed.
constexpr int64_t kFirstChunkRecords = 8;
constexpr int64_t kChunkBytes = 1 << 20;
// The header lock is held only for the few writes of an append; waiting this
// long for it separates a busy header from a table someone has file-locked.
constexpr auto kHeaderLockPatience = std::chrono::milliseconds(500);
constexpr auto kHeaderLockPause = std::chrono::milliseconds(1);
// Entries of a key range handled at once: their matching records are kept
// in memory between the read in record order and the calls in key order.
constexpr size_t kRangeBatch = 4096;

// Holds a table's header lock, taken by the caller, until the end of the
// scope; nothing when given no table.
class HeaderLockHeld {
 public:
  explicit HeaderLockHeld(DbfFile* t) : t_(t) {}
  ~HeaderLockHeld() {
    if (t_) t_->UnlockHeader();
  }
  HeaderLockHeld(const HeaderLockHeld&) = delete;
  HeaderLockHeld& operator=(const HeaderLockHeld&) = delete;

 private:
  DbfFile* t_;
};

// A scan on two threads reads blocks of about this size: large enough that
// handing one to the other thread costs little beside it, small enough
// that the three blocks in memory stay in the processor's cache.
constexpr int64_t kScanBlockBytes = 1 << 20;
// Each thread reads its block in pieces of about this size, small enough to
// be tested while they are still in the processor's cache.
constexpr int64_t kScanReadBytes = 256 << 10;
// Below this many records a second thread costs more than it saves.
constexpr int64_t kParallelScanRecords = 20000;

// The environment a record is tested in on either thread of a scan: the
// fields, record number and deletion mark of the scanned area come from the
// record under test, the rest (variables, functions, settings, the date)
// from the workspace, which nobody changes while the scan runs.
class RecordEnv final : public ExprEnv {
 public:
  RecordEnv(ExprEnv& base, const DbfFile& table, int area) : base_(base), table_(table), area_(area) {}
  void Point(const char* rec, int64_t recno) {
    rec_ = rec;
    recno_ = recno;
  }

  std::optional<FieldRef> FindField(int home_area, std::string_view alias, std::string_view name) override {
    return base_.FindField(home_area, alias, name);
  }
  const ExprFunction* FindFunction(std::string_view name) override { return base_.FindFunction(name); }
  // The scan takes only expressions of the area's own fields.
  Value GetField(FieldRef ref) override {
    return ref.area == area_ ? DecodeField(table_.fields()[size_t(ref.field)], rec_ + table_.offset(ref.field))
                             : Value();
  }
  int64_t RecNo(int area) override { return area == area_ ? recno_ : 0; }
  bool Deleted(int area) override { return area == area_ && rec_[0] == kDeletedFlag; }
  // Nothing changes a variable while the scan runs (see Scan): each is
  // looked up once, then known by where its name stands in the compiled
  // expression, which outlives the scan.
  std::optional<Value> GetVariable(std::string_view name) override {
    for (const auto& [at, v] : vars_)
      if (at.data() == name.data() && at.size() == name.size()) return v;
    vars_.emplace_back(name, base_.GetVariable(name));
    return vars_.back().second;
  }
  bool Exact() override { return base_.Exact(); }
  Date Today() override { return base_.Today(); }

 private:
  ExprEnv& base_;
  const DbfFile& table_;
  int area_;
  const char* rec_ = nullptr;
  int64_t recno_ = 0;
  std::vector<std::pair<std::string_view, std::optional<Value>>> vars_;
};

// One block of consecutive records of a scan and the ones it lets through.
// Its bytes are allocated once per scan and never cleared: each block is
// read over them whole before it is tested.
struct ScanBlock {
  int64_t first = 0;              // record number of the first record
  std::unique_ptr<char[]> bytes;  // the records as stored
  std::vector<uint32_t> hits;     // places in the block of the records let through
};

// What a block is tested against; shared read-only by both threads.
struct ScanTest {
  const DbfFile& table;
  ExprEnv& base;
  int area;
  bool skip_deleted;  // the DELETED setting
  const Expr& filter;
  const Expr& cond;
  int64_t per_block;  // records a block holds
  int64_t count;      // records of the table

  // Reads block b (0-based) into out and keeps the records let through;
  // env belongs to the calling thread.
  void Run(int64_t b, ScanBlock& out, RecordEnv& env) const {
    const int64_t len = table.record_length();
    out.first = b * per_block + 1;
    const int64_t n = std::min(per_block, count - out.first + 1);
    if (!out.bytes) out.bytes = std::make_unique_for_overwrite<char[]>(size_t(per_block * len));
    out.hits.clear();
    // Read a piece at a time and tested at once, while it is in the cache.
    const int64_t per_read = std::max<int64_t>(1, kScanReadBytes / len);
    for (int64_t i = 0; i < n; ++i) {
      if (i % per_read == 0) {
        const int64_t k = std::min(per_read, n - i);
        if (table.ReadRecords(out.first + i, k, out.bytes.get() + i * len) < k)
          throw StoreError(table.path(),
                           "damaged table: record " + std::to_string(out.first + i + k - 1) + " is missing");
      }
      const char* rec = out.bytes.get() + i * len;
      if (skip_deleted && rec[0] == kDeletedFlag) continue;
      env.Point(rec, out.first + i);
      if (!filter.empty() && !filter.EvalBool(env)) continue;
      if (!cond.empty() && !cond.EvalBool(env)) continue;
      out.hits.push_back(uint32_t(i));
    }
  }
};

// The second thread of a scan: it tests the odd blocks, each into the
// first of its two blocks the scanning thread has given back, and hands it
// over in block order. It stops at the last block, at the first failure
// (kept for the scanning thread) or when told to; its destructor tells it
// and waits for it.
class ScanWorker {
 public:
  ScanWorker(const ScanTest& test, int64_t blocks) : test_(test), blocks_(blocks) {
    thread_ = std::thread([this] { Work(); });
  }
  ~ScanWorker() {
    stop_.store(true);
    free_[0].release();
    free_[1].release();
    thread_.join();
  }
  ScanWorker(const ScanWorker&) = delete;
  ScanWorker& operator=(const ScanWorker&) = delete;

  // Block b (odd), once tested; rethrows what stopped the worker.
  const ScanBlock& Take(int64_t b) {
    ready_[Slot(b)].acquire();
    if (failure_[Slot(b)]) std::rethrow_exception(failure_[Slot(b)]);
    return blocks_held_[Slot(b)];
  }
  // Block b's slot may take the next block of its own.
  void GiveBack(int64_t b) { free_[Slot(b)].release(); }

 private:
  static int Slot(int64_t b) { return int((b / 2) % 2); }
  void Work() {
    RecordEnv env(test_.base, test_.table, test_.area);
    for (int64_t b = 1; b < blocks_; b += 2) {
      free_[Slot(b)].acquire();
      if (stop_.load()) return;
      try {
        test_.Run(b, blocks_held_[Slot(b)], env);
      } catch (...) {
        failure_[Slot(b)] = std::current_exception();
        ready_[Slot(b)].release();
        return;
      }
      ready_[Slot(b)].release();
    }
  }

  const ScanTest& test_;
  const int64_t blocks_;
  ScanBlock blocks_held_[2];
  // A slot is free once at the start and again at each give-back; the
  // destructor's release may come on top of one not yet taken.
  std::counting_semaphore<2> free_[2]{std::counting_semaphore<2>(1), std::counting_semaphore<2>(1)};
  std::binary_semaphore ready_[2]{std::binary_semaphore(0), std::binary_semaphore(0)};
  std::atomic<bool> stop_{false};
  // What stopped the worker, in the slot of the block it failed: written
  // before that slot's ready_ is released, read after it is taken.
  std::exception_ptr failure_[2];
  std::thread thread_;  // last: started once the rest is built
};
}  // namespace

// Chunked reading for the lifetime of one bulk operation. The record count
// is read once at the start and trusted until the end.
class WorkArea::Bulk {
 public:
  explicit Bulk(WorkArea& a) : a_(a) {
    if (a_.bulk_depth_++ == 0) {
      // A bulk read goes to the file: the kept records must be there.
      if (!a_.batched_.empty()) a_.WriteKept();
      if (!a_.exclusive_) a_.count_ = a_.dbf_.ReadCount(a_.count_);
      a_.chunk_count_ = 0;
      a_.chunk_want_ = kFirstChunkRecords;
    }
  }
  ~Bulk() {
    if (--a_.bulk_depth_ == 0) {
      a_.MakeBufferOwn();
      a_.chunk_count_ = 0;
    }
  }
  Bulk(const Bulk&) = delete;
  Bulk& operator=(const Bulk&) = delete;

 private:
  WorkArea& a_;
};

WorkArea::WorkArea(Workspace& ws, int number, std::string alias, DbfFile dbf, std::optional<MemoFile> memo,
                   bool exclusive)
    : ws_(ws),
      number_(number),
      alias_(std::move(alias)),
      dbf_(std::move(dbf)),
      memo_(std::move(memo)),
      exclusive_(exclusive) {
  blank_.assign(size_t(dbf_.record_length()), ' ');
  buf_ = blank_;
  rec_ = buf_.data();
  count_ = dbf_.ReadCount();
  GoTop();
}

WorkArea::~WorkArea() { Flush(); }

void WorkArea::Flush() noexcept {
  try {
    WriteBack();
    WriteKept();
  } catch (...) {
    // Closing must not throw; the change is lost only if the disk refused it.
  }
  DropBatch();
  batch_depth_ = 0;
  if (file_locked_)
    dbf_.UnlockFile();
  else if (locked_rec_)
    dbf_.UnlockRecord(locked_rec_);
  file_locked_ = false;
  locked_rec_ = 0;
}

// --- structure ---------------------------------------------------------------

std::string WorkArea::FieldName(int pos) const {
  if (pos < 0 || pos >= FieldCount()) return {};
  return dbf_.fields()[size_t(pos)].name;
}

int WorkArea::FieldPos(std::string_view name) const {
  const std::string up = UpperName(name);
  const auto& f = dbf_.fields();
  for (size_t i = 0; i < f.size(); ++i)
    if (f[i].name == up) return int(i);
  return -1;
}

// --- record order (natural order) -------------------------------------------

int64_t WorkArea::FirstRecord() {
  if (order_) return OrderFirst();
  return Count0() >= 1 ? 1 : 0;
}
int64_t WorkArea::LastRecord() {
  if (order_) return OrderLast();
  return Count0();
}
int64_t WorkArea::NextRecord(int64_t r) {
  if (order_) return OrderStep(r, true);
  return r < Count0() ? r + 1 : 0;
}
int64_t WorkArea::PrevRecord(int64_t r) {
  if (order_) return OrderStep(r, false);
  return r > 1 ? std::min(r - 1, Count0()) : 0;
}

void WorkArea::OnRecordChanged(const std::string& old_bytes, const std::string& new_bytes) {
  if (!orders_.empty()) OrdersRecordChanged(old_bytes, new_bytes);
}
void WorkArea::OnRecordAppended() {
  if (!orders_.empty()) OrdersRecordAppended();
}

void WorkArea::PositionAsChild(const Value& key) {
  if (order_) {
    Seek(key, false);
    return;
  }
  int64_t r = 0;
  if (key.is_num())
    r = std::llround(key.num());
  else if (key.is_str())
    r = std::llround(ParseNumber(key.str()));
  Goto(r);
  found_ = !eof_;
}

// --- loading -----------------------------------------------------------------

int64_t WorkArea::Count0() {
  if (bulk_depth_ == 0 && !exclusive_) count_ = dbf_.ReadCount(count_);
  return count_;
}

void WorkArea::Load(int64_t r) {
  const int64_t len = dbf_.record_length();
  if (bulk_depth_ > 0) {
    if (r < chunk_first_ || r >= chunk_first_ + chunk_count_) {
      // Sequential reading earns bigger chunks; a jump starts small again.
      const bool sequential = chunk_count_ > 0 && r == chunk_first_ + chunk_count_;
      chunk_want_ =
          sequential ? std::min(chunk_want_ * 2, std::max<int64_t>(1, kChunkBytes / len)) : kFirstChunkRecords;
      const int64_t n = std::max<int64_t>(1, std::min(chunk_want_, count_ - r + 1));
      chunk_.resize(size_t(n * len));
      chunk_first_ = r;
      chunk_count_ = dbf_.ReadRecords(r, n, chunk_.data());
      if (chunk_count_ < 1) {
        chunk_count_ = 0;
        throw StoreError(dbf_.path(), "damaged table: record " + std::to_string(r) + " is missing");
      }
    }
    rec_ = chunk_.data() + (r - chunk_first_) * len;
  } else {
    dbf_.ReadRecord(r, buf_);
    rec_ = buf_.data();
  }
  recno_ = r;
  Overlay();
  eof_ = false;
  dirty_ = false;
  pending_memos_.clear();
  if (!relations_.empty()) PositionChildren();
}

void WorkArea::Overlay() {
  if (batched_.empty()) return;
  const auto kept = batched_.find(recno_);
  if (kept == batched_.end()) return;
  buf_ = kept->second.after;
  rec_ = buf_.data();
}

bool WorkArea::KeysUnchanged(const std::string& old_bytes, const std::string& new_bytes) {
  for (const auto& o : orders_) {
    bool was = false, is = false;
    if (KeyOf(*o, old_bytes.data(), &was) != KeyOf(*o, new_bytes.data(), &is) || was != is) return false;
  }
  return true;
}

void WorkArea::ReleaseRecord(int64_t r) {
  if (r && !batched_.contains(r)) dbf_.UnlockRecord(r);
}

void WorkArea::WriteKept() {
  if (batched_.empty()) return;
  std::map<int64_t, Kept> kept;
  kept.swap(batched_);
  // One wait for every announcement of the batch, then the writes.
  if (Journal* journal = ws_.journal(); journal && journal->active()) journal->Sync();
  const int64_t len = dbf_.record_length();
  for (const auto& [r, k] : kept) {
    dbf_.WriteRecord(r, k.after.data());
    if (r >= chunk_first_ && r < chunk_first_ + chunk_count_)
      std::memcpy(chunk_.data() + (r - chunk_first_) * len, k.after.data(), size_t(len));
  }
  if (!stamped_) {
    dbf_.WriteDate(ws_.Today());
    stamped_ = true;
  }
  // The keys stayed as they were: the indexes have nothing to learn.
  if (!exclusive_ && !file_locked_)
    for (const auto& [r, k] : kept)
      if (r != locked_rec_) dbf_.UnlockRecord(r);
}

void WorkArea::FlushBatch() {
  WriteKept();
  if (batch_depth_ > 0) --batch_depth_;
}

void WorkArea::DropBatch() noexcept {
  if (batch_depth_ > 0) --batch_depth_;
  if (!exclusive_ && !file_locked_)
    for (const auto& [r, k] : batched_)
      if (r != locked_rec_) dbf_.UnlockRecord(r);
  batched_.clear();
}

void WorkArea::LoadPhantom() {
  recno_ = Count0() + 1;
  buf_ = blank_;
  rec_ = buf_.data();
  eof_ = true;
  dirty_ = false;
  pending_memos_.clear();
  if (!relations_.empty()) PositionChildren();
}

void WorkArea::MakeBufferOwn() {
  if (rec_ != buf_.data()) {
    buf_.assign(rec_, size_t(dbf_.record_length()));
    rec_ = buf_.data();
  }
}

bool WorkArea::Visible() {
  if (ws_.deleted() && rec_[0] == kDeletedFlag) return false;
  return filter_.empty() || filter_.EvalBool(ws_);
}

void WorkArea::PositionChildren() {
  if (positioning_) return;  // a relation cycle must not recurse for ever
  positioning_ = true;
  try {
    for (const Relation& rel : relations_)
      if (WorkArea* child = ws_.Area(rel.child); child && child != this) child->PositionAsChild(rel.key.Eval(ws_));
  } catch (...) {
    positioning_ = false;
    throw;
  }
  positioning_ = false;
}

// --- navigation --------------------------------------------------------------

void WorkArea::SeekVisibleFrom(int64_t r, bool forward) {
  for (; r; r = forward ? NextRecord(r) : PrevRecord(r)) {
    Load(r);
    if (Visible()) return;
  }
  LoadPhantom();
}

void WorkArea::GoTop() {
  WriteBack();
  SeekVisibleFrom(FirstRecord(), true);
  bof_ = eof_;
}

void WorkArea::GoBottom() {
  WriteBack();
  SeekVisibleFrom(LastRecord(), false);
  bof_ = eof_;
}

void WorkArea::Goto(int64_t r) {
  WriteBack();
  bof_ = false;
  // Records are removed only by a pack, which needs the table exclusively:
  // a record within a count already read still exists, and only a goto past
  // it needs the header again.
  if (r >= 1 && (r <= count_ || r <= Count0()))
    Load(r);
  else
    LoadPhantom();
}

void WorkArea::Skip(int64_t n) {
  WriteBack();
  if (n == 0) {
    if (eof_)
      LoadPhantom();
    else
      Load(recno_);
    return;
  }
  bof_ = false;
  if (n > 0)
    SkipForward(n);
  else
    SkipBackward(-n);
}

void WorkArea::SkipForward(int64_t n) {
  for (int64_t i = 0; i < n && !eof_; ++i) {
    int64_t r = NextRecord(recno_);
    for (; r; r = NextRecord(r)) {
      Load(r);
      if (Visible()) break;
    }
    if (!r) LoadPhantom();
  }
}

void WorkArea::SkipBackward(int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    int64_t r = eof_ ? LastRecord() : PrevRecord(recno_);
    for (; r; r = PrevRecord(r)) {
      Load(r);
      if (Visible()) break;
    }
    if (!r) {
      SeekVisibleFrom(FirstRecord(), true);
      bof_ = true;
      return;
    }
  }
}

int64_t WorkArea::LastRec() {
  if (!exclusive_) count_ = dbf_.ReadCount(count_);
  return count_;
}

// --- filter and relations ----------------------------------------------------

Expr WorkArea::CompileHere(std::string_view text) { return Expr::Compile(text, ws_, number_); }

void WorkArea::SetFilter(std::string_view text) {
  if (text.empty())
    filter_ = Expr();
  else
    filter_ = CompileHere(text);
}

const std::string& WorkArea::FilterText() const { return filter_.text(); }

void WorkArea::SetRelation(int child_area, std::string_view key_text) {
  if (child_area == number_ || ws_.Area(child_area) == nullptr)
    throw StoreError(dbf_.path(), "relation to area " + std::to_string(child_area) + ", where no other table is open");
  relations_.push_back(Relation{child_area, CompileHere(key_text)});
  PositionChildren();
}

// --- search and bulk operations ---------------------------------------------

bool WorkArea::Locate(std::string_view for_text) {
  locate_ = CompileHere(for_text);
  WriteBack();
  bof_ = false;
  found_ = false;
  Bulk bulk(*this);
  for (int64_t r = FirstRecord(); r; r = NextRecord(r)) {
    Load(r);
    if (Visible() && locate_.EvalBool(ws_)) return found_ = true;
  }
  LoadPhantom();
  return false;
}

bool WorkArea::Continue() {
  WriteBack();
  found_ = false;
  if (locate_.empty() || eof_) return false;
  Bulk bulk(*this);
  for (int64_t r = NextRecord(recno_); r; r = NextRecord(r)) {
    Load(r);
    if (Visible() && locate_.EvalBool(ws_)) return found_ = true;
  }
  LoadPhantom();
  return false;
}

int64_t WorkArea::Eval(const std::function<void()>& action, std::string_view for_text, std::string_view while_text,
                       int64_t next, bool rest) {
  const Expr cond = for_text.empty() ? Expr() : CompileHere(for_text);
  const Expr hold = while_text.empty() ? Expr() : CompileHere(while_text);
  WriteBack();
  Bulk bulk(*this);
  bof_ = false;
  if (hold.empty() && next == 0 && !rest)
    SeekVisibleFrom(FirstRecord(), true);
  else if (!eof_ && !Visible())
    SkipForward(1);
  int64_t seen = 0;
  for (int64_t moved = 0; !eof_; ++moved) {
    if (next > 0 && moved >= next) break;
    if (!hold.empty() && !hold.EvalBool(ws_)) break;
    if (cond.empty() || cond.EvalBool(ws_)) {
      ++seen;
      action();
      WriteBack();
    }
    SkipForward(1);
  }
  return seen;
}

int64_t WorkArea::Count(std::string_view for_text) {
  if (order_ == 0) return Scan([] {}, for_text);
  return Eval([] {}, for_text);
}

int64_t WorkArea::Scan(const std::function<void()>& action, std::string_view for_text) {
  const Expr cond = for_text.empty() ? Expr() : CompileHere(for_text);
  WriteBack();
  if (!exclusive_) count_ = dbf_.ReadCount(count_);
  if (ScansInParallel(cond)) return ParallelScan(action, cond);
  const int keep = order_;
  order_ = 0;  // record order; the controlling order is only set aside
  const ScopeExit given_back([&] { order_ = keep; });
  return Eval(action, for_text);
}

bool WorkArea::ScansInParallel(const Expr& cond) {
  if (count_ < kParallelScanRecords) return false;
  for (const Expr* e : {static_cast<const Expr*>(&filter_), &cond})
    for (const FieldRef& f : e->Fields())
      if (f.area != number_ || f.field < 0 || f.field >= FieldCount() || dbf_.fields()[size_t(f.field)].type == 'M')
        return false;
  return true;
}

// The table goes by in blocks: this thread tests the even ones, a second
// thread the odd ones, each into a block of its own, and this thread calls
// the action on the records let through, block after block in record
// order. The other thread works one block ahead in one of two blocks that
// alternate, so that the action can still read the block before.
int64_t WorkArea::ParallelScan(const std::function<void()>& action, const Expr& cond) {
  Bulk bulk(*this);
  bof_ = false;
  const int64_t len = dbf_.record_length();
  const ScanTest test{dbf_,  ws_, number_, ws_.deleted(), filter_, cond, std::max<int64_t>(1, kScanBlockBytes / len),
                      count_};
  const int64_t blocks = (count_ + test.per_block - 1) / test.per_block;
  ScanBlock mine;
  RecordEnv env(ws_, dbf_, number_);
  ScanWorker worker(test, blocks);                // stops and waits for the other thread
  const ScopeExit own([&] { MakeBufferOwn(); });  // the current record outlives the blocks
  int64_t seen = 0;
  auto call = [&](const ScanBlock& block) {
    for (const uint32_t i : block.hits) {
      rec_ = block.bytes.get() + int64_t(i) * len;
      recno_ = block.first + i;
      eof_ = false;
      dirty_ = false;
      pending_memos_.clear();
      if (!relations_.empty()) PositionChildren();
      ++seen;
      action();
      WriteBack();
    }
  };
  for (int64_t b = 0; b < blocks; b += 2) {
    test.Run(b, mine, env);
    call(mine);
    if (b + 1 < blocks) {
      call(worker.Take(b + 1));
      MakeBufferOwn();  // the block's bytes go back to the other thread
      worker.GiveBack(b + 1);
    }
  }
  LoadPhantom();
  return seen;
}

int64_t WorkArea::EvalKeyRange(const Value& v, const std::function<void()>& action, std::string_view for_text) {
  const Expr cond = for_text.empty() ? Expr() : CompileHere(for_text);
  WriteBack();
  bof_ = false;
  found_ = false;
  Order* o = Controlling();
  if (o == nullptr) throw StoreError(dbf_.path(), "key range without a controlling index");
  const std::string key = SeekKeyFor(v, o->index.header());
  std::vector<uint32_t> range;  // record numbers in key order
  {
    NtxHold hold(o->index);
    for (bool on = o->index.Seek(key, false); on && o->index.key().compare(0, key.size(), key) == 0;
         on = o->index.Next())
      range.push_back(o->index.recno());
  }
  const int64_t len = dbf_.record_length();
  int64_t seen = 0;
  std::vector<std::pair<uint32_t, uint32_t>> by_recno;  // (record, place in the batch)
  std::vector<uint32_t> recnos;                         // the batch's records in file order
  std::vector<int64_t> kept;                            // per place: offset in `records`, -1 when left out
  std::string records;                                  // the batch's records; outlives the bulk read's copy
  Bulk bulk(*this);
  for (size_t from = 0; from < range.size(); from += kRangeBatch) {
    const size_t n = std::min(kRangeBatch, range.size() - from);
    by_recno.clear();
    for (size_t i = 0; i < n; ++i)
      if (range[from + i] >= 1 && range[from + i] <= count_)  // else not a record of the table
        by_recno.emplace_back(range[from + i], uint32_t(i));
    std::sort(by_recno.begin(), by_recno.end());
    recnos.clear();
    for (const auto& [r, place] : by_recno) recnos.push_back(r);
    // The batch's records are read in file order in one burst, not one
    // system call each.
    records.resize(recnos.size() * size_t(len));
    dbf_.ReadRecordsAt(recnos, records.data());
    kept.assign(n, -1);
    for (size_t k = 0; k < by_recno.size(); ++k) {
      const auto [r, place] = by_recno[k];
      const int64_t at = int64_t(k) * len;
      rec_ = records.data() + at;
      recno_ = r;
      eof_ = false;
      if (!relations_.empty()) PositionChildren();
      bool member = false;
      // The record may have changed since the index was read.
      const bool in_range = KeyOf(*o, rec_, &member).compare(0, key.size(), key) == 0 && member;
      if (in_range && Visible() && (cond.empty() || cond.EvalBool(ws_))) kept[place] = at;
    }
    for (size_t i = 0; i < n; ++i) {
      if (kept[i] < 0) continue;
      recno_ = range[from + i];
      rec_ = records.data() + kept[i];
      eof_ = false;
      dirty_ = false;
      pending_memos_.clear();
      if (!relations_.empty()) PositionChildren();
      ++seen;
      action();
      WriteBack();
    }
  }
  LoadPhantom();
  return seen;
}

// --- fields ------------------------------------------------------------------

std::string WorkArea::MemoText(int pos) {
  for (const auto& [field, text] : pending_memos_)
    if (field == pos) return text;
  const uint32_t block = MemoBlockOf(rec_ + dbf_.offset(pos), dbf_.fields()[size_t(pos)].len);
  if (block == 0) return {};
  if (!memo_) throw StoreError(dbf_.path(), "the memo file is missing");
  return memo_->Read(block);
}

Value WorkArea::FieldGet(int pos) {
  if (pos < 0 || pos >= FieldCount()) throw StoreError(dbf_.path(), "no field number " + std::to_string(pos + 1));
  const FieldDef& f = dbf_.fields()[size_t(pos)];
  if (f.type == 'M') return Value::Str(MemoText(pos));
  return DecodeField(f, rec_ + dbf_.offset(pos));
}

Value WorkArea::FieldGet(std::string_view name) {
  const int pos = FieldPos(name);
  if (pos < 0) throw StoreError(dbf_.path(), "no field " + std::string(name));
  return FieldGet(pos);
}

void WorkArea::RequireChangeable() {
  if (!exclusive_ && !file_locked_ && locked_rec_ != recno_)
    throw StoreError(dbf_.path(), "record " + std::to_string(recno_) + " is changed without its lock");
}

void WorkArea::FieldPut(int pos, const Value& v) {
  if (pos < 0 || pos >= FieldCount()) throw StoreError(dbf_.path(), "no field number " + std::to_string(pos + 1));
  if (eof_) return;
  RequireChangeable();
  const FieldDef& f = dbf_.fields()[size_t(pos)];
  if (!dirty_) {
    MakeBufferOwn();
    orig_ = buf_;
  }
  if (f.type == 'M') {
    if (!v.is_nil() && !v.is_str())
      throw StoreError(dbf_.path(), "field " + f.name + ": a memo takes character values");
    const std::string text = v.is_nil() ? std::string() : v.str();
    auto it = std::find_if(pending_memos_.begin(), pending_memos_.end(), [&](const auto& p) { return p.first == pos; });
    if (it != pending_memos_.end())
      it->second = text;
    else
      pending_memos_.emplace_back(pos, text);
  } else {
    EncodeField(dbf_.path(), f, v, buf_.data() + dbf_.offset(pos));
  }
  dirty_ = true;
}

void WorkArea::FieldPut(std::string_view name, const Value& v) {
  const int pos = FieldPos(name);
  if (pos < 0) throw StoreError(dbf_.path(), "no field " + std::string(name));
  FieldPut(pos, v);
}

void WorkArea::WriteBack() {
  if (!dirty_) {
    if (append_unindexed_) OrdersIndexAppended();
    return;
  }
  if (eof_ || recno_ < 1) {
    dirty_ = false;
    return;
  }
  if (held_) throw StoreError(dbf_.path(), "record " + std::to_string(recno_) + " is held and may not be written");
  // A save in progress hears of each write before it is made.
  Journal* journal = ws_.journal();
  if (journal) journal->NoteArea(*this);
  if (batch_depth_ > 0 && pending_memos_.empty() && !append_unindexed_ && KeysUnchanged(orig_, buf_)) {
    // Kept for the batch's one wait; its lock stays with it (ReleaseRecord).
    if (journal) journal->RecordChange(dbf_.path(), recno_, orig_, buf_, false);
    const auto [kept, fresh] = batched_.try_emplace(recno_, Kept{orig_, buf_});
    if (!fresh) kept->second.after = buf_;  // the bytes before the batch stay
    if (recno_ >= chunk_first_ && recno_ < chunk_first_ + chunk_count_) {
      const int64_t len = dbf_.record_length();
      std::memcpy(chunk_.data() + (recno_ - chunk_first_) * len, buf_.data(), size_t(len));
    }
    dirty_ = false;
    return;
  }
  WriteKept();
  if (!pending_memos_.empty()) {
    if (!memo_) throw StoreError(dbf_.path(), "the memo file is missing");
    // The memo file's next-free counter is guarded by the table's header lock.
    const bool lock = !exclusive_ && !file_locked_;
    if (lock) dbf_.LockHeader();
    const HeaderLockHeld held(lock ? &dbf_ : nullptr);
    for (const auto& [pos, text] : pending_memos_) {
      const FieldDef& f = dbf_.fields()[size_t(pos)];
      char* field = buf_.data() + dbf_.offset(pos);
      const uint32_t before = MemoBlockOf(field, f.len);
      if (journal && before != 0) journal->MemoInPlace(memo_->path(), before, text);
      const uint32_t block = memo_->Replace(before, text);
      // The field keeps head office's own bytes while its block stays.
      if (block != before) EncodeField(dbf_.path(), f, Value::Num(block), field);
    }
    pending_memos_.clear();
  }
  if (journal) journal->RecordChange(dbf_.path(), recno_, orig_, buf_);
  dbf_.WriteRecord(recno_, buf_.data());
  if (!stamped_) {
    dbf_.WriteDate(ws_.Today());
    stamped_ = true;
  }
  if (recno_ >= chunk_first_ && recno_ < chunk_first_ + chunk_count_) {
    const int64_t len = dbf_.record_length();
    std::memcpy(chunk_.data() + (recno_ - chunk_first_) * len, buf_.data(), size_t(len));
  }
  dirty_ = false;
  OnRecordChanged(orig_, buf_);
}

// --- updates -----------------------------------------------------------------

bool WorkArea::AppendBlank() {
  WriteBack();
  WriteKept();
  // An append is the first write of a new record's save: a memo file that
  // its text could not go to is refused now, not after the record and its
  // keys are in.
  if (memo_) memo_->ReadNextFree();
  Journal* journal = ws_.journal();
  if (journal) journal->NoteArea(*this);
  const bool shared = !exclusive_ && !file_locked_;
  int64_t count = 0;
  if (!shared) {
    // Nobody else appends to a table held exclusively or file-locked.
    count = exclusive_ ? count_ : dbf_.ReadCount(count_);
    if (journal) journal->RecordAppend(dbf_.path(), count + 1, blank_);
    dbf_.AppendRecord(count, blank_.data(), ws_.Today());
  } else {
    const auto deadline = std::chrono::steady_clock::now() + kHeaderLockPatience;
    while (!dbf_.TryLockHeader()) {
      if (std::chrono::steady_clock::now() >= deadline) {
        ws_.SetNetErr(true);
        return false;
      }
      std::this_thread::sleep_for(kHeaderLockPause);
    }
    const HeaderLockHeld held(&dbf_);
    count = dbf_.ReadCount(count_);
    // The new record's lock comes before its first byte. Under the header
    // lock nobody else appends, so a record past the count that another
    // station holds means the count read was not the server's: the share
    // does not keep the stations in step, and writing there would put the
    // blank over that station's record. (A record past the count that
    // nobody holds is what a killed append leaves: it is written over.)
    ReleaseRecord(locked_rec_);
    locked_rec_ = 0;
    if (!dbf_.TryLockRecord(count + 1))
      throw StoreError(dbf_.path(), std::string(kShareOutOfStep) + ": record " + std::to_string(count + 1) +
                                        " past the count is held by another station");
    locked_rec_ = count + 1;
    if (journal) journal->RecordAppend(dbf_.path(), count + 1, blank_);
    dbf_.AppendRecord(count, blank_.data(), ws_.Today());
  }
  stamped_ = true;
  ws_.SetNetErr(false);
  count_ = count + 1;
  chunk_count_ = 0;
  buf_ = blank_;
  rec_ = buf_.data();
  recno_ = count + 1;
  eof_ = bof_ = false;
  dirty_ = false;
  pending_memos_.clear();
  OnRecordAppended();
  if (!relations_.empty()) PositionChildren();
  return true;
}

void WorkArea::Delete() {
  if (eof_) return;
  RequireChangeable();
  if (!dirty_) {
    MakeBufferOwn();
    orig_ = buf_;
  }
  buf_[0] = kDeletedFlag;
  dirty_ = true;
}

void WorkArea::Recall() {
  if (eof_) return;
  RequireChangeable();
  if (!dirty_) {
    MakeBufferOwn();
    orig_ = buf_;
  }
  buf_[0] = kLiveFlag;
  dirty_ = true;
}

void WorkArea::Pack() {
  if (!exclusive_) throw StoreError(dbf_.path(), "pack needs the table opened exclusively");
  WriteBack();
  const int64_t len = dbf_.record_length();
  const int64_t count = dbf_.ReadCount();
  const int64_t per_chunk = std::max<int64_t>(1, kChunkBytes / len);
  std::string in(size_t(per_chunk * len), '\0'), out;
  out.reserve(in.size());
  int64_t kept = 0;
  // Writes land at or before the records just read, never on unread ones.
  for (int64_t r = 1; r <= count; r += per_chunk) {
    const int64_t n = std::min(per_chunk, count - r + 1);
    if (dbf_.ReadRecords(r, n, in.data()) != n)
      throw StoreError(dbf_.path(), "damaged table: record " + std::to_string(r) + " is missing");
    out.clear();
    for (int64_t i = 0; i < n; ++i)
      if (in[size_t(i * len)] != kDeletedFlag) out.append(in, size_t(i * len), size_t(len));
    const int64_t live = int64_t(out.size()) / len;
    for (int64_t i = 0; i < live; ++i) dbf_.WriteRecord(kept + 1 + i, out.data() + i * len);
    kept += live;
  }
  dbf_.SetCount(kept, ws_.Today());
  count_ = kept;
  stamped_ = true;
  if (!orders_.empty()) Reindex();  // record numbers changed
  GoTop();
}

void WorkArea::Commit() {
  WriteBack();
  WriteKept();
  FlushOrders();
  dbf_.Sync();
}

// --- locks -------------------------------------------------------------------

bool WorkArea::RLock() {
  if (exclusive_) return true;
  WriteBack();
  if (eof_) return false;
  if (!file_locked_ && locked_rec_ != recno_) {
    if (!batched_.contains(recno_) && !dbf_.TryLockRecord(recno_)) return false;
    ReleaseRecord(locked_rec_);
    locked_rec_ = recno_;
  }
  // What we read before holding the lock may be stale.
  dbf_.ReadRecord(recno_, buf_);
  rec_ = buf_.data();
  Overlay();
  return true;
}

bool WorkArea::FLock() {
  if (exclusive_) return true;
  WriteBack();
  if (!file_locked_) {
    if (!dbf_.TryLockFile()) return false;
    file_locked_ = true;
    locked_rec_ = 0;  // our record lock merged into the file lock
  }
  if (!eof_) {
    dbf_.ReadRecord(recno_, buf_);
    rec_ = buf_.data();
    Overlay();
  }
  return true;
}

void WorkArea::Unlock() {
  WriteBack();
  if (file_locked_) {
    WriteKept();  // what the file lock covered is written before it goes
    dbf_.UnlockFile();
  } else {
    ReleaseRecord(locked_rec_);
  }
  file_locked_ = false;
  locked_rec_ = 0;
}

bool WorkArea::IsLocked() const { return exclusive_ || file_locked_ || (locked_rec_ != 0 && locked_rec_ == recno_); }

// --- transfer ----------------------------------------------------------------

void WorkArea::RefuseInputAsOutput(const std::string& out) const {
  std::vector<std::string> inputs = {dbf_.path()};
  if (memo_) inputs.push_back(memo_->path());
  for (const std::string& in : inputs)
    if (SameFile(out, in)) throw StoreError(out, "is the same file as " + in + ", which it would destroy");
}

void WorkArea::CheckWritable() {
  dbf_.ReadCount();
  if (memo_) memo_->ReadNextFree();
  for (auto& o : orders_) o->index.Check();
}

std::string WorkArea::VerifyOrder(int n) {
  WriteBack();
  Order& o = OrderAt(n);
  std::vector<NtxEntry> got, want;
  try {
    got = o.index.Check();
    Bulk bulk(*this);
    for (int64_t r = 1; r <= count_; ++r) {
      Load(r);
      bool member = false;
      std::string key = KeyOf(o, rec_, &member);
      if (member) want.push_back({std::move(key), uint32_t(r)});
    }
  } catch (const StoreError& e) {
    LoadPhantom();
    return e.what();
  } catch (const ExprError& e) {
    LoadPhantom();
    return e.what();
  }
  LoadPhantom();
  const bool desc = o.index.descending();
  auto before = [desc](const NtxEntry& x, const NtxEntry& y) {
    if (x.key != y.key) return desc ? x.key > y.key : x.key < y.key;
    return x.recno < y.recno;
  };
  std::sort(want.begin(), want.end(), before);
  const auto wrong_key = [](const NtxEntry& e) {
    return "record " + std::to_string(e.recno) + " is indexed under a key it does not have";
  };
  if (o.index.unique()) {
    // A unique index may lack a key whose first record changed key since
    // the last rebuild (as in every tool of the format): each entry must be
    // right, that is all.
    for (const NtxEntry& e : got)
      if (!std::binary_search(want.begin(), want.end(), e, before)) return wrong_key(e);
    return {};
  }
  if (got == want) return {};
  size_t d = 0;
  while (d < got.size() && d < want.size() && got[d] == want[d]) ++d;
  const std::string counts = " (" + std::to_string(got.size()) + " keys, " + std::to_string(want.size()) + " expected)";
  if (d < want.size() && (d >= got.size() || before(want[d], got[d])))
    return "record " + std::to_string(want[d].recno) + " is missing under its key" + counts;
  return wrong_key(got[d]) + counts;
}

bool WorkArea::AbandonMemoTail() {
  if (!exclusive_) throw StoreError(dbf_.path(), "the memo file is repaired only in exclusive use");
  return memo_ && memo_->AbandonTail();
}

int64_t WorkArea::CopyTo(const std::string& path, std::string_view for_text) {
  const Expr cond = for_text.empty() ? Expr() : CompileHere(for_text);
  RefuseInputAsOutput(path);
  if (dbf_.has_memo()) RefuseInputAsOutput(MemoPathFor(path));
  WriteBack();
  DbfFile dst;
  dst.Create(path, dbf_.fields(), ws_.Today(), ws_.file_options());
  std::optional<MemoFile> dst_memo;
  if (dbf_.has_memo()) {
    dst_memo.emplace();
    dst_memo->Create(MemoPathFor(path), ws_.file_options());
  }
  const int64_t len = dbf_.record_length();
  std::string out, rec;
  int64_t copied = 0, written = 0;
  Bulk bulk(*this);
  bof_ = false;
  for (SeekVisibleFrom(FirstRecord(), true); !eof_; SkipForward(1)) {
    if (!cond.empty() && !cond.EvalBool(ws_)) continue;
    if (dst_memo) {
      rec.assign(rec_, size_t(len));
      for (int i = 0; i < FieldCount(); ++i) {
        const FieldDef& f = dbf_.fields()[size_t(i)];
        if (f.type != 'M') continue;
        const uint32_t block = dst_memo->Append(MemoText(i));
        EncodeField(path, f, Value::Num(block), rec.data() + dbf_.offset(i));
      }
      out += rec;
    } else {
      out.append(rec_, size_t(len));
    }
    ++copied;
    if (int64_t(out.size()) >= kChunkBytes) {
      dst.AppendRecords(written, out.data(), copied - written, ws_.Today());
      written = copied;
      out.clear();
    }
  }
  if (copied > written) dst.AppendRecords(written, out.data(), copied - written, ws_.Today());
  return copied;
}

int64_t WorkArea::AppendFrom(const std::string& path) {
  WriteBack();
  DbfFile src;
  if (!src.Open(path, OpenMode::kReadOnly)) {
    ws_.SetNetErr(true);
    return 0;
  }
  std::optional<MemoFile> src_memo;
  if (src.has_memo()) {
    src_memo.emplace();
    src_memo->Open(MemoPathFor(path), OpenMode::kReadOnly);
  }
  // Source field -> our field, for names both tables have with one type.
  std::vector<std::pair<int, int>> map;
  for (size_t i = 0; i < src.fields().size(); ++i) {
    const int j = FieldPos(src.fields()[i].name);
    if (j >= 0 && dbf_.fields()[size_t(j)].type == src.fields()[i].type) map.emplace_back(int(i), j);
  }
  const int64_t count = src.ReadCount();
  std::string rec;
  int64_t appended = 0;
  for (int64_t r = 1; r <= count; ++r) {
    src.ReadRecord(r, rec);
    if (ws_.deleted() && rec[0] == kDeletedFlag) continue;
    if (!AppendBlank()) break;
    for (const auto& [i, j] : map) {
      const FieldDef& f = src.fields()[size_t(i)];
      const char* bytes = rec.data() + src.offset(i);
      if (f.type == 'M') {
        const uint32_t block = MemoBlockOf(bytes, f.len);
        FieldPut(j, Value::Str(block && src_memo ? src_memo->Read(block) : std::string()));
      } else if (f == dbf_.fields()[size_t(j)]) {
        // Same definition: the stored text as it is (a blank logical or
        // number stays blank).
        if (!dirty_) orig_ = buf_;
        std::memcpy(buf_.data() + dbf_.offset(j), bytes, size_t(f.len));
        dirty_ = true;
      } else if (f.type == 'C') {
        // Trailing blanks are padding; a narrower field keeps what fits.
        size_t n = size_t(f.len);
        while (n > 0 && bytes[n - 1] == ' ') --n;
        FieldPut(j, Value::Str(std::string(bytes, n)));
      } else {
        FieldPut(j, DecodeField(f, bytes));
      }
    }
    WriteBack();
    ++appended;
  }
  return appended;
}

}  // namespace veldor::store
