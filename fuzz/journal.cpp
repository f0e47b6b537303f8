// Fuzz target: the start-up undo of a save journal, against a small data
// folder (a table with its memo file and an index). Whatever the journal
// says, the undo writes only inside that folder's files, never grows them,
// and when it refuses the journal it has written nothing.
//
// Input: a flag byte (bit 0: a journal of the first format), then entries:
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
        case 5: part = Num(uint64_t(std::max(byte(), 0))); break;  // a record number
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
    if (refused && now != f.files[i]) fuzz::Fault(std::string("a refused undo wrote to ") + kFiles[i]);
    if (i < 2 && now.size() > f.files[i].size()) fuzz::Fault(std::string("the undo grew ") + kFiles[i]);
  }
  if (fuzz::Read(f.other / "T.DBF") != f.files[0]) fuzz::Fault("the undo wrote outside the data folder");
  for (const fs::directory_entry& e : fs::directory_iterator(f.data)) {
    const std::string name = e.path().filename().string();
    if (name != "T.DBF" && name != "T.DBT" && name != "TNOM.NTX") fuzz::Fault("the undo made " + name);
  }
  if (refused && fs::exists(journal)) fuzz::Fault("a refused journal stayed in place");
  return 0;
}
