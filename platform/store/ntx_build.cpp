/*
 * Builds an NTX index file in bulk from (key, record) pairs. Add packs each pair into a fixed-size
 * sort record in buf_; a descending index gets its key bytes complemented. Add writes a sorted run
 * to a temporary file whenever the records and their sort references would reach the budget.
 * Finish either sorts the buffer in memory or merges every run through a heap into one temporary
 * file; on the way it counts entries and, for a unique index, drops repeated keys. A Source then
 * feeds the records to TreeWriter, which writes pages children-first from page 1, so the root
 * comes last and the header at offset 0 is written after it.
 */
#include "platform/store/ntx_build.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <queue>

#include "platform/store/error.h"
#include "platform/store/file.h"

namespace veldor::store {

namespace {

// A sort reference: the first 8 bytes of a record (big-endian, so integer
// order is byte order) and where the record lies.
struct Ref {
  // The first 8 bytes packed big-endian, so comparing two prefixes as integers gives the same
  // order as memcmp over those bytes, and most comparisons never touch the buffer.
  uint64_t prefix;
  // Position of the record in the buffer counted in records, not bytes.
  uint32_t index;
};

uint64_t Prefix(const char* rec, size_t size) {
  uint64_t v = 0;
  // Bytes past size count as zero, so a record shorter than 8 bytes still gets a prefix that
  // orders like its bytes.
  for (size_t k = 0; k < 8; ++k) v = (v << 8) | (k < size ? static_cast<uint8_t>(rec[k]) : 0);
  return v;
}

class Reader {
 public:
  // A run file is read right after being written, so it is rewound to its first record.
  Reader(std::FILE* f, size_t rec_size) : f_(f), rec_(rec_size) { std::rewind(f_); }
  // Points at the next record, or returns nullptr at the end.
  const char* Next() {
    // Refills once every buffered record has been handed out; a read of zero records marks the
    // end.
    if (pos_ == len_) {
      buf_.resize(rec_ * 4096);
      len_ = std::fread(buf_.data(), rec_, 4096, f_);
      pos_ = 0;
      if (len_ == 0) return nullptr;
    }
    // The pointer stays valid only until the next refill overwrites the buffer, so a caller must
    // finish with a record before asking this Reader for another.
    return buf_.data() + rec_ * pos_++;
  }

 private:
  std::FILE* f_;
  size_t rec_;
  std::vector<char> buf_;
  size_t len_ = 0, pos_ = 0;
};

}  // namespace

// The sorted, de-duplicated entries, from memory or from one merged run.
class NtxBuilder::Source {
 public:
  // The records stay in buf, which must outlive this Source; refs gives their order.
  Source(const std::vector<char>& buf, std::vector<Ref> refs, size_t rec_size)
      : buf_(&buf), refs_(std::move(refs)), rec_(rec_size) {}
  // Reads a merged file whose records are already in final order.
  Source(std::FILE* f, size_t rec_size) : reader_(std::make_unique<Reader>(f, rec_size)), rec_(rec_size) {}
  const char* Next() {
    if (reader_) return reader_->Next();
    if (pos_ == refs_.size()) return nullptr;
    return buf_->data() + rec_ * refs_[pos_++].index;
  }

