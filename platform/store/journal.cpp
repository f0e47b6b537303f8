// Rollback journal.
//
// Constraint: a save writes several records of several shared tables, their
// memo blocks and their indexes, one positioned write at a time, and other
// stations and other xBase tools read and write the same files between our
// writes. The files keep their format: nothing in them may mark a save as
// pending, and no other tool would honour such a mark. Between the kill and
// the next start head office may deliver a table again, or a disk may fail:
// a journal's sums say its entries are whole, not that they still fit the
// folder.
//
// Rule: before the first write of each record, the station writes to its
// own journal file (in its state folder) the record's bytes before and the
// bytes it is about to write, and makes that durable; likewise the memo
// bytes a memo written in place covers, each record it appends, and the
// index files of each table it touches, with their keys. The save ends by
// flushing the files it wrote and clearing the journal's start entry (the
// file stays, so a save costs no change of the folder). A journal found
// with its start entry at the next start is a save cut in the middle, and
// is undone:
//   - a record goes back to its earlier bytes field by field (the deletion
//     flag counts as a field), and only where the field still holds a value
//     this station wrote: a field another station changed since the kill
//     keeps that station's value;
//   - an appended record still holding what we wrote is marked deleted (its
//     number stays used); one the header never counted is cut off the file;
//   - memo bytes written in place go back when they still hold ours; blocks
//     appended to a memo file are simply no longer referenced;
//   - each index touched is checked against its table and built again when
//     it is not exact (a kill may stop a page split half-way).
// Before its first write the undo checks every entry against the folder as
// it is now, and writes nothing unless all fit: each file is, by its name,
// a table, memo file or index the caller's scope (the catalogue) puts in
// the data folder, never another path; each table is there with the record
// length and fields the journal recorded; each record image is exactly a
// record long; record numbers lie inside the table (an append one past its
// count); memo blocks lie inside the memo file, with images that are not
// empty; each index key compiles against its table. A journal that fails
// is renamed "<journal>.refused" (kept for head office, who sees with
// `veldor-db verify` which save was half made) and the undo throws
// JournalRefused naming the table: the application stops there, telling
// the representative that head office must check the folder.
//
// File layout: a sequence of entries, each
//
//   0  u8   kind   'H' start, 'T' table, 'I' index, 'C' change, 'A' append,
//                  'M' memo written in place
//   1  u32  payload length
//   5  u32  FNV-1a of the save's salt, kind and payload (salt 0 for 'H')
//   9  ...  payload: its parts, each u32 length + bytes
//
// Parts: 'H' magic, salt; 'T' table path, memo path ("" when none), record
// length (u64), field list (per field: name, NUL, type, width u32,
// decimals u8); 'I' table, index path, key, condition, flags (unique,
// descending); 'C' table, record (u64), bytes before, bytes after; 'A'
// table, record, bytes; 'M' memo path, offset (u64), bytes there, bytes
// the write puts there. The table entry's path names the data folder.
//
// The start entry 'H' holds a magic text and the save's salt; a cleared
// journal has zeros in its place. The first format ("VELDOR-JOURNAL-1")
// recorded no layout in its table entries; a station may still hold one
// from before the change. It is undone under every check but the layout's:
// its images must still be exactly the table's record long, so a table
// delivered again with another record length refuses it; one of the same
// length and other fields is the one case it cannot tell. An entry is written in one write and
// synced before the write it announces; a torn or missing entry announces a
// write that never happened, so reading stops at the first entry whose
// checksum fails, and entries of a former save left past the end fail it
// under the new salt.
//
// Cost: one fdatasync of the journal before each record write and append
// of a save (two when a memo may be written in place; the start entry goes
// with the first), or one for a whole batch of record writes that keep
// their keys (WorkArea::BeginBatch); one per file written at the end of the
// save, and one for the clearing. The file is grown in steps ahead of its
// entries, so that a sync writes the entry's bytes, not the file's size.
// The undo's checks read each table's header and each memo file's size
// and compile each index key once: little beside the index check's scan.
//
// Tables in the journal's own folder (the station's local drive) are its
// private work files, remade by the tasks that use them: they are not
// journaled.
//
// What remains: a refused journal leaves its save half made until head
// office repairs the folder; a first-format journal cannot tell a table
// delivered again with the same record length. The undo is only as old as
// the last save: a power cut
// after the journal is cleared relies on the flush that preceded it. The
// index check reads the whole table of each index touched, so the first
// start after a kill costs a scan of those tables. An undo that cannot get
// a table's file lock (another station holding it for long) fails with a
// message and is tried again at the next start. A save that fails in the
// process (an exception) leaves its journal for the next start, and the
// station makes no other save until then. Indexes opened exclusively keep
// their pages in memory until flushed: a save flushes them (Commit or
// close of the area) before it ends.
#include "platform/store/journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/store/dbf.h"
#include "platform/store/error.h"
#include "platform/store/workarea.h"
#include "platform/store/workspace.h"

