// NTX index file.
//
// The file is a sequence of 1024-byte pages; every page reference is a byte
// offset (a multiple of 1024, 0 = none).
//
// Header page (page 0):
//
//   0   u16  signature      0x0006 plain, 0x0007 conditional, bit 0x10 = the
//                           index lock byte is 0xFFFFFFFF instead of 1e9
//   2   u16  update counter (wraps; compared only for equality)
//   4   u32  root page offset
//   8   u32  head of the free-page list (0 = empty)
//  12   u16  item size = key size + 8
//  14   u16  key size (1..250)
//  16   u16  decimals of a numeric key
//  18   u16  max keys per page
//  20   u16  half = max / 2, the minimum fill below the root
//  22  256   key expression, NUL-terminated
// 278   u8   unique flag
// 280   u8   descending flag
// 282  256   FOR condition, NUL-terminated (empty: none)
// 538   12   order name, NUL-terminated
// 550..1023  zero
//
// Index page:
//
//   0                 u16  n = keys in the page
//   2                 u16  slot_offset[max + 1]   byte offsets inside the page
//   2 + 2*(max+1)     (max + 1) item slots of item_size bytes:
//                       +0 u32 child page (0 = none)  +4 u32 record  +8 key
//
//   slot_offset[i], i < n, is the slot of the i-th key in order;
//   slot_offset[n] is the slot whose child is the right-most child (its record
//   and key are leftovers); slot_offset[n+1..max] are free slots. The table is
//   always a permutation of all max + 1 slots: inserts and removals shift
//   table entries and never move slots, as other writers do.
//
// Tree: a classic B-tree. Every entry is stored once; interior entries are
// real entries. child(i) holds the keys between entry i-1 and entry i. A
// page is a leaf when the child of slot_offset[0] is 0. All leaves are at one
// depth; a non-root page holds half..max keys.
//
// Free pages: other tools disagree on where a free page keeps its link, so a
// page is taken from the list only when it is all zeros (then the list is
// emptied), and a page is put on the list only when the list is empty (the
// page is zeroed). Under one-freed-one-taken churn the file stays bounded; a
// burst of frees would leak pages until the next rebuild, so a handle keeps
// the pages it unlinked itself and reuses them before extending the file:
// nobody else can reach them. Pages still leak when the handle closes.
#include "platform/store/ntx.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

#include "platform/store/error.h"

namespace veldor::store {

namespace {

constexpr uint64_t kNewLockOffset = 0xFFFFFFFFULL;
// 32 MB per index before the cache is dropped: the whole tree of a million
// keys of ten bytes, so random inserts into it read each page once.
constexpr size_t kCachePages = 32768;
constexpr int kExprBytes = 256;
constexpr int kNameBytes = 12;

std::string ReadCString(const uint8_t* p, int max) {
  int len = 0;
  while (len < max && p[len] != 0) ++len;
  return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(len));
}

}  // namespace

struct NtxIndex::Page {
  std::array<uint8_t, kNtxPageSize> b{};
  bool dirty = false;
};

// ---------------------------------------------------------------------------
// Header

void EncodeNtxHeader(const NtxHeader& h, uint8_t* p) {
  std::fill(p, p + kNtxPageSize, uint8_t{0});
  NtxPut16(p + 0, h.signature);
  NtxPut16(p + 2, h.counter);
  NtxPut32(p + 4, h.root);
  NtxPut32(p + 8, h.free_head);
  NtxPut16(p + 12, static_cast<uint32_t>(h.key_size + 8));
  NtxPut16(p + 14, static_cast<uint32_t>(h.key_size));
  NtxPut16(p + 16, static_cast<uint32_t>(h.decimals));
  NtxPut16(p + 18, static_cast<uint32_t>(h.max_items));
  NtxPut16(p + 20, static_cast<uint32_t>(h.half));
  std::copy(h.key_expr.begin(), h.key_expr.end(), p + 22);
  p[278] = h.unique ? 1 : 0;
  p[280] = h.descending ? 1 : 0;
  std::copy(h.for_expr.begin(), h.for_expr.end(), p + 282);
  std::copy(h.order_name.begin(), h.order_name.end(), p + 538);
}

NtxHeader NewNtxHeader(const std::string& path, const NtxOptions& o) {
  if (o.key_size < 1 || o.key_size > 250)
    throw StoreError(path, "key size " + std::to_string(o.key_size) + " is outside 1..250");
  if (o.key_expr.empty() || o.key_expr.size() >= kExprBytes)
    throw StoreError(path, "the key expression must have 1 to 255 characters");
  if (o.for_expr.size() >= kExprBytes) throw StoreError(path, "the FOR condition is longer than 255 characters");
  if (o.decimals < 0 || o.decimals >= o.key_size) throw StoreError(path, "bad key decimals");
  NtxHeader h;
  h.signature = o.for_expr.empty() ? 0x0006 : 0x0007;
  h.key_size = o.key_size;
  h.decimals = o.decimals;
  h.max_items = 1022 / (o.key_size + 10) - 1;
  h.half = h.max_items / 2;
  h.key_expr = o.key_expr;
  h.for_expr = o.for_expr;
  h.unique = o.unique;
  h.descending = o.descending;
  std::string name = o.order_name;
  if (name.empty()) name = std::filesystem::path(path).stem().string();
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (name.size() > kNameBytes - 1) name.resize(kNameBytes - 1);
  h.order_name = name;
  return h;
}

