// Fuzz target: the start-up undo of a save journal, against a small data
// folder (a table with its memo file and an index). Whatever the journal
// says, the undo writes only inside that folder's files, never grows them,
// and when it refuses the journal it has written nothing.
//
// Input: a flag byte (bit 0: a journal of the first format; bit 1: the
// table holds the images the entries announce, as a kill after the save's
// writes leaves it), then entries:
// a kind byte, a count of parts, and each part as a tag byte. Tags 0..7
// stand for what a fuzzer cannot guess (the folder's paths, a record's
// bytes, a number), tag 8 is raw bytes of a 2-byte length, tags 9..255 raw
// bytes of length tag - 9. The start entry and the sums are added here.

#include <string>
#include <vector>

#include "fuzz/fuzz.h"
#include "platform/store/error.h"
#include "platform/store/expr.h"
#include "platform/store/journal.h"

using namespace veldor;
namespace fs = std::filesystem;

namespace {
constexpr int kRecords = 12;
const char* const kFiles[] = {"T.DBF", "T.DBT", "TNOM.NTX"};

struct Folder {
  fs::path data, other, state;
  std::string files[3];  // as made
};

const Folder& Made() {
  static const Folder f = [] {
    Folder out;
    out.data = fuzz::Folder() / "data";
    out.other = fuzz::Folder() / "other";
    out.state = fuzz::Folder() / "state";
    fuzz::Clear(out.data);
    fuzz::MakeTable(out.data, kRecords, true, "TNOM.NTX");
    for (int i = 0; i < 3; ++i) out.files[i] = fuzz::Read(out.data / kFiles[i]);
    return out;
  }();
  return f;
}

std::string Num(uint64_t v) {
  std::string s(8, '\0');
  for (int i = 0; i < 8; ++i) s[size_t(i)] = char((v >> (8 * i)) & 0xFF);
  return s;
}

// Reads the input's entries; stops where it runs out.
std::vector<store::JournalEntry> Entries(const Folder& f, const uint8_t* p, const uint8_t* end) {
  std::vector<store::JournalEntry> out;
  const auto byte = [&p, end]() -> int { return p < end ? *p++ : -1; };
  const std::string& table = f.files[0];
  while (p + 2 <= end) {
    store::JournalEntry e{char(*p++), {}};
    const int parts = *p++ % 8;
    for (int i = 0; i < parts && p < end; ++i) {
      const int tag = byte();
      std::string part;
      switch (tag) {
        case 0: part = (f.data / "T.DBF").string(); break;
        case 1: part = (f.data / "T.DBT").string(); break;
        case 2: part = (f.data / "TNOM.NTX").string(); break;
        case 3: part = (f.other / "T.DBF").string(); break;
        case 4: part = (f.data / "X.NTX").string(); break;
        case 5: part = Num(uint64_t(std::max(byte(), 0))); break;        // a record number
        case 6: part = Num(uint64_t(std::max(byte(), 0)) * 512); break;  // a memo offset
        case 7: {  // the bytes of a record of the table as made (its header's lengths)
          const size_t header = uint8_t(table[8]) | size_t(uint8_t(table[9])) << 8;
          const size_t record = uint8_t(table[10]) | size_t(uint8_t(table[11])) << 8;
          const size_t r = size_t(std::max(byte(), 0)) % kRecords;
          if (header + (r + 1) * record <= table.size()) part = table.substr(header + r * record, record);
          break;
        }
        default: {
          size_t len = size_t(tag - 9);
          if (tag == 8) len = size_t(std::max(byte(), 0)) | size_t(std::max(byte(), 0)) << 8;
          len = std::min(len, size_t(end - p));
          part.assign(reinterpret_cast<const char*>(p), len);
          p += len;
        }
      }
      e.parts.push_back(std::move(part));
    }
    out.push_back(std::move(e));
  }
  return out;
}
uint64_t NumOf(std::string_view s) {
  uint64_t v = 0;
  for (size_t i = 0; i < 8 && i < s.size(); ++i) v |= uint64_t(static_cast<unsigned char>(s[i])) << (8 * i);
  return v;
}

// The table as made with the last image each change and append entry of
// the table announces written in its place (an append one past the count,
// counted), where it fits.
std::string Written(const Folder& f, const std::vector<store::JournalEntry>& entries) {
  std::string t = f.files[0];
  const size_t header = uint8_t(t[8]) | size_t(uint8_t(t[9])) << 8;
  const size_t record = uint8_t(t[10]) | size_t(uint8_t(t[11])) << 8;
  const std::string table = (f.data / "T.DBF").string();
  for (const store::JournalEntry& e : entries) {
    if ((e.kind != 'C' || e.parts.size() != 4) && (e.kind != 'A' || e.parts.size() != 3)) continue;
    const std::string& image = e.parts.back();
    const uint64_t count = NumOf(t.substr(4, 4));
    const uint64_t r = NumOf(e.parts[1]);
    if (e.parts[0] != table || image.size() != record || r < 1 || r > count + 1) continue;
    if (r == count + 1) {
      t.resize(header + size_t(count) * record);  // the end-of-file byte goes
      t += image;
      t += char(0x1A);
      const uint32_t n = uint32_t(r);
      for (int i = 0; i < 4; ++i) t[4 + size_t(i)] = char((n >> (8 * i)) & 0xFF);
    } else {
      t.replace(header + size_t(r - 1) * record, record, image);
    }
  }
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Folder& f = Made();
  if (size < 1) return 0;
  fuzz::Clear(f.data);
  fuzz::Clear(f.other);
  fuzz::Clear(f.state);
  for (int i = 0; i < 3; ++i) fuzz::Write(f.data / kFiles[i], f.files[i]);
  fuzz::Write(f.other / "T.DBF", f.files[0]);

  std::vector<store::JournalEntry> entries = {
      {'H', {data[0] & 1 ? "VELDOR-JOURNAL-1" : "VELDOR-JOURNAL-2", Num(0x5eed)}}};
  for (store::JournalEntry& e : Entries(f, data + 1, data + size)) entries.push_back(std::move(e));
  const fs::path journal = f.state / "JOURNAL";
  fuzz::Write(journal, store::JournalBytes(entries));
  std::string files[3] = {f.files[0], f.files[1], f.files[2]};  // before the undo
  if (data[0] & 2) {
    files[0] = Written(f, entries);
    fuzz::Write(f.data / "T.DBF", files[0]);
  }

  const store::JournalScope scope{f.data, {"T.DBF"}, {"TNOM.NTX"}};
  bool refused = false;
  try {
    store::Journal::Recover(journal.string(), scope);
  } catch (const store::JournalRefused&) {
    refused = true;
  } catch (const store::StoreError&) {
  }
  for (int i = 0; i < 3; ++i) {
    const std::string now = fuzz::Read(f.data / kFiles[i]);
    if (refused && now != files[i]) fuzz::Fault(std::string("a refused undo wrote to ") + kFiles[i]);
    if (i < 2 && now.size() > files[i].size()) fuzz::Fault(std::string("the undo grew ") + kFiles[i]);
  }
  if (fuzz::Read(f.other / "T.DBF") != f.files[0]) fuzz::Fault("the undo wrote outside the data folder");
  for (const fs::directory_entry& e : fs::directory_iterator(f.data)) {
    const std::string name = e.path().filename().string();
    if (name != "T.DBF" && name != "T.DBT" && name != "TNOM.NTX") fuzz::Fault("the undo made " + name);
  }
  if (refused && fs::exists(journal)) fuzz::Fault("a refused journal stayed in place");
  return 0;
}
