// Fuzz target: an index file beside a sound table. Attached (the check at
// open), walked both ways, sought, checked against its table.

#include "fuzz/fuzz.h"
#include "platform/store/error.h"
#include "platform/store/expr.h"
#include "platform/store/workspace.h"

using namespace veldor;

namespace {
// The walk limit stops an index whose order loops from hanging the run: 300 steps exceeds the 60
// records.
constexpr int kRecords = 60;
constexpr int kMaxSteps = 300;

// Built once per process and written afresh before each input, so every run starts from the same
// table.
const std::string& TableBytes() {
  static const std::string bytes = [] {
    const std::filesystem::path made = fuzz::Folder() / "made";
    fuzz::Clear(made);
    fuzz::MakeTable(made, kRecords, false);
    return fuzz::Read(made / "T.DBF");
  }();
  return bytes;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path table = fuzz::Folder() / "T.DBF", index = fuzz::Folder() / "I.NTX";
  fuzz::Write(table, TableBytes());
  const std::string bytes(fuzz::Text(data, size));
  fuzz::Write(index, bytes);
  store::Workspace ws;
  if (!ws.Use(table.string())) fuzz::Fault("the sound table did not open");
  store::WorkArea& a = ws.Current();
  // An index refused at open ends the run; only the store's two error types count as refusals, and
  // any other exception reaches the fuzzer.
  try {
    a.SetIndex(index.string());
  } catch (const store::StoreError&) {
    return 0;
  } catch (const store::ExprError&) {
    return 0;
  }
  const auto attempt = [](auto&& step) {
    try {
      step();
    } catch (const store::StoreError&) {
    } catch (const store::ExprError&) {
    }
  };
  attempt([&] {
    int steps = 0;
    for (a.GoTop(); !a.Eof() && steps < kMaxSteps; a.Skip()) ++steps;
  });
  attempt([&] {
    int steps = 0;
    for (a.GoBottom(); !a.Bof() && steps < kMaxSteps; a.Skip(-1)) ++steps;
  });
  // Seeks with values of each type, including ones unlike the key's type and an empty string,
  // under both settings of the second argument.
  for (const Value& v : {Value::Str("N3"), Value::Str(""), Value::Num(12.5), Value::Dat(Date::FromYmd(2024, 3, 1))}) {
    attempt([&] { a.Seek(v, true); });
    attempt([&] { a.Seek(v, false); });
  }
  attempt([&] { a.VerifyOrder(1); });
  ws.CloseAll();
  // Compared after the close, so a write made only when the table is closed is caught too.
  if (fuzz::Read(index) != bytes) fuzz::Fault("reading the index wrote to it");
  return 0;
}