namespace veldor::store {

namespace {

// The first format's table entries held no layout: its journals are still
// undone, checked against the table's record length as it is now.
constexpr std::string_view kMagic = "VELDOR-JOURNAL-2";
constexpr std::string_view kMagicFirst = "VELDOR-JOURNAL-1";
constexpr size_t kEntryHead = 9;
// The journal file grows by this much at a time (see Journal::Put).
constexpr uint64_t kGrowth = 64 << 10;
// Longest memo text a before-image covers: a longer one is never written
// in place over a readable old text of this size anyway.
constexpr size_t kMemoSnapshotMax = size_t(1) << 20;
// How long the undo waits for a table's file lock before giving up.
constexpr auto kLockPatience = std::chrono::seconds(20);
constexpr auto kLockPause = std::chrono::milliseconds(20);

// FNV-1a of an entry, started from the save's salt: an entry a former save
// left past the current end never passes for one of this save.
uint32_t Fnv(uint64_t salt, char kind, std::string_view payload) {
  uint32_t h = 2166136261u;
  for (int i = 0; i < 8; ++i) {
    h ^= uint32_t((salt >> (8 * i)) & 0xFF);
    h *= 16777619u;
  }
  const auto mix = [&h](unsigned char c) {
    h ^= c;
    h *= 16777619u;
  };
  mix(static_cast<unsigned char>(kind));
  for (char c : payload) mix(static_cast<unsigned char>(c));
  return h;
}

void Put32(char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = char((v >> (8 * i)) & 0xFF);
}
uint32_t Get32(const char* p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<unsigned char>(p[i])) << (8 * i);
  return v;
}
std::string Num(uint64_t v) {
  std::string s(8, '\0');
  for (int i = 0; i < 8; ++i) s[size_t(i)] = char((v >> (8 * i)) & 0xFF);
  return s;
}
uint64_t NumOf(std::string_view s) {
  uint64_t v = 0;
  for (size_t i = 0; i < 8 && i < s.size(); ++i) v |= uint64_t(static_cast<unsigned char>(s[i])) << (8 * i);
  return v;
}

// A table's field list as its entry records it: per field, the name, a
// NUL, the type, the width (u32) and the decimals (u8).
std::string FieldsBlob(const std::vector<FieldDef>& fields) {
  std::string out;
  for (const FieldDef& f : fields) {
    out += f.name;
    out += '\0';
    out += f.type;
    out += Num(uint64_t(uint32_t(f.len))).substr(0, 4);
    out += char(f.dec & 0xFF);
  }
  return out;
}

// Flushes the file at path to disk, if it is there.
void SyncPath(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::fdatasync(fd);
  ::close(fd);
}

// Makes a file's creation or removal in its folder durable.
void SyncFolderOf(const std::string& path) {
  std::string dir = std::filesystem::path(path).parent_path().string();
  if (dir.empty()) dir = ".";
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The entries of the journal at path up to the first that fails its sum;
// none when it holds no start entry. `format` is 1 or 2.
std::vector<JournalEntry> ReadEntries(const std::string& path, int& format) {
  File f;
  f.Open(path, OpenMode::kReadOnly);
  std::string all(f.Size(), '\0');
  all.resize(f.ReadAt(0, all.data(), all.size()));
  std::vector<JournalEntry> out;
  size_t at = 0;
  uint64_t salt = 0;  // the start entry's own sum starts from 0
  while (at + kEntryHead <= all.size()) {
    const char kind = all[at];
    const uint32_t len = Get32(all.data() + at + 1);
    const uint32_t sum = Get32(all.data() + at + 5);
    if (at + kEntryHead + len > all.size()) break;
    const std::string_view payload(all.data() + at + kEntryHead, len);
    if (Fnv(salt, kind, payload) != sum) break;
    JournalEntry e{kind, {}};
    size_t p = 0;
    bool ok = true;
    while (p < payload.size()) {
      if (p + 4 > payload.size()) {
        ok = false;
        break;
      }
      const uint32_t n = Get32(payload.data() + p);
      p += 4;
      if (p + n > payload.size()) {
        ok = false;
        break;
      }
      e.parts.emplace_back(payload.substr(p, n));
      p += n;
    }
    if (!ok) break;
    if (out.empty()) {
      if (kind != 'H' || e.parts.size() < 2 || (e.parts[0] != kMagic && e.parts[0] != kMagicFirst)) return {};
      format = e.parts[0] == kMagic ? 2 : 1;
      salt = NumOf(e.parts[1]);
    }
    out.push_back(std::move(e));
    at += kEntryHead + len;
  }
  return out;
}

// The bytes of the memo starting at `block` as far as a write in its place
// may reach: its text, its two end bytes, to the end of its last block.
std::string MemoSnapshot(const std::string& memo, uint64_t offset) {
  File f;
  f.Open(memo, OpenMode::kReadOnly);
  std::string out;
  std::string chunk(kMemoBlockSize, '\0');
  for (uint64_t at = offset; out.size() < kMemoSnapshotMax; at += kMemoBlockSize) {
    const size_t got = f.ReadAt(at, chunk.data(), chunk.size());
    out.append(chunk.data(), got);
    if (got < chunk.size()) break;
    const size_t end = out.find("\x1A\x1A");
    if (end != std::string::npos) break;
  }
  return out;
}

// Waits for the whole-table lock of dbf.
void LockWholeTable(DbfFile& dbf) {
  const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
  while (!dbf.TryLockFile()) {
    if (std::chrono::steady_clock::now() >= deadline)
      throw StoreError(dbf.path(), "locked by another station for too long to be repaired");
    std::this_thread::sleep_for(kLockPause);
  }
}

// What the journal says of one record.
struct RecordStory {
  bool appended = false;
  std::string before;             // bytes before the save (empty when appended)
  std::vector<std::string> ours;  // every image this station wrote or was about to
};

struct TableStory {
  std::map<int64_t, RecordStory> records;
};

struct MemoStory {
  std::string before;
  std::vector<std::string> ours;
};

// Puts record r back as the story says; counts into rec.
void UndoRecord(DbfFile& dbf, int64_t count, int64_t r, const RecordStory& story, JournalRecovery& rec) {
  if (r > count) return;  // never counted: cut off below
  std::string cur;
  dbf.ReadRecord(r, cur);
  const auto ours = [&story](std::string_view bytes) {
    for (const std::string& o : story.ours)
      if (o == bytes) return true;
    return false;
  };
  if (story.appended) {
    if (cur[0] != kDeletedFlag && ours(cur)) {
      cur[0] = kDeletedFlag;
      dbf.WriteRecord(r, cur.data());
      ++rec.appends_deleted;
    }
    return;
  }
  if (cur == story.before) return;
  // Field by field: the deletion flag, then each field.
  std::vector<std::pair<int, int>> spans = {{0, 1}};
  for (size_t i = 0; i < dbf.fields().size(); ++i) spans.push_back({dbf.offset(int(i)), dbf.fields()[i].len});
  std::string out = cur;
  bool changed = false, foreign = false;
  for (const auto& [off, len] : spans) {
    const std::string_view now(cur.data() + off, size_t(len));
    const std::string_view was(story.before.data() + off, size_t(len));
    if (now == was) continue;
    bool mine = false;
    for (const std::string& o : story.ours) mine = mine || std::string_view(o.data() + off, size_t(len)) == now;
    if (mine) {
      std::memcpy(out.data() + off, was.data(), size_t(len));
      changed = true;
    } else {
      foreign = true;
    }
  }
  if (changed) {
    dbf.WriteRecord(r, out.data());
    ++rec.restored;
  }
  if (foreign) ++rec.kept;
}

// Checks one index against its table and builds it again when it is not
// exact; true when it was built again.
bool RepairIndex(const JournalIndex& ix, const FileOptions& files) {
  Workspace ws;
  ws.set_file_options(files);
  ws.set_deleted(false);
  if (!ws.Use(ix.table)) throw StoreError(ix.table, "cannot be opened to check its indexes");
  WorkArea& a = ws.Current();
  bool exact = false;
  try {
    a.SetIndex(ix.path);
    exact = a.VerifyOrder(1).empty();
  } catch (const StoreError&) {
    exact = false;  // missing, or damaged beyond opening
  } catch (const ExprError&) {
    exact = false;
  }
  if (exact) return false;
  a.ClearIndexes();
  a.CreateIndex(ix.path, ix.key_expr, ix.unique, ix.descending, ix.for_expr);
  return true;
}

}  // namespace

// --- writing -----------------------------------------------------------------

Journal::Journal(std::string path, FileOptions files)
    : path_(std::move(path)),
      files_(std::move(files)),
      folder_(std::filesystem::path(path_).parent_path().lexically_normal()) {}

Journal::~Journal() { Abandon(); }

void Journal::Begin() {
  if (pending_) throw StoreError(path_, "a save that failed awaits its undo at the next start");
  if (!file_.is_open()) {
    file_.Create(path_, files_);
    SyncFolderOf(path_);
  }
  announced_ = false;
  tables_.clear();
  synced_.clear();
  end_ = 0;
  salt_ = 0;
  Put('H', {kMagic, Num(++next_salt_)});
  salt_ = next_salt_;
  // Not waited for: it reaches the disk with the save's first announcement,
  // and until then the save has written nothing to undo.
  in_save_ = true;
}

void Journal::Clear() {
  const std::string zeros(kEntryHead, '\0');
  file_.WriteAt(0, zeros.data(), zeros.size());
  file_.Sync();
}

void Journal::Put(char kind, const std::vector<std::string_view>& parts) {
  std::string payload;
  for (std::string_view p : parts) {
    char n[4];
    Put32(n, uint32_t(p.size()));
    payload.append(n, 4);
    payload.append(p);
  }
  std::string entry(kEntryHead, '\0');
  entry[0] = kind;
  Put32(entry.data() + 1, uint32_t(payload.size()));
  Put32(entry.data() + 5, Fnv(salt_, kind, payload));
  entry += payload;
  // The file is grown ahead of its entries, in steps, so that a wait for an
  // entry is a wait for its bytes alone, not for the file's new size too.
  if (end_ + entry.size() > allocated_) allocated_ = file_.Size();
  if (end_ + entry.size() > allocated_) {
    const uint64_t grown = (end_ + entry.size() + kGrowth - 1) / kGrowth * kGrowth;
    const std::string zeros(size_t(grown - allocated_), '\0');
    file_.WriteAt(allocated_, zeros.data(), zeros.size());
    allocated_ = grown;
  }
  file_.WriteAt(end_, entry.data(), entry.size());
  end_ += entry.size();
}

void Journal::Sync() {
  if (file_.is_open()) file_.Sync();
}

bool Journal::Private(const std::string& file) const {
  return std::filesystem::path(file).parent_path().lexically_normal() == folder_;
}

void Journal::NoteArea(WorkArea& a) {
  if (!active() || Private(a.path()) || !tables_.insert(a.path()).second) return;
  const std::string memo = a.memo_path();
  Put('T', {a.path(), memo, Num(uint64_t(a.table().record_length())), FieldsBlob(a.Fields())});
  synced_.push_back(a.path());
  if (!memo.empty()) synced_.push_back(memo);
  for (int n = 1; n <= a.OrderCount(); ++n) {
    const NtxIndex& ix = a.OrderAt(n).index;
    const NtxHeader& h = ix.header();
    const std::string flags{char(h.unique ? 1 : 0), char(h.descending ? 1 : 0)};
    Put('I', {a.path(), ix.path(), h.key_expr, h.for_expr, flags});
    synced_.push_back(ix.path());
  }
}

void Journal::RecordChange(const std::string& table, int64_t r, std::string_view before, std::string_view after,
                           bool durable) {
  if (!active() || Private(table)) return;
  announced_ = true;
  Put('C', {table, Num(uint64_t(r)), before, after});
  if (durable) Sync();
}

void Journal::RecordAppend(const std::string& table, int64_t r, std::string_view rec) {
  if (!active() || Private(table)) return;
  announced_ = true;
  Put('A', {table, Num(uint64_t(r)), rec});
  Sync();
}

void Journal::MemoInPlace(const std::string& memo, uint32_t block, std::string_view text) {
  if (!active() || Private(memo)) return;
  announced_ = true;
  const uint64_t offset = uint64_t(block) * kMemoBlockSize;
  // What a write in place puts there: the text without end bytes, then two.
  std::string ours;
  for (char c : text)
    if (c != kMemoEnd) ours.push_back(c);
  ours.append(2, kMemoEnd);
  Put('M', {memo, Num(offset), MemoSnapshot(memo, offset), ours});
  Sync();
}

void Journal::Commit() {
  if (!active()) return;
  {
    // All at once, each on a thread of its own: the file system serves
    // flushes that wait together with one commit of its own journal,
    // rather than one after another. A thread that cannot be had leaves
    // its file to this one.
    std::vector<std::jthread> flushes;
    for (const std::string& p : synced_) {
      try {
        flushes.emplace_back([&p] { SyncPath(p); });
      } catch (const std::system_error&) {
        SyncPath(p);
      }
    }
  }
  in_save_ = false;
  Clear();
  tables_.clear();
  synced_.clear();
}

void Journal::Abandon() noexcept {
  if (!in_save_) return;
  in_save_ = false;
  if (announced_) {
    // Left for the next start; this process makes no other save.
    pending_ = true;
    file_.Close();
    return;
  }
  // A save that wrote nothing has nothing to undo.
  try {
    Clear();
  } catch (const std::exception&) {
    file_.Close();  // a start entry alone undoes nothing
  }
}

// --- recovery ----------------------------------------------------------------

namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::filesystem::path Normal(const std::filesystem::path& p) {
  std::error_code ec;
  const std::filesystem::path abs = std::filesystem::absolute(p, ec);
  return (ec ? p : abs).lexically_normal();
}

// True when `file` is, by its name, one of `names` in the scope's folder.
bool InFolder(const std::string& file, const std::filesystem::path& folder, const std::vector<std::string>& names) {
  if (file.empty()) return false;
  const std::filesystem::path p = Normal(file);
  if (p.parent_path() != folder) return false;
  const std::string name = Upper(p.filename().string());
  return std::any_of(names.begin(), names.end(), [&name](const std::string& n) { return Upper(n) == name; });
}

// The memo file name of a table file name ("CLIENT.DBF" -> "CLIENT.DBT").
std::string MemoNameOf(const std::string& table) {
  return Upper(std::filesystem::path(table).replace_extension(".DBT").filename().string());
}

// Why an entry cannot be undone: the table it belongs to, and the reason.
struct Refusal {
  std::string table;
  std::string why;
};

// Keeps the journal aside under a name that says so and throws the refusal.
[[noreturn]] void SetAside(const std::string& path, const Refusal& r) {
  std::string aside = path + ".refused";
  std::error_code ec;
  for (int n = 2; std::filesystem::exists(aside, ec); ++n) aside = path + ".refused-" + std::to_string(n);
  std::filesystem::rename(path, aside, ec);
  if (ec) throw StoreError(path, "cannot be set aside after its undo was refused: " + ec.message());
  SyncFolderOf(path);
  throw JournalRefused(r.table, r.why, aside);
}

// One table the journal names, as the folder holds it now.
struct TableNow {
  std::string memo;              // its memo file as the journal names it
  int64_t record_length = -1;    // as recorded; -1 in a journal of the first format
  std::vector<FieldDef> fields;  // as recorded (first format: none)
  bool fields_recorded = false;
  DbfFile dbf;
  int64_t count = 0;
  bool locked = false;
};

// Reads a field list back; false when the bytes are not one.
bool FieldsOfBlob(std::string_view blob, std::vector<FieldDef>& out) {
  size_t p = 0;
  while (p < blob.size()) {
    const size_t nul = blob.find('\0', p);
    if (nul == std::string_view::npos || nul + 7 > blob.size()) return false;
    FieldDef f;
    f.name = std::string(blob.substr(p, nul - p));
    f.type = blob[nul + 1];
    f.len = int(Get32(blob.data() + nul + 2));
    f.dec = static_cast<unsigned char>(blob[nul + 6]);
    out.push_back(std::move(f));
    p = nul + 7;
  }
  return true;
}

}  // namespace

