#include <cassert>
#include <vector>

#include "platform/store/error.h"
#include "protection/protection.h"
#include "toolkit/tables.h"

namespace veldor {
namespace {

constexpr std::string_view kFlagField = "CLISCRAMBL";

// Moves the current CLIENT record to the `scrambled` state. Head office's
// table decides the widths, so every field goes through the table as it is
// open; the pads themselves cut the processed bytes to 35 or 30.
void SetState(Session& s, double key, bool scrambled) {
  store::WorkArea& area = toolkit::OpenArea(s, toolkit::Table::kClient);
  if (area.Eof()) return;
  const int flag = area.FieldPos(kFlagField);
  if (flag < 0) throw store::StoreError(area.path(), "the customer table has no field CLISCRAMBL");
  const Value state = area.FieldGet(flag);
  if (state.is_bool() && state.logical() == scrambled) return;
  assert(area.IsLocked() && "the caller holds the customer's lock, or the table");

  std::vector<NamedText> fields;
  std::vector<int> positions;
  for (const ScrambledField& f : CustomerScrambledFields()) {
    const int pos = area.FieldPos(f.name);
    if (pos < 0 || area.Fields()[pos].type != 'C') continue;
    fields.push_back({f.name, area.FieldGet(pos).str()});
    positions.push_back(pos);
  }
  if (scrambled) {
    ScrambleCustomerFields(fields, key, area.RecNo());
  } else {
    UnscrambleCustomerFields(fields, key, area.RecNo());
  }
  for (size_t i = 0; i < fields.size(); ++i) area.FieldPut(positions[i], Value::Str(std::move(fields[i].value)));
  area.FieldPut(flag, Value::Bool(scrambled));
}

}  // namespace

double REC_SEED(Session& s, double key) { return RecordSeed(key, s.ws.Current().RecNo()); }

bool SCRAM_CLI(Session& s, double key) {
  SetState(s, key, true);
  return true;
}

bool UNSCRAM_CLI(Session& s, double key) {
  SetState(s, key, false);
  return true;
}

bool SPEEDO(Session& s, int row, int64_t total) {
  const int64_t recno = s.ws.Current().RecNo();
  const int64_t col = total == 0 ? 0 : 79 * recno / total;
  s.con.Say(row, static_cast<int>(col), std::string_view(&kSpeedoMark, 1));
  return true;
}

}  // namespace veldor
