#pragma once
// Builds a new NTX index file in one pass from (key, record) pairs given in
// any order.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store/ntx.h"

namespace veldor::store {

// Sorting memory of a build before it spills sorted runs to temporary files.
inline constexpr size_t kNtxSortBudget = 64u << 20;

// Collects entries, sorts them (in memory up to the budget, then by merging
// sorted runs kept in temporary files) and writes the tree bottom-up.
//
// The tree is built with the fewest levels that hold the entries, and each
// page's entries split evenly between its children, so leaves are nearly
// full: a fresh index is compact and fast to read, and the first inserts into
// it split pages as usual. Equal keys keep ascending record order; a unique
// index keeps the lowest record of each key. The caller applies any FOR
// condition before Add; the header only stores its text.
class NtxBuilder {
 public:
  // Throws StoreError naming path when the options are out of range.
  NtxBuilder(const std::string& path, const NtxOptions& options, size_t memory_budget = kNtxSortBudget);
  ~NtxBuilder();
  NtxBuilder(const NtxBuilder&) = delete;
  NtxBuilder& operator=(const NtxBuilder&) = delete;

  // Adds one entry; the key is blank-padded or cut to the key size.
  void Add(std::string_view key, uint32_t recno);
  // Writes the index file (created or replaced) and returns the entry count.
  uint64_t Finish(const FileOptions& files = {});
  // Sorted runs spilled so far (for tests of the external sort).
  size_t runs() const { return runs_.size(); }

 private:
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  using TempFile = std::unique_ptr<std::FILE, FileCloser>;
  class Source;

  void SortBuffer();
  void SpillRun();

  std::string path_;
  NtxHeader h_;
  size_t rec_size_;  // sort key bytes + 4 record bytes
  size_t budget_;
  std::vector<char> buf_;  // records: sort key, then record (big-endian)
  std::vector<TempFile> runs_;
};

}  // namespace veldor::store