JournalRefused::JournalRefused(const std::string& table, const std::string& why, std::string aside)
    : StoreError(table, "the last save could not be undone (" + why + "); its journal is kept as " + aside),
      why_(why),
      aside_(std::move(aside)) {}

JournalRecovery Journal::Recover(const std::string& path, const JournalScope& scope, const FileOptions& files,
                                 const std::function<void(const JournalRecovery&)>& before_removal) {
  JournalRecovery rec;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return rec;
  int format = 0;
  const std::vector<JournalEntry> entries = ReadEntries(path, format);
  if (entries.empty()) {
    // A journal cleared by its save's end.
    std::filesystem::remove(path, ec);
    return rec;
  }
  rec.found = true;
  const std::filesystem::path folder = Normal(scope.folder / "x").parent_path();

  // Every entry is checked against the folder as it is now before the
  // first write: a journal that names another file, or a table that is no
  // longer the one the save wrote, is set aside whole.
  std::map<std::string, TableNow> now;
  std::map<std::string, TableStory> tables;
  std::vector<std::string> table_order;
  std::vector<JournalIndex> indexes;
  std::map<std::pair<std::string, uint64_t>, MemoStory> memos;
  std::vector<std::pair<std::string, size_t>> images;  // table, image length
  const auto refuse = [&path](const std::string& table, const std::string& why) { SetAside(path, {table, why}); };
  const auto noted = [&](const std::string& table, char kind) {
    if (!now.contains(table)) refuse(table, std::string("entry '") + kind + "' names a table the save did not note");
  };
  for (size_t i = 1; i < entries.size(); ++i) {
    const JournalEntry& e = entries[i];
    const auto& p = e.parts;
    const std::string first = p.empty() ? path : p[0];
    switch (e.kind) {
      case 'T': {
        if (p.size() != (format >= 2 ? 4u : 2u)) refuse(first, "malformed table entry");
        if (!InFolder(p[0], folder, scope.tables)) refuse(p[0], "not a table of the data folder's catalogue");
        if (!p[1].empty() && !(Normal(p[1]).parent_path() == folder &&
                               Upper(Normal(p[1]).filename().string()) == MemoNameOf(Normal(p[0]).string())))
          refuse(p[0], "its memo file is not the one beside it");
        TableNow& t = now[p[0]];
        if (t.record_length >= 0 || t.fields_recorded) {
          // Noted again: it must say the same.
          if (format >= 2 && (int64_t(NumOf(p[2])) != t.record_length || t.memo != p[1]))
            refuse(p[0], "noted twice with different layouts");
          break;
        }
        t.memo = p[1];
        if (format >= 2) {
          t.record_length = int64_t(NumOf(p[2]));
          t.fields_recorded = FieldsOfBlob(p[3], t.fields);
          if (!t.fields_recorded) refuse(p[0], "malformed field list");
        }
        tables[p[0]];
        table_order.push_back(p[0]);
        break;
      }
      case 'I':
        if (p.size() != 5 || p[4].size() != 2) refuse(first, "malformed index entry");
        noted(p[0], 'I');
        if (!InFolder(p[1], folder, scope.indexes))
          refuse(p[0], "index " + p[1] + " is not an index of the data folder's catalogue");
        if (p[2].empty()) refuse(p[0], "index " + p[1] + " has no key");
        indexes.push_back({p[0], p[1], p[2], p[3], p[4][0] != 0, p[4][1] != 0});
        break;
      case 'C': {
        if (p.size() != 4) refuse(first, "malformed change entry");
        noted(p[0], 'C');
        RecordStory& s = tables[p[0]].records[int64_t(NumOf(p[1]))];
        if (!s.appended && s.ours.empty()) s.before = p[2];
        s.ours.push_back(p[3]);
        images.emplace_back(p[0], p[2].size());
        images.emplace_back(p[0], p[3].size());
        break;
      }
      case 'A': {
        if (p.size() != 3) refuse(first, "malformed append entry");
        noted(p[0], 'A');
        RecordStory& s = tables[p[0]].records[int64_t(NumOf(p[1]))];
        s.appended = true;
        s.ours.push_back(p[2]);
        images.emplace_back(p[0], p[2].size());
        break;
      }
      case 'M': {
        if (p.size() != 4) refuse(first, "malformed memo entry");
        const auto owner = std::find_if(now.begin(), now.end(),
                                        [&p](const auto& t) { return !p[0].empty() && t.second.memo == p[0]; });
        if (owner == now.end()) refuse(p[0], "not the memo file of a table the save noted");
        const uint64_t offset = NumOf(p[1]);
        if (offset < kMemoBlockSize || offset % kMemoBlockSize != 0 || p[2].empty() || p[3].size() < 2 ||
            p[2].size() > kMemoSnapshotMax + kMemoBlockSize)
          refuse(owner->first, "memo entry at offset " + std::to_string(offset) + " is not one a save writes");
        MemoStory& m = memos[{p[0], offset}];
        if (m.ours.empty()) m.before = p[2];
        m.ours.push_back(p[3]);
        break;
      }
      default: refuse(path, std::string("unknown entry kind ") + std::to_string(int(e.kind)));
    }
  }

  // The tables as they are now: there, sound, the layout the save wrote.
  for (const std::string& t : table_order) {
    TableNow& n = now[t];
    if (!std::filesystem::exists(t, ec)) refuse(t, "missing from the data folder");
    if (!n.dbf.Open(t, OpenMode::kShared, files)) throw StoreError(t, "held exclusively by another station");
    if (n.record_length >= 0 && n.record_length != n.dbf.record_length())
      refuse(t, "its record length is " + std::to_string(n.dbf.record_length()) + ", the save wrote records of " +
                    std::to_string(n.record_length));
    if (n.fields_recorded && n.fields != n.dbf.fields()) refuse(t, "its fields are not those the save wrote");
    if (!n.memo.empty() && !std::filesystem::exists(n.memo, ec)) refuse(t, "its memo file is missing");
    if (!tables[t].records.empty()) {
      LockWholeTable(n.dbf);
      n.locked = true;
    }
    n.count = n.dbf.ReadCount();
  }
  for (const auto& [table, len] : images)
    if (len != size_t(now[table].dbf.record_length()))
      refuse(table, "a record image of " + std::to_string(len) + " bytes, records of " +
                        std::to_string(now[table].dbf.record_length()));
  for (const auto& [t, story] : tables)
    for (const auto& [r, s] : story.records)
      if (r < 1 || r > now[t].count + (s.appended ? 1 : 0))
        refuse(t, "record " + std::to_string(r) + " lies outside the table (" + std::to_string(now[t].count) +
                      " records)");
  for (const auto& [where, m] : memos) {
    File f;
    const std::string& memo = where.first;
    const auto owner = std::find_if(now.begin(), now.end(), [&memo](const auto& t) { return t.second.memo == memo; });
    f.Open(memo, OpenMode::kReadOnly);
    if (where.second + m.before.size() > f.Size())
      refuse(owner->first, "memo entry at offset " + std::to_string(where.second) + " lies outside its memo file");
  }
  for (const JournalIndex& ix : indexes) {
    Workspace ws;
    ws.set_file_options(files);
    try {
      if (!ws.Use(ix.table)) throw StoreError(ix.table, "cannot be opened to check its indexes");
      ws.Current().SetFilter(ix.key_expr);  // compiled only: the area goes with ws
      if (!ix.for_expr.empty()) ws.Current().SetFilter(ix.for_expr);
    } catch (const ExprError& e) {
      refuse(ix.table, "index " + ix.path + " has a key that does not compile: " + e.what());
    }
  }

  // --- the undo itself -------------------------------------------------------
  for (const std::string& t : table_order) {
    const TableStory& story = tables[t];
    if (story.records.empty()) continue;
    rec.tables.push_back(t);
    DbfFile& dbf = now[t].dbf;
    const int64_t count = now[t].count;
    for (const auto& [r, s] : story.records) {
      const int64_t kept = rec.kept;
      UndoRecord(dbf, count, r, s, rec);
      if (rec.kept > kept) rec.kept_records.emplace_back(t, r);
    }
    // An append cut before its count was written leaves a record past the
    // count, which other tools refuse.
    const uint64_t end = uint64_t(dbf.header_length()) + uint64_t(count) * uint64_t(dbf.record_length());
    File probe;
    probe.Open(t, OpenMode::kReadOnly);
    if (probe.Size() > end + 1 && story.records.rbegin()->first > count) {
      dbf.SetCount(count, Date::FromYmd(dbf.year(), dbf.month(), dbf.day()));
      ++rec.appends_cut;
    }
    dbf.Sync();
  }
  for (const auto& [where, m] : memos) {
    File f;
    if (!f.Open(where.first, OpenMode::kShared, files))
      throw StoreError(where.first, "held exclusively by another station");
    std::string cur(m.before.size(), '\0');
    cur.resize(f.ReadAt(where.second, cur.data(), cur.size()));
    bool mine = false;
    for (const std::string& o : m.ours) {
      const size_t n = std::min(o.size(), cur.size());
      mine = mine || (n > 0 && std::string_view(o).substr(0, n) == std::string_view(cur).substr(0, n));
    }
    if (cur != m.before && mine) {
      f.WriteAt(where.second, m.before.data(), m.before.size());
      f.Sync();
      ++rec.memo_restored;
    }
  }
  for (auto& [t, n] : now) {
    if (n.locked) n.dbf.UnlockFile();
    n.dbf.Close();
  }
  for (const JournalIndex& ix : indexes)
    if (RepairIndex(ix, files)) rec.rebuilt.push_back(ix.path);

  if (before_removal) before_removal(rec);
  std::filesystem::remove(path, ec);
  if (ec) throw StoreError(path, "cannot be removed: " + ec.message());
  SyncFolderOf(path);
  return rec;
}