// ---------------------------------------------------------------------------
// Opening

NtxIndex::NtxIndex() = default;

NtxIndex::~NtxIndex() {
  try {
    Close();
  } catch (const StoreError&) {
    // Nothing can be reported from a destructor; Close() reports to callers.
  }
}

void NtxIndex::Damaged(const std::string& what) const { throw StoreError(file_.path(), "damaged index: " + what); }

void NtxIndex::ReadHeader() {
  std::array<uint8_t, kNtxPageSize> p{};
  file_size_ = file_.Size();
  if (file_.ReadAt(0, p.data(), p.size()) < 550) Damaged("file shorter than its header");
  h_.signature = NtxGet16(&p[0]);
  h_.counter = NtxGet16(&p[2]);
  h_.root = NtxGet32(&p[4]);
  h_.free_head = NtxGet32(&p[8]);
  const int item_size = NtxGet16(&p[12]);
  h_.key_size = NtxGet16(&p[14]);
  h_.decimals = NtxGet16(&p[16]);
  h_.max_items = NtxGet16(&p[18]);
  h_.half = NtxGet16(&p[20]);
  h_.key_expr = ReadCString(&p[22], kExprBytes);
  h_.unique = p[278] != 0;
  h_.descending = p[280] != 0;
  h_.for_expr = ReadCString(&p[282], kExprBytes);
  h_.order_name = ReadCString(&p[538], kNameBytes);

  const int low = h_.signature & 0xFF;
  if (h_.signature != 0x0003 && ((h_.signature >> 8) != 0 || (low & 0x06) != 0x06))
    Damaged("unknown signature " + std::to_string(h_.signature));
  if (h_.key_size < 1 || h_.key_size > 250) Damaged("key size " + std::to_string(h_.key_size));
  if (item_size != h_.key_size + 8) Damaged("item size disagrees with key size");
  if (h_.max_items < 2 || 2 + 2 * (h_.max_items + 1) + (h_.max_items + 1) * item_size > int(kNtxPageSize))
    Damaged("max keys per page " + std::to_string(h_.max_items));
  if (h_.half < 1 || h_.half > h_.max_items / 2 + 1) Damaged("half page " + std::to_string(h_.half));
  if (h_.root == 0 || h_.root % kNtxPageSize != 0 || uint64_t{h_.root} + kNtxPageSize > file_size_)
    Damaged("root page offset " + std::to_string(h_.root));
  g_.key_size = h_.key_size;
  g_.item_size = item_size;
  g_.max_items = h_.max_items;
  g_.half = h_.half;
  g_.slots_base = 2 + 2 * (h_.max_items + 1);
}

bool NtxIndex::Open(const std::string& path, OpenMode mode, const FileOptions& files) {
  Close();
  if (!file_.Open(path, mode, files)) return false;
  mode_ = mode;
  try {
    if (mode != OpenMode::kExclusive) {
      // The header is only consistent under the index lock.
      BeginOp(false);
      EndOp(false);
    } else {
      ReadHeader();
    }
  } catch (...) {
    Close();
    throw;
  }
  return true;
}

void NtxIndex::Create(const std::string& path, const NtxOptions& options, const FileOptions& files) {
  Close();
  h_ = NewNtxHeader(path, options);
  h_.root = kNtxPageSize;
  std::array<uint8_t, 2 * kNtxPageSize> bytes{};
  EncodeNtxHeader(h_, bytes.data());
  NtxGeometry g{h_.key_size, h_.key_size + 8, h_.max_items, h_.half, 2 + 2 * (h_.max_items + 1)};
  NtxPageRef(bytes.data() + kNtxPageSize, g).Format(0);
  file_.Create(path, files);
  file_.WriteAt(0, bytes.data(), bytes.size());
  mode_ = OpenMode::kExclusive;
  ReadHeader();
}

void NtxIndex::Close() {
  if (file_.is_open() && unflushed_) {
    try {
      Flush();
    } catch (...) {
      file_.Close();
      throw;
    }
  }
  unflushed_ = false;
  stale_ = false;
  holds_ = 0;
  file_.Close();
  spare_.clear();
  spare_pending_.clear();
  h_ = NtxHeader{};
  h_.key_size = 0;
  cache_.clear();
  dirty_.clear();
  stack_.clear();
  valid_ = false;
  locked_ = false;
  ++generation_;
}

std::string NtxIndex::FitKey(std::string_view key) const {
  std::string k(key.substr(0, static_cast<size_t>(h_.key_size)));
  k.resize(static_cast<size_t>(h_.key_size), ' ');
  return k;
}

