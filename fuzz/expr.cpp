// Fuzz target: an expression as a representative or head office may type
// it. Compiled against a small table and evaluated on each record, then
// used as an index key and as the condition of a copy (veldor-db copy
// --for).

#include "fuzz/fuzz.h"
#include "platform/store/error.h"
#include "platform/store/expr.h"
#include "platform/store/workspace.h"

using namespace veldor;

namespace {
constexpr int kRecords = 6;
constexpr size_t kMaxText = 256;

const std::string& TableBytes() {
  static const std::string bytes = [] {
    const std::filesystem::path made = fuzz::Folder() / "made";
    fuzz::Clear(made);
    fuzz::MakeTable(made, kRecords, false);
    return fuzz::Read(made / "T.DBF");
  }();
  return bytes;
}

template <class Step>
void Attempt(Step&& step) {
  try {
    step();
  } catch (const store::StoreError&) {
  } catch (const store::ExprError&) {
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxText) return 0;
  const std::string text(fuzz::Text(data, size));
  const std::filesystem::path table = fuzz::Folder() / "T.DBF";
  fuzz::Write(table, TableBytes());
  store::Workspace ws;
  if (!ws.Use(table.string())) fuzz::Fault("the sound table did not open");
  store::WorkArea& a = ws.Current();
  Attempt([&] {
    const store::Expr e = store::Expr::Compile(text, ws, a.number());
    if (e.empty()) return;
    for (int r = 1; r <= kRecords; ++r) {
      a.Goto(r);
      Attempt([&] { e.Eval(ws); });
    }
  });
  Attempt([&] { a.CreateIndex((fuzz::Folder() / "E.NTX").string(), text); });
  Attempt([&] { a.ClearIndexes(); });
  Attempt([&] { a.CopyTo((fuzz::Folder() / "OUT.DBF").string(), text); });
  return 0;
}
