/*
 * Scrambles or unscrambles the character fields of the current CLIENT record in place, and
 * registers SCRAMBLE, RANDOM and REC_SEED as expression functions. SetState reads every listed
 * customer field the table holds as characters, passes the texts with the key and record number to
 * the protection routines, then writes them back and sets CLISCRAMBL last. The flag makes a second
 * call in the same direction a no-op. SCRAMBLE and RANDOM also register streaming hooks, so the
 * expression engine can draw pad bytes one at a time and combine them with the text.
 */
#include <algorithm>
#include <cassert>
#include <span>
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
  // No current record: nothing is read, changed or flagged.
  if (area.Eof()) return;
  const int flag = area.FieldPos(kFlagField);
  // Thrown before any field is read or written, so the record stays as it was.
  if (flag < 0) throw store::StoreError(area.path(), "the customer table has no field CLISCRAMBL");
  const Value state = area.FieldGet(flag);
  // A flag already in the wanted state ends here, so scrambling twice never scrambles the bytes
  // twice; a non-logical value goes on to the change.
  if (state.is_bool() && state.logical() == scrambled) return;
  assert(area.IsLocked() && "the caller holds the customer's lock, or the table");

  std::vector<NamedText> fields;
  std::vector<int> positions;
  for (const ScrambledField& f : CustomerScrambledFields()) {
    const int pos = area.FieldPos(f.name);
    // A listed field the table lacks, or holds in another type, is skipped, and `fields` and
    // `positions` stay parallel.
    if (pos < 0 || area.Fields()[pos].type != 'C') continue;
    fields.push_back({f.name, area.FieldGet(pos).str()});
    positions.push_back(pos);
  }
  if (scrambled) {
    ScrambleCustomerFields(fields, key, area.RecNo());
  } else {
    UnscrambleCustomerFields(fields, key, area.RecNo());
  }
  // Writes each text back at the position it came from; the flag follows only once every field is
  // in place.
  for (size_t i = 0; i < fields.size(); ++i) area.FieldPut(positions[i], Value::Str(std::move(fields[i].value)));
  area.FieldPut(flag, Value::Bool(scrambled));
}

std::string_view StrArg(std::span<const Value> a, size_t i) {
  // A missing or non-string argument yields an empty view; the view points into the argument's own
  // storage.
  return i < a.size() && a[i].is_str() ? std::string_view(a[i].str()) : std::string_view();
}
double NumArg(std::span<const Value> a, size_t i) { return i < a.size() && a[i].is_num() ? a[i].num() : 0; }
// A whole argument in [0, hi], truncated.
int WholeArg(std::span<const Value> a, size_t i, int hi) {
  const double v = NumArg(a, i);
  // Zero, negatives and NaN all fail `v > 0` and give 0.
  if (!(v > 0)) return 0;  // NaN too
  // E.g. hi 255: 30.7 gives 30, 300 gives 255.
  return v >= hi ? hi : static_cast<int>(v);
}

// RANDOM(seed, length, range), the lengths cut to what an expression may hold.
struct RandomArgs {
  double seed;
  int length;
  int range;
};
RandomArgs ReadRandomArgs(std::span<const Value> a) {
  // The seed passes through unclamped; the length is held to 65535 and the range to 255.
  return {NumArg(a, 0), WholeArg(a, 1, 65535), WholeArg(a, 2, 255)};
}

bool StartPad(std::span<const Value> a, const store::ExprCall&, store::ExprStreamState& state, size_t& length) {
  const RandomArgs r = ReadRandomArgs(a);
  length = static_cast<size_t>(r.length);
  // A zero length leaves the stream state empty; otherwise a PadStream seeded from the seed and
  // range serves NextPad.
  if (r.length > 0) state.Emplace(PadStream(r.seed, r.range));
  return true;
}
unsigned char NextPad(store::ExprStreamState& state) { return state.As<PadStream>().Next(); }
// Adds modulo 256: text 0xF0 with key 0x20 gives 0x110, kept as 0x10.
unsigned char AddPad(unsigned char text, unsigned char key) { return static_cast<unsigned char>((text + key) & 0xFF); }

}  // namespace

void RegisterScrambleFunctions(store::Workspace& ws) {
  // Each name is registered only when absent, so a second call keeps the first registration.
  if (ws.FindFunction("SCRAMBLE") == nullptr)
    ws.RegisterFunction("SCRAMBLE",
                        [](std::span<const Value> a, const store::ExprCall&) {
                          return Value::Str(SCRAMBLE(StrArg(a, 0), StrArg(a, 1)));
                        },
                        {.combine = AddPad});
  if (ws.FindFunction("RANDOM") == nullptr)
    ws.RegisterFunction("RANDOM",
                        [](std::span<const Value> a, const store::ExprCall&) {
                          const RandomArgs r = ReadRandomArgs(a);
                          return Value::Str(RANDOM(r.seed, r.length, r.range));
                        },
                        {.start = StartPad, .next = NextPad});
  if (ws.FindFunction("REC_SEED") == nullptr)
    ws.RegisterFunction("REC_SEED", [](std::span<const Value> a, const store::ExprCall& call) {
      // Uses the record number of the expression's home area rather than the workspace's current
      // area.
      return Value::Num(RecordSeed(NumArg(a, 0), call.env.RecNo(call.home_area)));
    });
}

// Takes the record number from the workspace's current area.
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
  // Integer division: record 5 of 10 gives 395 / 10 = 39; a zero total puts the mark in column 0.
  const int64_t col = total == 0 ? 0 : 79 * recno / total;
  s.con.Say(row, static_cast<int>(col), std::string_view(&kSpeedoMark, 1));
  return true;
}

}  // namespace veldor