 private:
  const std::vector<char>* buf_ = nullptr;
  std::vector<Ref> refs_;
  std::unique_ptr<Reader> reader_;
  size_t rec_;
  size_t pos_ = 0;
};

// A sort record is the key plus 4 record bytes; the budget is raised to at least 4096 bytes so
// that a tiny budget still holds some records per run.
NtxBuilder::NtxBuilder(const std::string& path, const NtxOptions& options, size_t memory_budget)
    : path_(path),
      h_(NewNtxHeader(path, options)),
      rec_size_(static_cast<size_t>(h_.key_size) + 4),
      budget_(std::max<size_t>(memory_budget, 4096)) {}

NtxBuilder::~NtxBuilder() = default;

void NtxBuilder::Add(std::string_view key, uint32_t recno) {
  const size_t ks = static_cast<size_t>(h_.key_size);
  const size_t at = buf_.size();
  // Blank fill pads a short key: "AB" with key size 4 becomes "AB  ", followed by the record
  // bytes.
  buf_.resize(at + rec_size_, ' ');
  char* rec = buf_.data() + at;
  std::memcpy(rec, key.data(), std::min(ks, key.size()));
  // A descending index sorts complemented keys, so that one ascending sort
  // gives descending keys with ascending records within equal keys.
  if (h_.descending)
    for (size_t k = 0; k < ks; ++k) rec[k] = static_cast<char>(~static_cast<uint8_t>(rec[k]));
  // The record number is stored big-endian after the key, so a byte comparison of whole records
  // orders equal keys by ascending record number.
  for (int k = 0; k < 4; ++k) rec[ks + static_cast<size_t>(k)] = static_cast<char>(recno >> (24 - 8 * k));
  const size_t count = buf_.size() / rec_size_;
  // Counts the Ref array that SortedRefs allocates alongside the records, so sorting this buffer
  // also stays within the budget.
  if (buf_.size() + count * sizeof(Ref) >= budget_) SpillRun();
}

namespace {

std::vector<Ref> SortedRefs(const std::vector<char>& buf, size_t rec) {
  const size_t count = buf.size() / rec;
  std::vector<Ref> refs(count);
  for (size_t i = 0; i < count; ++i) refs[i] = {Prefix(buf.data() + rec * i, rec), static_cast<uint32_t>(i)};
  const char* base = buf.data();
  std::sort(refs.begin(), refs.end(), [base, rec](const Ref& a, const Ref& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    // A record of at most 8 bytes is fully compared by its prefix; otherwise the remaining bytes,
    // record number included, break ties.
    if (rec <= 8) return false;
    return std::memcmp(base + rec * a.index + 8, base + rec * b.index + 8, rec - 8) < 0;
  });
  return refs;
}

}  // namespace

// Writes the buffer as one sorted run in chunks of 4096 records. The FILE is kept open because a
// tmpfile is removed when it is closed.
void NtxBuilder::SpillRun() {
  std::vector<Ref> refs = SortedRefs(buf_, rec_size_);
  TempFile f(std::tmpfile());
  if (!f) throw StoreError(path_, "cannot create a temporary file for sorting");
  std::vector<char> out;
  out.reserve(rec_size_ * 4096);
  for (const Ref& r : refs) {
    out.insert(out.end(), buf_.begin() + static_cast<ptrdiff_t>(rec_size_ * r.index),
               buf_.begin() + static_cast<ptrdiff_t>(rec_size_ * (r.index + 1)));
    if (out.size() >= rec_size_ * 4096) {
      if (std::fwrite(out.data(), 1, out.size(), f.get()) != out.size())
        throw StoreError(path_, "cannot write a sort run");
      out.clear();
    }
  }
  if (!out.empty() && std::fwrite(out.data(), 1, out.size(), f.get()) != out.size())
    throw StoreError(path_, "cannot write a sort run");
  runs_.push_back(std::move(f));
  buf_.clear();
  // Releases the capacity as well, so the memory held between runs does not stay at its largest.
  buf_.shrink_to_fit();
}

namespace {

// Writes pages one after the other from page 1, in the order they are made.
class TreeWriter {
 public:
  TreeWriter(File& file, const NtxHeader& h, bool descending)
      : file_(file),
        g_{h.key_size, h.key_size + 8, h.max_items, h.half, 2 + 2 * (h.max_items + 1)},
        descending_(descending) {
    // cap_[0] = 0. A tree of height h has up to max_items+1 subtrees of height h-1 plus max_items
    // separators, so with max_items 9 the caps run 9, 99, 999. The table stops once a cap passes
    // 2^40.
    cap_.push_back(0);
    // cap_[h] = entries a tree of height h holds at most.
    while (cap_.back() < (uint64_t{1} << 40))
      cap_.push_back(cap_.back() * (static_cast<uint64_t>(h.max_items) + 1) + static_cast<uint64_t>(h.max_items));
  }

  // Writes a tree of count entries and returns the root's offset.
  uint32_t Write(uint64_t count, const std::function<const char*()>& next) {
    next_ = &next;
    int height = 1;
    while (cap_[static_cast<size_t>(height)] < count) ++height;
    // Picks the lowest height whose cap holds count: 400 entries at max 9 need height 3, since
    // cap_[2] is 99.
    const uint32_t root = Build(count, height);
    Flush();
    return root;
  }