// ---------------------------------------------------------------------------
// Operations, locks and the page cache

uint32_t NtxIndex::LockOffset() const {
  return static_cast<uint32_t>((h_.signature & 0x10) ? kNewLockOffset : kLockBase);
}

void NtxIndex::BeginOp(bool update) {
  if (!file_.is_open()) throw StoreError("", "index not open");
  if (update && mode_ == OpenMode::kReadOnly) throw StoreError(file_.path(), "index opened read-only");
  const bool held = holds_ > 0 && locked_;
  if (held && !stale_) return;  // locked and checked when the hold began
  if (cache_.size() > kCachePages) {
    if (unflushed_) WritePending();
    cache_.clear();
  }
  if (mode_ == OpenMode::kExclusive) {
    undo_.clear();
    undo_header_ = h_;
    undo_file_size_ = file_size_;
    return;
  }
  // The lock byte's offset depends on the signature; a signature change
  // between two operations is not something a writer does.
  const bool first = h_.key_size == 0;
  const uint64_t lock_at = first ? kLockBase : LockOffset();
  if (!held) file_.Lock(lock_at, 1, mode_ != OpenMode::kReadOnly);
  locked_ = true;
  try {
    if (!first && !stale_) {
      // Cheap path: only the counter tells whether anything changed.
      std::array<uint8_t, 4> head{};
      if (file_.ReadAt(0, head.data(), head.size()) == head.size() && NtxGet16(&head[2]) == h_.counter &&
          NtxGet16(&head[0]) == h_.signature)
        return;
    }
    const uint16_t before = h_.counter;
    stale_ = false;
    ReadHeader();
    if (first && LockOffset() != kLockBase) {
      // The signature asks for the other lock byte: move to it.
      file_.Unlock(kLockBase, 1);
      locked_ = false;
      file_.Lock(LockOffset(), 1, mode_ != OpenMode::kReadOnly);
      locked_ = true;
      ReadHeader();
    }
    if (first || h_.counter != before) {
      cache_.clear();
      ++generation_;
    }
  } catch (...) {
    AbortOp();
    throw;
  }
}

void NtxIndex::WritePending() {
  std::sort(dirty_.begin(), dirty_.end());
  for (uint32_t off : dirty_) {
    auto it = cache_.find(off);
    if (it == cache_.end() || !it->second->dirty) continue;
    NtxPageRef(it->second->b.data(), g_).ScrubUnused();
    file_.WriteAt(off, it->second->b.data(), kNtxPageSize);
    it->second->dirty = false;
  }
  dirty_.clear();
  std::array<uint8_t, 12> head{};
  NtxPut16(&head[0], h_.signature);
  NtxPut16(&head[2], h_.counter);
  NtxPut32(&head[4], h_.root);
  NtxPut32(&head[8], h_.free_head);
  file_.WriteAt(0, head.data(), head.size());
  unflushed_ = false;
}

void NtxIndex::Flush() {
  if (file_.is_open() && unflushed_) WritePending();
}

void NtxIndex::Hold() {
  if (mode_ == OpenMode::kExclusive || !file_.is_open()) return;
  if (holds_ == 0) BeginOp(false);
  ++holds_;
}

void NtxIndex::Release() {
  if (holds_ == 0) return;
  if (--holds_ == 0 && locked_) {
    file_.Unlock(LockOffset(), 1);
    locked_ = false;
  }
}

void NtxIndex::EndOp(bool update) {
  if (update) {
    h_.counter = static_cast<uint16_t>(h_.counter + 1);
    spare_.insert(spare_.end(), spare_pending_.begin(), spare_pending_.end());
    spare_pending_.clear();
    ++generation_;
    unflushed_ = true;
    if (mode_ != OpenMode::kExclusive) WritePending();
  }
  if (locked_ && holds_ == 0) {
    file_.Unlock(LockOffset(), 1);
    locked_ = false;
  }
}

void NtxIndex::AbortOp() {
  // Pages unlinked by the failed operation are still in the file's tree.
  spare_pending_.clear();
  if (mode_ == OpenMode::kExclusive) {
    for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) {
      if (it->second)
        cache_[it->first] = std::move(it->second);
      else
        cache_.erase(it->first);
    }
    undo_.clear();
    h_ = undo_header_;
    file_size_ = undo_file_size_;
  } else if (!dirty_.empty()) {
    // Pages and header fields changed in memory but not written no longer
    // match the file: the next operation reads them again.
    cache_.clear();
    dirty_.clear();
    stale_ = true;
  }
  ++generation_;
  if (locked_ && holds_ == 0) {
    file_.Unlock(LockOffset(), 1);
    locked_ = false;
  }
}

// Runs one operation under the index lock; an exception aborts it.
class NtxIndex::Op {
 public:
  Op(NtxIndex& ix, bool update) : ix_(ix), update_(update) { ix_.BeginOp(update); }
  ~Op() {
    if (!done_) ix_.AbortOp();
  }
  void Commit() {
    done_ = true;
    ix_.EndOp(update_);
  }

