// dBASE III memo file.
//
//   block 0 (header), 512 bytes:
//        0     4  next free block (uint32 LE) = blocks in use, header included
//        4    12  unused (old writers leave memory bytes here; never checked)
//       16     1  version 0x03
//       17   495  unused, written as zeros
//
//   block k >= 1, at k * 512:
//        text bytes ... 0x1A 0x1A, continuing over consecutive blocks
//        (ceil((length + 2) / 512) of them). No length, no links: a memo
//        ends at its first 0x1A, or at the end of the file (the last block
//        may be short).
//
//   A record's M field holds the number of the memo's first block, in
//   decimal text; blanks or 0 mean "no memo".

#include "platform/store/memo.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/store/error.h"

namespace veldor::store {
namespace {

constexpr char kMemoVersion = 0x03;
constexpr size_t kReadChunk = 4 * kMemoBlockSize;
// No memo the program or head office writes comes near this; a longer one
// is a missing end byte, not a text to load.
constexpr uint64_t kMaxMemoLength = 1 << 20;

uint32_t Get32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 | uint32_t(u[3]) << 24;
}
void Put32(char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = char((v >> (8 * i)) & 0xFF);
}

// A 0x1A byte inside a text would end the memo early for every reader, so
// such bytes are dropped.
std::string Storable(std::string_view text) {
  std::string data;
  data.reserve(text.size() + 2);
  for (char c : text)
    if (c != kMemoEnd) data.push_back(c);
  return data;
}

uint64_t BlocksFor(uint64_t bytes) { return (bytes + kMemoBlockSize - 1) / kMemoBlockSize; }

bool SameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

std::string MemoPathFor(const std::string& dbf_path) {
  namespace fs = std::filesystem;
  const fs::path p(dbf_path);
  const std::string ext = p.extension().string();
  const bool upper = !ext.empty() && std::isupper(static_cast<unsigned char>(ext.back()));
  fs::path preferred = p;
  preferred.replace_extension(upper ? ".DBT" : ".dbt");
  std::error_code ec;
  if (fs::exists(preferred, ec)) return preferred.string();
  const std::string wanted = preferred.filename().string();
  const fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (SameNoCase(name, wanted)) return (p.has_parent_path() ? p.parent_path() / name : fs::path(name)).string();
  }
  return preferred.string();
}

void MemoFile::Create(const std::string& path, const FileOptions& options) {
  file_.Create(path, options);
  char head[kMemoBlockSize] = {};
  Put32(head, 1);
  head[16] = kMemoVersion;
  file_.WriteAt(0, head, sizeof head);
}

bool MemoFile::Open(const std::string& path, OpenMode mode, const FileOptions& options) {
  File f;
  if (!f.Open(path, mode, options)) return false;
  file_ = std::move(f);
  try {
    ReadNextFree();
  } catch (...) {
    file_.Close();
    throw;
  }
  return true;
}

uint32_t MemoFile::ReadNextFree() const {
  char b[4];
  if (file_.ReadAt(0, b, 4) != 4) throw StoreError(file_.path(), "damaged memo file: no header");
  const uint32_t next = Get32(b);
  if (next == 0) throw StoreError(file_.path(), "damaged memo file: next free block is 0");
  // Appenders write the text before they advance the counter, so the file
  // may run past it for a moment, but never stop short of its last block.
  if (file_.Size() <= uint64_t(next - 1) * kMemoBlockSize)
    throw StoreError(file_.path(), "damaged memo file: next free block " + std::to_string(next) +
                                       " lies past the end of the file (" + std::to_string(file_.Size()) + " bytes)");
  return next;
}

uint32_t MemoFile::AppendBlock() const {
  const uint32_t next = ReadNextFree();
  // Blocks past next-free are text another writer has not counted yet, or
  // one a killed writer never will: the new text goes after them, so that
  // neither is overwritten, and next-free then moves past them.
  const uint64_t blocks = BlocksFor(file_.Size());
  if (blocks > 0xFFFFFFFFULL) throw StoreError(file_.path(), "memo file full");
  return std::max<uint32_t>(next, uint32_t(blocks));
}

bool MemoFile::AbandonTail() {
  const uint32_t next = ReadNextFree();
  const uint64_t blocks = (file_.Size() + kMemoBlockSize - 1) / kMemoBlockSize;
  if (blocks <= next) return false;
  if (blocks > 0xFFFFFFFFULL) throw StoreError(file_.path(), "memo file full");
  char b[4];
  Put32(b, uint32_t(blocks));
  file_.WriteAt(0, b, 4);
  return true;
}

std::string MemoFile::Read(uint32_t block) const {
  if (block == 0) return {};
  const uint32_t next = ReadNextFree();
  const uint64_t at = uint64_t(block) * kMemoBlockSize;
  if (block >= next || at >= file_.Size())
    throw StoreError(file_.path(), "damaged memo file: block " + std::to_string(block) +
                                       " lies past the end (next free block is " + std::to_string(next) + ")");
  std::string out;
  char buf[kReadChunk];
  for (uint64_t pos = at;;) {
    const size_t got = file_.ReadAt(pos, buf, sizeof buf);
    for (size_t i = 0; i < got; ++i)
      if (buf[i] == kMemoEnd) {
        out.append(buf, i);
        return out;
      }
    out.append(buf, got);
    if (got < sizeof buf) return out;
    if (out.size() > kMaxMemoLength)
      throw StoreError(file_.path(), "damaged memo file: the memo at block " + std::to_string(block) +
                                         " has no end within " + std::to_string(kMaxMemoLength) + " bytes");
    pos += got;
  }
}