 private:
  // Takes the next sorted record and undoes the descending complement. Running short means count
  // exceeded the entries the source holds.
  void Entry(std::string& key, uint32_t& recno) {
    const char* rec = (*next_)();
    if (rec == nullptr) throw StoreError(file_.path(), "sorted entries ran short");
    const size_t ks = static_cast<size_t>(g_.key_size);
    key.assign(rec, ks);
    if (descending_)
      for (char& c : key) c = static_cast<char>(~static_cast<uint8_t>(c));
    recno = 0;
    for (size_t k = 0; k < 4; ++k) recno = (recno << 8) | static_cast<uint8_t>(rec[ks + k]);
  }

  // Builds depth first so entries are consumed in key order: a child's entries, then its
  // separator, then the next child.
  uint32_t Build(uint64_t count, int height) {
    std::array<uint8_t, kNtxPageSize> page{};
    NtxPageRef p(page.data(), g_);
    std::string key;
    uint32_t recno = 0;
    if (height == 1) {
      p.Format(0);
      for (uint64_t k = 0; k < count; ++k) {
        Entry(key, recno);
        p.Append(0, recno, key);
      }
      return Emit(page);
    }
    const uint64_t child_cap = cap_[static_cast<size_t>(height - 1)];
    // The fewest children c with c*child_cap + (c-1) >= count: 99 entries with child_cap 9 give
    // (99+1+9)/10 = 10 children.
    const uint64_t children = (count + 1 + child_cap) / (child_cap + 1);
    // Entries left for the children once c-1 separators are taken: 99 - 9 = 90.
    const uint64_t below = count - (children - 1);
    std::vector<std::pair<uint32_t, std::pair<uint32_t, std::string>>> items;
    uint32_t right = 0;
    for (uint64_t c = 0; c < children; ++c) {
      // Spreads the remainder over the first children: 396 entries over 5 children give 80, 79,
      // 79, 79, 79.
      const uint64_t size = below / children + (c < below % children ? 1 : 0);
      const uint32_t child = Build(size, height - 1);
      // Every child but the last is followed by a separator taken from the stream; the last child
      // becomes the right-most pointer.
      if (c + 1 < children) {
        Entry(key, recno);
        items.push_back({child, {recno, key}});
      } else {
        right = child;
      }
    }
    // The page is formatted only after its children are built, because it needs every child's
    // offset.
    p.Format(right);
    for (auto& [child, e] : items) p.Append(child, e.first, e.second);
    return Emit(page);
  }

  uint32_t Emit(const std::array<uint8_t, kNtxPageSize>& page) {
    // Page 0 is the header, so the n-th page emitted lies at n*1024, counting from 1.
    const uint64_t off = kNtxPageSize * (1 + pages_);
    // Keeps every page end at or below 0xFFFFFC00, so each offset fits a 32-bit child pointer.
    if (off + kNtxPageSize > 0xFFFFFC00ULL) throw StoreError(file_.path(), "index file full");
    ++pages_;
    out_.insert(out_.end(), page.begin(), page.end());
    if (out_.size() >= 256 * kNtxPageSize) Flush();
    return static_cast<uint32_t>(off);
  }

  void Flush() {
    if (out_.empty()) return;
    // Flushed pages are contiguous from page 1, so the write offset follows from the number
    // already flushed.
    file_.WriteAt(kNtxPageSize * (1 + flushed_), out_.data(), out_.size());
    flushed_ += out_.size() / kNtxPageSize;
    out_.clear();
  }