 private:
  NtxIndex& ix_;
  bool update_;
  bool done_ = false;
};

NtxPageRef NtxIndex::Load(uint32_t off) {
  auto it = cache_.find(off);
  if (it != cache_.end()) return NtxPageRef(it->second->b.data(), g_);
  if (off == 0 || off % kNtxPageSize != 0 || uint64_t{off} + kNtxPageSize > file_size_)
    Damaged("page offset " + std::to_string(off) + " outside the file");
  auto page = std::make_unique<Page>();
  if (file_.ReadAt(off, page->b.data(), kNtxPageSize) != kNtxPageSize) Damaged("short page at " + std::to_string(off));
  ++pages_read_;
  const uint8_t* b = page->b.data();
  const int n = NtxGet16(b);
  if (n > g_.max_items) Damaged("page " + std::to_string(off) + " holds " + std::to_string(n) + " keys");
  // Every table entry must name a distinct slot: then no two entries alias
  // and every access stays inside the page.
  std::array<bool, kNtxPageSize / 9 + 1> used{};
  for (int k = 0; k <= g_.max_items; ++k) {
    const int s = NtxGet16(b + 2 + 2 * k);
    const int rel = s - g_.slots_base;
    if (rel < 0 || rel % g_.item_size != 0 || rel / g_.item_size > g_.max_items ||
        used[static_cast<size_t>(rel / g_.item_size)])
      Damaged("page " + std::to_string(off) + " has a bad slot table");
    used[static_cast<size_t>(rel / g_.item_size)] = true;
  }
  NtxPageRef ref(page->b.data(), g_);
  cache_.emplace(off, std::move(page));
  return ref;
}

void NtxIndex::SaveUndo(uint32_t off) {
  if (mode_ != OpenMode::kExclusive) return;
  for (const auto& u : undo_)
    if (u.first == off) return;
  auto it = cache_.find(off);
  undo_.emplace_back(off, it == cache_.end() ? nullptr : std::make_unique<Page>(*it->second));
}

void NtxIndex::MarkDirty(uint32_t off) {
  SaveUndo(off);
  auto& p = cache_.at(off);
  if (!p->dirty) {
    p->dirty = true;
    dirty_.push_back(off);
  }
}

uint32_t NtxIndex::AllocPage() {
  uint32_t off = 0;
  if (h_.free_head != 0 && h_.free_head % kNtxPageSize == 0 && uint64_t{h_.free_head} + kNtxPageSize <= file_size_) {
    auto it = cache_.find(h_.free_head);
    std::array<uint8_t, kNtxPageSize> b{};
    bool zero;
    if (it != cache_.end()) {
      zero = std::all_of(it->second->b.begin(), it->second->b.end(), [](uint8_t c) { return c == 0; });
    } else {
      zero = file_.ReadAt(h_.free_head, b.data(), b.size()) == b.size() &&
             std::all_of(b.begin(), b.end(), [](uint8_t c) { return c == 0; });
    }
    if (zero) {
      off = h_.free_head;
      h_.free_head = 0;
    }
  }
  if (off == 0 && !spare_.empty()) {
    off = spare_.back();
    spare_.pop_back();
  }
  if (off == 0) {
    const uint64_t end = (file_size_ + kNtxPageSize - 1) / kNtxPageSize * kNtxPageSize;
    if (end + kNtxPageSize > 0xFFFFFC00ULL) throw StoreError(file_.path(), "index file full");
    off = static_cast<uint32_t>(end);
    file_size_ = end + kNtxPageSize;
  }
  SaveUndo(off);
  auto page = std::make_unique<Page>();
  NtxPageRef(page->b.data(), g_).Format(0);
  cache_[off] = std::move(page);
  MarkDirty(off);
  return off;
}

void NtxIndex::FreePage(uint32_t off) {
  // Zeroed either way, so that the keys it held leave the file.
  MarkDirty(off);
  cache_.at(off)->b.fill(0);
  if (h_.free_head != 0) {
    // Unlinked: no other handle can reach it, so this handle may reuse it.
    spare_pending_.push_back(off);
    return;
  }
  h_.free_head = off;
}

// ---------------------------------------------------------------------------
// Searching and the cursor

int NtxIndex::CompareEntry(std::string_view a, uint32_t ra, std::string_view b, uint32_t rb) const {
  int c = std::memcmp(a.data(), b.data(), static_cast<size_t>(h_.key_size));
  if (c != 0) return (c < 0) != h_.descending ? -1 : 1;
  return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

int NtxIndex::ComparePrefix(std::string_view key, std::string_view value) const {
  int c = std::memcmp(key.data(), value.data(), value.size());
  if (c == 0) return 0;
  return (c < 0) != h_.descending ? -1 : 1;
}

// Leaves the stack on the first entry >= (key, recno), or empty at the end.
void NtxIndex::LowerBoundEntry(std::string_view key, uint32_t recno) {
  stack_.clear();
  uint32_t off = h_.root;
  for (int depth = 0;; ++depth) {
    if (depth > kNtxMaxDepth) Damaged("tree deeper than " + std::to_string(kNtxMaxDepth) + " levels (a loop)");
    NtxPageRef p = Load(off);
    int lo = 0, hi = p.n();
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (CompareEntry(p.key(mid), p.recno(mid), key, recno) >= 0)
        hi = mid;
      else
        lo = mid + 1;
    }
    stack_.push_back({off, lo});
    if (lo < p.n() && CompareEntry(p.key(lo), p.recno(lo), key, recno) == 0) break;
    if (p.leaf()) break;
    off = p.child(lo);
    if (off == 0) Damaged("interior page " + std::to_string(stack_.back().page) + " lacks a child");
  }
  NormalizeForward();
}

