// Fuzz target: a table file as head office or a failing disk may leave it.
// Opened, walked, every field of every record read; a change it refuses
// leaves the file as it was.

#include <algorithm>

#include "fuzz/fuzz.h"
#include "platform/store/error.h"
#include "platform/store/expr.h"
#include "platform/store/workspace.h"

using namespace veldor;

namespace {
constexpr int64_t kMaxRecords = 500;  // records walked: enough for any page of a small file
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path table = fuzz::Folder() / "T.DBF";
  const std::string bytes(fuzz::Text(data, size));
  fuzz::Write(table, bytes);
  try {
    store::Workspace ws;
    if (ws.Use(table.string())) {
      store::WorkArea& a = ws.Current();
      const int64_t n = std::min(a.LastRec(), kMaxRecords);
      for (int64_t r = 1; r <= n; ++r) {
        a.Goto(r);
        for (int f = 0; f < a.FieldCount(); ++f)
          if (a.Fields()[size_t(f)].type != 'M') a.FieldGet(f);
      }
      int64_t steps = 0;
      for (a.GoTop(); !a.Eof() && steps < kMaxRecords; a.Skip()) ++steps;
    }
  } catch (const store::StoreError&) {
  }
  if (fuzz::Read(table) != bytes) fuzz::Fault("reading the table wrote to it");

  // A change: appended, its fields set, written back. Refused, it leaves
  // the file as it was.
  try {
    store::Workspace ws;
    if (ws.Use(table.string(), "", true)) {
      store::WorkArea& a = ws.Current();
      if (a.AppendBlank())
        for (int f = 0; f < a.FieldCount(); ++f)
          if (a.Fields()[size_t(f)].type == 'C') a.FieldPut(f, Value::Str("FUZZ"));
      ws.CloseAll();
    }
  } catch (const store::StoreError&) {
    if (fuzz::Read(table) != bytes) fuzz::Fault("a refused change wrote to the table");
  }
  return 0;
}
