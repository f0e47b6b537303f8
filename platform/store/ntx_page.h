#pragma once
// A view of one 1024-byte NTX index page (the layout is pictured in ntx.cpp).
// Internal to the NTX engine: the index and its builder share it.

#include <cstdint>
#include <cstring>
#include <string_view>

namespace veldor::store {

inline constexpr uint32_t kNtxPageSize = 1024;

// Sizes shared by every page of one index, from its header.
struct NtxGeometry {
  int key_size = 0;
  int item_size = 0;   // key_size + 8
  int max_items = 0;   // keys a page can hold
  int half = 0;        // minimum keys of a non-root page
  int slots_base = 0;  // byte where the first item slot starts: 2 + 2*(max+1)
};

inline uint16_t NtxGet16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t NtxGet32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline void NtxPut16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void NtxPut32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Accessors over the bytes of a page that has already been validated (every
// slot offset inside the page). Positions i count in key order through the
// slot-offset table; position n is the slot of the right-most child.
class NtxPageRef {
 public:
  NtxPageRef(uint8_t* bytes, const NtxGeometry& g) : b_(bytes), g_(&g) {}

  int n() const { return NtxGet16(b_); }
  uint16_t slot(int i) const { return NtxGet16(b_ + 2 + 2 * i); }
  uint32_t child(int i) const { return NtxGet32(b_ + slot(i)); }
  uint32_t recno(int i) const { return NtxGet32(b_ + slot(i) + 4); }
  std::string_view key(int i) const {
    return {reinterpret_cast<const char*>(b_ + slot(i) + 8), static_cast<size_t>(g_->key_size)};
  }
  bool leaf() const { return child(0) == 0; }

  void set_child(int i, uint32_t c) { NtxPut32(b_ + slot(i), c); }
  void set_entry(int i, uint32_t recno, std::string_view key) {
    NtxPut32(b_ + slot(i) + 4, recno);
    std::memcpy(b_ + slot(i) + 8, key.data(), static_cast<size_t>(g_->key_size));
  }

  // Inserts an entry at position i (0..n) whose left child is `child`, by
  // taking the free slot of table entry n+1 and shifting the table, so slots
  // never move. Requires n < max_items.
  void InsertAt(int i, uint32_t child, uint32_t recno, std::string_view key) {
    const int cnt = n();
    const uint16_t free_slot = slot(cnt + 1);
    std::memmove(b_ + 2 + 2 * (i + 1), b_ + 2 + 2 * i, static_cast<size_t>(2 * (cnt + 1 - i)));
    NtxPut16(b_ + 2 + 2 * i, free_slot);
    NtxPut16(b_, static_cast<uint32_t>(cnt + 1));
    set_child(i, child);
    set_entry(i, recno, key);
  }

  // Removes entry i (< n) and its left child pointer; its slot goes to the
  // end of the table, so the table stays a permutation.
  void RemoveAt(int i) {
    const int cnt = n();
    const uint16_t gone = slot(i);
    std::memmove(b_ + 2 + 2 * i, b_ + 2 + 2 * (i + 1), static_cast<size_t>(2 * (g_->max_items - i)));
    NtxPut16(b_ + 2 + 2 * g_->max_items, gone);
    NtxPut16(b_, static_cast<uint32_t>(cnt - 1));
  }

  // Clears the page to n = 0 with the slot table in natural order and a right
  // child of `right`.
  void Format(uint32_t right) {
    std::memset(b_, 0, kNtxPageSize);
    for (int k = 0; k <= g_->max_items; ++k)
      NtxPut16(b_ + 2 + 2 * k, static_cast<uint32_t>(g_->slots_base + k * g_->item_size));
    set_child(0, right);
  }

  // Zeroes what slots without an entry still hold of entries removed or
  // moved away (the slot of the right-most child keeps its child), so that
  // no removed key is left in the file. A zeroed free page is left alone.
  void ScrubUnused() {
    if (n() == 0 && slot(0) == 0) return;
    for (int i = n(); i <= g_->max_items; ++i) {
      uint8_t* item = b_ + slot(i);
      const size_t keep = i == n() ? 4 : 0;
      std::memset(item + keep, 0, static_cast<size_t>(g_->item_size) - keep);
    }
  }

  // Appends an entry after the last one (requires n < max_items).
  void Append(uint32_t child, uint32_t recno, std::string_view key) {
    const uint32_t right = this->child(n());
    InsertAt(n(), child, recno, key);
    set_child(n(), right);
  }

 private:
  uint8_t* b_;
  const NtxGeometry* g_;
};

}  // namespace veldor::store