void NtxIndex::LowerBoundPrefix(std::string_view value) {
  stack_.clear();
  uint32_t off = h_.root;
  for (int depth = 0;; ++depth) {
    if (depth > kNtxMaxDepth) Damaged("tree deeper than " + std::to_string(kNtxMaxDepth) + " levels (a loop)");
    NtxPageRef p = Load(off);
    int lo = 0, hi = p.n();
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (ComparePrefix(p.key(mid), value) >= 0)
        hi = mid;
      else
        lo = mid + 1;
    }
    stack_.push_back({off, lo});
    if (p.leaf()) break;
    off = p.child(lo);
    if (off == 0) Damaged("interior page " + std::to_string(stack_.back().page) + " lacks a child");
  }
  NormalizeForward();
}

void NtxIndex::DescendLeftmost(uint32_t off) {
  for (;;) {
    if (stack_.size() > kNtxMaxDepth) Damaged("tree deeper than " + std::to_string(kNtxMaxDepth) + " levels (a loop)");
    NtxPageRef p = Load(off);
    stack_.push_back({off, 0});
    if (p.leaf()) return;
    off = p.child(0);
  }
}

void NtxIndex::DescendRightmost(uint32_t off) {
  for (;;) {
    if (stack_.size() > kNtxMaxDepth) Damaged("tree deeper than " + std::to_string(kNtxMaxDepth) + " levels (a loop)");
    NtxPageRef p = Load(off);
    if (p.leaf()) {
      stack_.push_back({off, p.n() - 1});
      return;
    }
    stack_.push_back({off, p.n()});
    off = p.child(p.n());
    if (off == 0) Damaged("interior page lacks its right-most child");
  }
}

void NtxIndex::NormalizeForward() {
  while (!stack_.empty() && stack_.back().i >= Load(stack_.back().page).n()) stack_.pop_back();
}

void NtxIndex::NormalizeBackward() {
  while (!stack_.empty() && stack_.back().i < 0) {
    stack_.pop_back();
    if (!stack_.empty()) stack_.back().i -= 1;
  }
}

// Copies the entry under the stack into the cursor; false at the end.
bool NtxIndex::Settle() {
  stack_generation_ = generation_;
  valid_ = !stack_.empty();
  if (valid_) {
    NtxPageRef p = Load(stack_.back().page);
    cur_key_.assign(p.key(stack_.back().i));
    cur_recno_ = p.recno(stack_.back().i);
  }
  return valid_;
}

void NtxIndex::StepForward() {
  Level& top = stack_.back();
  NtxPageRef p = Load(top.page);
  if (p.leaf()) {
    ++top.i;
  } else {
    ++top.i;
    const uint32_t c = p.child(top.i);
    if (c == 0) Damaged("interior page " + std::to_string(top.page) + " lacks a child");
    DescendLeftmost(c);
  }
  NormalizeForward();
}

void NtxIndex::StepBackward() {
  Level& top = stack_.back();
  NtxPageRef p = Load(top.page);
  if (p.leaf()) {
    --top.i;
  } else {
    const uint32_t c = p.child(top.i);
    if (c == 0) Damaged("interior page " + std::to_string(top.page) + " lacks a child");
    DescendRightmost(c);
  }
  NormalizeBackward();
}

// The tree changed since the stack was built: find our place again from the
// remembered entry, which may itself be gone.
void NtxIndex::Relocate(bool forward) {
  LowerBoundEntry(cur_key_, cur_recno_);
  if (forward) {
    if (!stack_.empty()) {
      NtxPageRef p = Load(stack_.back().page);
      if (CompareEntry(p.key(stack_.back().i), p.recno(stack_.back().i), cur_key_, cur_recno_) == 0) StepForward();
    }
  } else if (stack_.empty()) {
    stack_.clear();
    DescendRightmost(h_.root);
    NormalizeBackward();
  } else {
    StepBackward();
  }
}

bool NtxIndex::First() {
  Op op(*this, false);
  stack_.clear();
  DescendLeftmost(h_.root);
  NormalizeForward();
  const bool r = Settle();
  op.Commit();
  return r;
}

bool NtxIndex::Last() {
  Op op(*this, false);
  stack_.clear();
  DescendRightmost(h_.root);
  NormalizeBackward();
  const bool r = Settle();
  op.Commit();
  return r;
}