// --- the bytes, for tests and fuzzing ---------------------------------------

std::vector<JournalEntry> ReadJournal(const std::string& path) {
  int format = 0;
  return ReadEntries(path, format);
}

std::string JournalBytes(const std::vector<JournalEntry>& entries) {
  std::string out;
  uint64_t salt = 0;
  for (const JournalEntry& e : entries) {
    std::string payload;
    for (const std::string& p : e.parts) {
      char n[4];
      Put32(n, uint32_t(p.size()));
      payload.append(n, 4);
      payload += p;
    }
    char head[kEntryHead];
    head[0] = e.kind;
    Put32(head + 1, uint32_t(payload.size()));
    Put32(head + 5, Fnv(salt, e.kind, payload));
    out.append(head, kEntryHead);
    out += payload;
    if (out.size() == kEntryHead + payload.size() && e.kind == 'H' && e.parts.size() >= 2) salt = NumOf(e.parts[1]);
  }
  return out;
}

// --- the save ----------------------------------------------------------------

AtomicSave::AtomicSave(Workspace& ws) : ws_(ws) {
  if (ws_.journal_path().empty() || ws_.journal() != nullptr) return;
  journal_ = &ws_.StartJournal();
}

AtomicSave::~AtomicSave() {
  if (journal_ && !done_) ws_.EndJournal(false);
}

void AtomicSave::Commit() {
  if (!journal_ || done_) return;
  done_ = true;
  ws_.EndJournal(true);
}

}  // namespace veldor::store
