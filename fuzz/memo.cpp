// Fuzz target: a memo file beside a sound table whose memo fields point
// where the input says. Every memo is read; a memo write it refuses leaves
// the table and the memo file as they were.
//
// Input: 2 bytes per record (its memo's block number), then the memo file.

#include <cstdio>

#include "fuzz/fuzz.h"
#include "platform/store/dbf.h"
#include "platform/store/error.h"
#include "platform/store/workspace.h"

using namespace veldor;

namespace {
constexpr int kRecords = 8;

struct Template {
  std::string table;
  size_t header = 0, record = 0, note = 0;  // lengths and the memo field's offset
};

const Template& Made() {
  static const Template t = [] {
    const std::filesystem::path made = fuzz::Folder() / "made";
    fuzz::Clear(made);
    fuzz::MakeTable(made, kRecords, true);
    Template out;
    out.table = fuzz::Read(made / "T.DBF");
    store::DbfFile dbf;
    dbf.Open((made / "T.DBF").string(), store::OpenMode::kReadOnly);
    out.header = size_t(dbf.header_length());
    out.record = size_t(dbf.record_length());
    out.note = size_t(dbf.offset(int(dbf.fields().size()) - 1));
    return out;
  }();
  return t;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Template& t = Made();
  if (size < 2 * kRecords) return 0;
  std::string table = t.table;
  for (int r = 0; r < kRecords; ++r) {
    const unsigned block = data[2 * r] | (unsigned(data[2 * r + 1]) << 8);
    char field[16];
    std::snprintf(field, sizeof field, "%10u", block);
    table.replace(t.header + size_t(r) * t.record + t.note, 10, field, 10);
  }
  const std::string memo(fuzz::Text(data + 2 * kRecords, size - 2 * kRecords));
  const std::filesystem::path table_path = fuzz::Folder() / "T.DBF", memo_path = fuzz::Folder() / "T.DBT";
  fuzz::Write(table_path, table);
  fuzz::Write(memo_path, memo);

  try {
    store::Workspace ws;
    if (ws.Use(table_path.string())) {
      store::WorkArea& a = ws.Current();
      for (int r = 1; r <= kRecords; ++r) {
        a.Goto(r);
        try {
          a.FieldGet("NOTE");
        } catch (const store::StoreError&) {
          // one damaged memo: the others are still read
        }
      }
    }
  } catch (const store::StoreError&) {
  }
  if (fuzz::Read(table_path) != table || fuzz::Read(memo_path) != memo) fuzz::Fault("reading memos wrote to them");

  // One memo written: a longer text (a new block) or a shorter one (in
  // place), as the input's first byte says.
  try {
    store::Workspace ws;
    if (ws.Use(table_path.string(), "", true)) {
      store::WorkArea& a = ws.Current();
      a.Goto(1);
      a.FieldPut("NOTE", Value::Str(data[0] & 1 ? std::string(700, 'y') : std::string("z")));
      ws.CloseAll();
    }
  } catch (const store::StoreError&) {
    if (fuzz::Read(table_path) != table || fuzz::Read(memo_path) != memo)
      fuzz::Fault("a refused memo write changed the files");
  }
  return 0;
}