bool NtxIndex::Next() {
  if (!valid_) return false;
  Op op(*this, false);
  if (stack_generation_ != generation_ || stack_.empty())
    Relocate(true);
  else
    StepForward();
  const bool r = Settle();
  op.Commit();
  return r;
}

bool NtxIndex::Prev() {
  if (!valid_) return false;
  Op op(*this, false);
  if (stack_generation_ != generation_ || stack_.empty())
    Relocate(false);
  else
    StepBackward();
  const bool r = Settle();
  op.Commit();
  return r;
}

bool NtxIndex::Seek(std::string_view value, bool soft) {
  Op op(*this, false);
  value = value.substr(0, static_cast<size_t>(h_.key_size));
  LowerBoundPrefix(value);
  bool found = false;
  if (!stack_.empty()) {
    NtxPageRef p = Load(stack_.back().page);
    found = ComparePrefix(p.key(stack_.back().i), value) == 0;
  }
  if (!found && !soft) stack_.clear();
  Settle();
  op.Commit();
  return found;
}

bool NtxIndex::SeekEntry(std::string_view key, uint32_t recno) {
  Op op(*this, false);
  const std::string k = FitKey(key);
  LowerBoundEntry(k, recno);
  Settle();
  op.Commit();
  return valid_ && cur_recno_ == recno && cur_key_ == k;
}

// ---------------------------------------------------------------------------
// Updates

bool NtxIndex::Insert(std::string_view key, uint32_t recno) {
  Op op(*this, true);
  const bool r = InsertLocked(FitKey(key), recno);
  op.Commit();
  return r;
}

bool NtxIndex::Delete(std::string_view key, uint32_t recno) {
  Op op(*this, true);
  const bool r = DeleteLocked(FitKey(key), recno);
  op.Commit();
  return r;
}

bool NtxIndex::Replace(std::string_view old_key, std::string_view new_key, uint32_t recno) {
  Op op(*this, true);
  const std::string o = FitKey(old_key), n = FitKey(new_key);
  bool r = true;
  if (o != n) {
    DeleteLocked(o, recno);
    r = InsertLocked(n, recno);
  } else {
    LowerBoundEntry(n, recno);
    r = !stack_.empty() && Load(stack_.back().page).recno(stack_.back().i) == recno &&
        Load(stack_.back().page).key(stack_.back().i) == n;
    if (!r) r = InsertLocked(n, recno);
  }
  op.Commit();
  return r;
}

namespace {
struct Item {
  uint32_t child;
  uint32_t recno;
  std::string key;
};
}  // namespace

bool NtxIndex::InsertLocked(std::string_view key, uint32_t recno) {
  if (h_.unique) {
    LowerBoundPrefix(key);
    if (!stack_.empty() && Load(stack_.back().page).key(stack_.back().i) == key) return false;
  }
  // Descend to the leaf where the entry belongs, remembering the path.
  std::vector<Level> path;
  uint32_t off = h_.root;
  for (int depth = 0;; ++depth) {
    if (depth > kNtxMaxDepth) Damaged("tree deeper than " + std::to_string(kNtxMaxDepth) + " levels (a loop)");
    NtxPageRef p = Load(off);
    int lo = 0, hi = p.n();
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (CompareEntry(p.key(mid), p.recno(mid), key, recno) >= 0)
        hi = mid;
      else
        lo = mid + 1;
    }
    if (lo < p.n() && CompareEntry(p.key(lo), p.recno(lo), key, recno) == 0) return false;
    path.push_back({off, lo});
    if (p.leaf()) break;
    off = p.child(lo);
    if (off == 0) Damaged("interior page " + std::to_string(path.back().page) + " lacks a child");
  }

  Item up{0, recno, std::string(key)};
  uint32_t up_right = 0;  // page that takes the place right of `up`
  for (int level = static_cast<int>(path.size()) - 1;; --level) {
    const uint32_t at = path[static_cast<size_t>(level)].page;
    const int i = path[static_cast<size_t>(level)].i;
    NtxPageRef p = Load(at);
    MarkDirty(at);
    if (p.n() < g_.max_items) {
      p.InsertAt(i, up.child, up.recno, up.key);
      if (up_right != 0) p.set_child(i + 1, up_right);
      return true;
    }
    // Full: split the max + 1 entries around the median, which moves up.
    std::vector<Item> items;
    items.reserve(static_cast<size_t>(g_.max_items) + 1);
    for (int k = 0; k < p.n(); ++k) items.push_back({p.child(k), p.recno(k), std::string(p.key(k))});
    uint32_t right_most = p.child(p.n());
    items.insert(items.begin() + i, up);
    if (up_right != 0) {
      if (i + 1 < static_cast<int>(items.size()))
        items[static_cast<size_t>(i) + 1].child = up_right;
      else
        right_most = up_right;
    }
    const int m = static_cast<int>(items.size()) / 2;
    const uint32_t right = AllocPage();
    p = Load(at);  // the cache may have rehashed; page bytes did not move
    p.Format(items[static_cast<size_t>(m)].child);
    for (int k = 0; k < m; ++k)
      p.Append(items[static_cast<size_t>(k)].child, items[static_cast<size_t>(k)].recno,
               items[static_cast<size_t>(k)].key);
    NtxPageRef r = Load(right);
    r.Format(right_most);
    for (int k = m + 1; k < static_cast<int>(items.size()); ++k)
      r.Append(items[static_cast<size_t>(k)].child, items[static_cast<size_t>(k)].recno,
               items[static_cast<size_t>(k)].key);
    up = {at, items[static_cast<size_t>(m)].recno, items[static_cast<size_t>(m)].key};
    up_right = right;
    if (level == 0) {
      const uint32_t root = AllocPage();
      NtxPageRef nr = Load(root);
      nr.Format(up_right);
      nr.Append(up.child, up.recno, up.key);
      h_.root = root;
      return true;
    }
  }
}