uint32_t MemoFile::Append(std::string_view text) {
  std::string data = Storable(text);
  if (data.empty()) return 0;
  data.push_back(kMemoEnd);
  data.push_back(kMemoEnd);
  const uint32_t block = AppendBlock();
  // Zero-pad the last block so that the next memo starts on a boundary even
  // if the file was left short by another writer.
  const size_t blocks = (data.size() + kMemoBlockSize - 1) / kMemoBlockSize;
  if (uint64_t(block) + blocks > 0xFFFFFFFFULL) throw StoreError(file_.path(), "memo file full");
  data.resize(blocks * kMemoBlockSize, '\0');
  file_.WriteAt(uint64_t(block) * kMemoBlockSize, data.data(), data.size());
  char b[4];
  Put32(b, block + uint32_t(blocks));
  file_.WriteAt(0, b, 4);
  return block;
}

uint32_t MemoFile::Replace(uint32_t block, std::string_view text) {
  std::string data = Storable(text);
  if (data.empty()) return 0;
  if (block == 0) return Append(data);
  // A record pointing at or past next-free holds a block nobody counted
  // (every writer advances next-free before it writes the record): that is
  // damage, refused before anything is written.
  const uint32_t next = ReadNextFree();
  if (block >= next)
    throw StoreError(file_.path(), "damaged memo file: a record points at block " + std::to_string(block) +
                                       ", past the end (next free block is " + std::to_string(next) + ")");
  std::string old;
  try {
    old = Read(block);
  } catch (const StoreError&) {
    // A memo with no end in sight: the new text goes where nothing can be hit.
    return Append(data);
  }
  if (old == data) return block;
  // The blocks holding any byte of the old text are the memo's own; a
  // memo starts on a block boundary, so nothing else lives in them.
  const uint64_t had = std::max<uint64_t>(1, BlocksFor(old.size()));
  if (data.size() > old.size() || BlocksFor(data.size() + 2) > had || block + had > ReadNextFree()) return Append(data);
  // Zero what is left of the old text and its end bytes, so that no tail of
  // it reads as text to a tool that ignores the end mark.
  const size_t end = std::max(data.size() + 2, size_t(std::min<uint64_t>(old.size() + 2, had * kMemoBlockSize)));
  data.push_back(kMemoEnd);
  data.push_back(kMemoEnd);
  data.resize(end, '\0');
  file_.WriteAt(uint64_t(block) * kMemoBlockSize, data.data(), data.size());
  return block;
}

void MemoFile::CheckBlocks(std::vector<uint32_t> blocks) const {
  std::sort(blocks.begin(), blocks.end());
  blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
  if (!blocks.empty() && blocks.front() == 0) blocks.erase(blocks.begin());
  if (blocks.empty()) return;
  const uint32_t next = ReadNextFree();
  const uint64_t size = file_.Size();
  for (const uint32_t b : blocks)
    if (b >= next || uint64_t(b) * kMemoBlockSize >= size)
      throw StoreError(file_.path(), "damaged memo file: block " + std::to_string(b) +
                                         " lies past the end (next free block is " + std::to_string(next) + ")");
  // The memos still looking for their end byte are blocks[open..];
  // blocks[open] is the oldest of them.
  constexpr size_t kPiece = 8u << 20;
  std::vector<char> buf(kPiece);
  size_t open = 0, started = 0;  // blocks[open..started) have begun before the piece's end
  uint64_t pos = uint64_t(blocks[0]) * kMemoBlockSize;
  while (open < blocks.size()) {
    if (open == started) pos = std::max(pos, uint64_t(blocks[open]) * kMemoBlockSize);  // skip unused blocks
    const size_t got = file_.ReadAt(pos, buf.data(), buf.size());
    if (got == 0) return;  // a memo running to the end of the file reads to there
    const uint64_t end = pos + got;
    while (started < blocks.size() && uint64_t(blocks[started]) * kMemoBlockSize < end) ++started;
    for (const char* p = buf.data(); open < started;) {
      const char* hit = static_cast<const char*>(std::memchr(p, kMemoEnd, size_t(buf.data() + got - p)));
      if (!hit) break;
      const uint64_t at = pos + uint64_t(hit - buf.data());
      while (open < started && uint64_t(blocks[open]) * kMemoBlockSize <= at) {
        if (at - uint64_t(blocks[open]) * kMemoBlockSize >= kMaxMemoLength + kReadChunk)
          throw StoreError(file_.path(), "damaged memo file: the memo at block " + std::to_string(blocks[open]) +
                                             " has no end within " + std::to_string(kMaxMemoLength) + " bytes");
        ++open;
      }
      p = hit + 1;
    }
    if (open < started && end - uint64_t(blocks[open]) * kMemoBlockSize >= kMaxMemoLength + kReadChunk)
      throw StoreError(file_.path(), "damaged memo file: the memo at block " + std::to_string(blocks[open]) +
                                         " has no end within " + std::to_string(kMaxMemoLength) + " bytes");
    if (got < buf.size()) return;
    pos = end;
  }
}

}  // namespace veldor::store