  File& file_;
  NtxGeometry g_;
  bool descending_;
  std::vector<uint64_t> cap_;
  const std::function<const char*()>* next_ = nullptr;
  std::vector<uint8_t> out_;
  uint64_t pages_ = 0;
  uint64_t flushed_ = 0;
};

}  // namespace

uint64_t NtxBuilder::Finish(const FileOptions& files) {
  const size_t ks = static_cast<size_t>(h_.key_size);
  std::unique_ptr<Source> source;
  uint64_t count = 0;
  TempFile merged;
  if (runs_.empty()) {
    std::vector<Ref> refs = SortedRefs(buf_, rec_size_);
    if (h_.unique) {
      // Keep the lowest record of each key: the first of each run of keys.
      size_t w = 0;
      for (size_t r = 0; r < refs.size(); ++r) {
        // Compares key bytes only, against the last kept ref. Equal keys are ordered by record
        // number, so the kept ref is the lowest record.
        if (w > 0 &&
            std::memcmp(buf_.data() + rec_size_ * refs[w - 1].index, buf_.data() + rec_size_ * refs[r].index, ks) == 0)
          continue;
        refs[w++] = refs[r];
      }
      refs.resize(w);
    }
    count = refs.size();
    source = std::make_unique<Source>(buf_, std::move(refs), rec_size_);
  } else {
    // Spills what remains so that every entry sits in a run.
    if (!buf_.empty()) SpillRun();
    // Merge every run into one, counting (and dropping repeated keys of a
    // unique index) on the way, since the tree's shape needs the count.
    merged.reset(std::tmpfile());
    if (!merged) throw StoreError(path_, "cannot create a temporary file for sorting");
    std::vector<std::unique_ptr<Reader>> readers;
    using Head = std::pair<const char*, size_t>;
    const size_t rec = rec_size_;
    // A greater-than comparison makes the priority queue yield the smallest whole record first.
    auto later = [rec](const Head& a, const Head& b) { return std::memcmp(a.first, b.first, rec) > 0; };
    std::priority_queue<Head, std::vector<Head>, decltype(later)> heap(later);
    for (auto& f : runs_) {
      readers.push_back(std::make_unique<Reader>(f.get(), rec_size_));
      if (const char* r = readers.back()->Next()) heap.push({r, readers.size() - 1});
    }
    std::vector<char> out, last;
    out.reserve(rec_size_ * 4096);
    while (!heap.empty()) {
      auto [r, which] = heap.top();
      heap.pop();
      // For a unique index, a record whose key equals the last written key is skipped; the heap
      // yields equal keys with ascending records, so the lowest record is the one kept.
      if (!(h_.unique && !last.empty() && std::memcmp(last.data(), r, ks) == 0)) {
        // Copied now because the reader advance at the end of this iteration may refill the buffer
        // that r points into.
        last.assign(r, r + rec_size_);
        out.insert(out.end(), r, r + rec_size_);
        ++count;
        if (out.size() >= rec_size_ * 4096) {
          if (std::fwrite(out.data(), 1, out.size(), merged.get()) != out.size())
            throw StoreError(path_, "cannot write a sort run");
          out.clear();
        }
      }
      if (const char* n = readers[which]->Next()) heap.push({n, which});
    }
    if (!out.empty() && std::fwrite(out.data(), 1, out.size(), merged.get()) != out.size())
      throw StoreError(path_, "cannot write a sort run");
    // Pushes buffered writes into the file before the Source's Reader rewinds it.
    std::fflush(merged.get());
    // Closes the runs, which tmpfile removes; merged now holds every entry.
    runs_.clear();
    source = std::make_unique<Source>(merged.get(), rec_size_);
  }

  // A rebuild continues the update counter of the file it replaces, so that
  // a handle opened on the old file later never trusts pages it cached.
  {
    File old;
    try {
      std::array<uint8_t, 4> head{};
      // Header bytes 2..3 hold the old counter, little-endian. If the open fails or the read is
      // short, the counter keeps the new header's value.
      if (old.Open(path_, OpenMode::kReadOnly) && old.ReadAt(0, head.data(), head.size()) == head.size())
        h_.counter = static_cast<uint16_t>(NtxGet16(&head[2]) + 1);
    } catch (const StoreError&) {
      // No file yet: the counter starts at 0.
    }
  }
  File file;
  file.Create(path_, files);
  TreeWriter writer(file, h_, h_.descending);
  std::function<const char*()> next = [&source]() { return source->Next(); };
  h_.root = writer.Write(count, next);
  std::array<uint8_t, kNtxPageSize> head{};
  EncodeNtxHeader(h_, head.data());
  // The header is written after the pages because it carries the root offset that Write returns.
  file.WriteAt(0, head.data(), head.size());
  // Cleared only now, because the in-memory Source points into this buffer.
  buf_.clear();
  return count;
}

}  // namespace veldor::store