bool NtxIndex::DeleteLocked(std::string_view key, uint32_t recno) {
  LowerBoundEntry(key, recno);
  if (stack_.empty()) return false;
  std::vector<Level> path = stack_;
  NtxPageRef p = Load(path.back().page);
  const int i = path.back().i;
  if (CompareEntry(p.key(i), p.recno(i), key, recno) != 0) return false;
  // LowerBoundEntry stops at the page holding the entry, but normalization
  // may have popped levels only when at the end, which the check excludes.
  if (p.leaf()) {
    MarkDirty(path.back().page);
    p.RemoveAt(i);
  } else {
    // Take the predecessor (last entry of the left subtree) in its place.
    const uint32_t target = path.back().page;
    uint32_t off = p.child(i);
    for (;;) {
      if (path.size() > kNtxMaxDepth) Damaged("tree deeper than " + std::to_string(kNtxMaxDepth) + " levels (a loop)");
      if (off == 0) Damaged("interior page lacks a child");
      NtxPageRef c = Load(off);
      if (c.leaf()) {
        path.push_back({off, c.n() - 1});
        break;
      }
      path.push_back({off, c.n()});
      off = c.child(c.n());
    }
    NtxPageRef leaf = Load(path.back().page);
    if (leaf.n() == 0) Damaged("empty leaf page " + std::to_string(path.back().page));
    const int li = leaf.n() - 1;
    NtxPageRef t = Load(target);
    MarkDirty(target);
    t.set_entry(i, leaf.recno(li), leaf.key(li));
    MarkDirty(path.back().page);
    leaf.RemoveAt(li);
  }
  Rebalance(std::move(path));
  return true;
}

// Restores the minimum fill from the bottom of path upwards, borrowing from a
// sibling that has keys to spare or merging with one, and shrinks the root.
void NtxIndex::Rebalance(std::vector<Level> path) {
  for (size_t level = path.size() - 1; level > 0; --level) {
    const uint32_t off = path[level].page;
    NtxPageRef p = Load(off);
    if (p.n() >= g_.half) return;
    const uint32_t parent_off = path[level - 1].page;
    NtxPageRef parent = Load(parent_off);
    const int idx = path[level - 1].i;
    if (idx < 0 || idx > parent.n() || parent.child(idx) != off) Damaged("parent does not point to its child");
    MarkDirty(off);
    MarkDirty(parent_off);
    if (idx > 0) {
      const uint32_t left_off = parent.child(idx - 1);
      NtxPageRef left = Load(left_off);
      MarkDirty(left_off);
      if (left.n() > g_.half) {
        p.InsertAt(0, left.child(left.n()), parent.recno(idx - 1), parent.key(idx - 1));
        const int last = left.n() - 1;
        const uint32_t c = left.child(last);
        parent.set_entry(idx - 1, left.recno(last), left.key(last));
        left.RemoveAt(last);
        left.set_child(left.n(), c);
        return;
      }
    }
    if (idx < parent.n()) {
      const uint32_t right_off = parent.child(idx + 1);
      NtxPageRef right = Load(right_off);
      MarkDirty(right_off);
      if (right.n() > g_.half) {
        p.Append(p.child(p.n()), parent.recno(idx), parent.key(idx));
        p.set_child(p.n(), right.child(0));
        parent.set_entry(idx, right.recno(0), right.key(0));
        right.RemoveAt(0);
        return;
      }
    }
    // Merge with a sibling: left + separator + right fits in one page.
    int sep;
    uint32_t keep, gone;
    if (idx > 0) {
      sep = idx - 1;
      keep = parent.child(idx - 1);
      gone = off;
    } else {
      if (parent.n() == 0) Damaged("interior page without keys");
      sep = idx;
      keep = off;
      gone = parent.child(idx + 1);
    }
    NtxPageRef k = Load(keep);
    NtxPageRef gpage = Load(gone);
    if (k.n() + 1 + gpage.n() > g_.max_items) Damaged("pages too full to merge");
    MarkDirty(keep);
    k.Append(k.child(k.n()), parent.recno(sep), parent.key(sep));
    for (int j = 0; j < gpage.n(); ++j) k.Append(gpage.child(j), gpage.recno(j), gpage.key(j));
    k.set_child(k.n(), gpage.child(gpage.n()));
    parent.RemoveAt(sep);
    parent.set_child(sep, keep);
    FreePage(gone);
  }
  NtxPageRef root = Load(path[0].page);
  if (root.n() == 0 && !root.leaf()) {
    const uint32_t old = path[0].page;
    h_.root = root.child(0);
    FreePage(old);
  }
}

// ---------------------------------------------------------------------------
// Check

void NtxIndex::CheckPage(uint32_t off, int depth, int& leaf_depth, std::vector<uint32_t>& seen,
                         std::vector<NtxEntry>& out) {
  if (depth > kNtxMaxDepth) Damaged("tree deeper than " + std::to_string(kNtxMaxDepth) + " levels (a loop)");
  auto pos = std::lower_bound(seen.begin(), seen.end(), off);
  if (pos != seen.end() && *pos == off) Damaged("page " + std::to_string(off) + " is reached twice");
  seen.insert(pos, off);
  NtxPageRef p = Load(off);
  const int n = p.n();
  if (depth > 0 && n < g_.half) Damaged("page " + std::to_string(off) + " holds fewer than half a page of keys");
  const bool leaf = p.leaf();
  for (int i = 0; i <= n; ++i) {
    const uint32_t c = Load(off).child(i);
    if (leaf != (c == 0)) Damaged("page " + std::to_string(off) + " mixes leaf and child pointers");
    if (c != 0) CheckPage(c, depth + 1, leaf_depth, seen, out);
    if (i < n) {
      NtxPageRef q = Load(off);
      out.push_back({std::string(q.key(i)), q.recno(i)});
    }
  }
  if (leaf) {
    if (leaf_depth < 0)
      leaf_depth = depth;
    else if (leaf_depth != depth)
      Damaged("leaves at different depths");
  }
}

std::vector<NtxEntry> NtxIndex::Check() {
  Op op(*this, false);
  std::vector<NtxEntry> out;
  std::vector<uint32_t> seen;
  int leaf_depth = -1;
  CheckPage(h_.root, 0, leaf_depth, seen, out);
  for (size_t k = 1; k < out.size(); ++k) {
    const int c = CompareEntry(out[k - 1].key, out[k - 1].recno, out[k].key, out[k].recno);
    if (c >= 0) Damaged("entries out of order at position " + std::to_string(k));
    if (h_.unique && out[k - 1].key == out[k].key) Damaged("repeated key in a unique index");
  }
  op.Commit();
  return out;
}

void NtxIndex::CheckEachPage(uint32_t off, int depth, int& leaf_depth, std::vector<bool>& seen,
                             const std::function<void(std::string_view, uint32_t)>& each) {
  if (depth > kNtxMaxDepth) Damaged("tree deeper than " + std::to_string(kNtxMaxDepth) + " levels (a loop)");
  NtxPageRef p = Load(off);  // refuses an offset outside the file
  const size_t slot = off / kNtxPageSize;
  if (seen[slot]) Damaged("page " + std::to_string(off) + " is reached twice");
  seen[slot] = true;
  const int n = p.n();
  if (depth > 0 && n < g_.half) Damaged("page " + std::to_string(off) + " holds fewer than half a page of keys");
  const bool leaf = p.leaf();
  for (int i = 0; i <= n; ++i) {
    const uint32_t c = Load(off).child(i);
    if (leaf != (c == 0)) Damaged("page " + std::to_string(off) + " mixes leaf and child pointers");
    if (c != 0) CheckEachPage(c, depth + 1, leaf_depth, seen, each);
    if (i < n) {
      NtxPageRef q = Load(off);
      each(q.key(i), q.recno(i));
    }
  }
  if (leaf) {
    if (leaf_depth < 0)
      leaf_depth = depth;
    else if (leaf_depth != depth)
      Damaged("leaves at different depths");
  }
  if (depth > 0 && mode_ != OpenMode::kExclusive) cache_.erase(off);
}

uint64_t NtxIndex::CheckEach(const std::function<void(std::string_view key, uint32_t recno)>& each) {
  Op op(*this, false);
  std::vector<bool> seen(size_t(file_size_ / kNtxPageSize) + 1);
  int leaf_depth = -1;
  std::string last;
  uint32_t last_recno = 0;
  uint64_t k = 0;
  CheckEachPage(h_.root, 0, leaf_depth, seen, [&](std::string_view key, uint32_t recno) {
    if (k > 0) {
      if (CompareEntry(last, last_recno, key, recno) >= 0)
        Damaged("entries out of order at position " + std::to_string(k));
      if (h_.unique && last == key) Damaged("repeated key in a unique index");
    }
    last.assign(key);
    last_recno = recno;
    ++k;
    each(key, recno);
  });
  op.Commit();
  return k;
}

}  // namespace veldor::store
