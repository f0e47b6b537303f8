// The catalogue's tables opened, found and locked by name.

#include "toolkit/tables.h"

#include <exception>
#include <string>
#include <vector>

#include "platform/store/error.h"
#include "session/guards.h"
#include "toolkit/toolkit.h"

namespace veldor::toolkit {
namespace {

// HeaderArea looks this alias up directly, with no catalogue entry, so it accepts whichever
// document table holds it.
constexpr std::string_view kHeaderAlias = "BON";

// True when another table of the catalogue is opened under the alias of
// `def` (the document tables under BON).
bool SharedAlias(const TableDef& def) {
  int tables = 0;
  // The count includes `def` itself, so it must exceed 1: a table alone under its alias counts 1
  // and gives false.
  for (const TableDef& t : Tables()) tables += t.alias == def.alias ? 1 : 0;
  return tables > 1;
}

// Runs `unlock` as a scope ends: its failure goes on to the caller on the
// normal path and gives way to the error already on its way otherwise.
template <typename F>
void AtScopeEnd(int unwinding, F&& unlock) {
  // More exceptions in flight than when the guard was built means this runs during unwinding,
  // where a second throw would end in std::terminate, so the unlock's failure is swallowed.
  if (std::uncaught_exceptions() > unwinding) {
    try {
      unlock();
    } catch (...) {
    }
    return;
  }
  // On the normal path the unlock's exception escapes, which is why the destructors using this are
  // noexcept(false).
  unlock();
}

}  // namespace

// For a shared alias the area must also be the table's own catalogue area: with orders open under
// BON in area 4, asking for invoices finds area 4 by alias, but the numbers differ, so it throws
// instead of handing back the orders area.
store::WorkArea& OpenArea(Session& s, Table table) {
  const TableDef& def = Def(table);
  const int number = s.ws.AreaOf(def.alias);
  store::WorkArea* area = number == 0 || (SharedAlias(def) && number != def.area) ? nullptr : s.ws.Area(number);
  if (area == nullptr) throw store::StoreError(std::string(def.file), "the table is not open");
  return *area;
}

store::WorkArea& SelectArea(Session& s, Table table) {
  store::WorkArea& area = OpenArea(s, table);
  // The area's own number is selected, so the area returned and the selection always agree.
  s.ws.Select(area.number());
  return area;
}

store::WorkArea& HeaderArea(Session& s) {
  const int number = s.ws.AreaOf(kHeaderAlias);
  // Unlike OpenArea, any area number is accepted here.
  store::WorkArea* bon = number == 0 ? nullptr : s.ws.Area(number);
  if (bon == nullptr) throw store::StoreError(std::string(kHeaderAlias), "the order header table is not open");
  return *bon;
}

store::WorkArea& Use(Session& s, Table table, OpenAs as) {
  const TableDef& def = Def(table);
  // kCatalogue defers to the catalogue's mode; otherwise `as` alone decides, kShared giving false
  // even for a table the catalogue opens exclusively.
  const bool exclusive =
      as.mode == OpenAs::Mode::kCatalogue ? def.mode == OpenMode::kExclusive : as.mode == OpenAs::Mode::kExclusive;
  std::vector<std::string> indexes;
  // Tags are taken in the catalogue's order; with `as.indexes` false the list stays empty and no
  // index is attached.
  if (as.indexes)
    for (const IndexDef& ix : def.indexes) indexes.emplace_back(ix.tag);
  NET_USE(s, def.area, def.file, exclusive, indexes, def.alias);
  // NET_USE opens into def.area and leaves it selected, so the current area is the one just
  // opened.
  return s.ws.Current();
}

TableGuard::TableGuard(Session& s, Table table, OpenAs as)
    : s_(s), number_(Def(table).area), area_(&Use(s, table, as)), unwinding_(std::uncaught_exceptions()) {}

TableGuard::~TableGuard() noexcept(false) {
  AtScopeEnd(unwinding_, [this] { s_.ws.Close(number_); });
}

// If REC_LOCK throws, the object is never built, so its destructor does not run and no unlock
// follows.
RecordLock::RecordLock(Session& s) : area_(&s.ws.Current()), unwinding_(std::uncaught_exceptions()) { REC_LOCK(s); }

RecordLock::RecordLock(Session& s, store::WorkArea& area) : area_(&area), unwinding_(std::uncaught_exceptions()) {
  // The guard restores the earlier selection once the lock is taken or abandoned. The area is
  // selected only so that REC_LOCK's wait notice names it.
  const AreaGuard home(s);
  s.ws.Select(area.number());
  REC_LOCK(s);
}

RecordLock::RecordLock(Session& s, Appended) : area_(&s.ws.Current()), unwinding_(std::uncaught_exceptions()) {
  // ADD_REC appends and locks, leaving the new record current in the area captured above.
  ADD_REC(s);
}

RecordLock::~RecordLock() noexcept(false) {
  // After Release, held_ is false, so the scope's end does not unlock a second time.
  if (held_) AtScopeEnd(unwinding_, [this] { area_->Unlock(); });
}

void RecordLock::Release() {
  // held_ is cleared before unlocking, so a throwing Unlock is not retried by the destructor.
  held_ = false;
  area_->Unlock();
}

FileLock::FileLock(Session& s) : area_(&s.ws.Current()), unwinding_(std::uncaught_exceptions()) { FIL_LOCK(s); }

FileLock::~FileLock() noexcept(false) {
  if (held_) AtScopeEnd(unwinding_, [this] { area_->Unlock(); });
}

void FileLock::Release() {
  held_ = false;
  area_->Unlock();
}

void ReadConfiguration(Session& s) {
  // The table is opened in the catalogue's mode and closed when this function returns or throws.
  const TableGuard guard(s, Table::kAttach);
  store::WorkArea& attach = guard.area();
  // Only the first record is read; an empty table has no record there and reaches Eof.
  attach.GoTop();
  if (attach.Eof()) throw store::StoreError(attach.path(), "the configuration record is missing");
  const Value date = attach.FieldGet("DATE_MAX");
  // A value that is not a date leaves a default Date().
  s.pub.MDAT_MAX = date.is_date() ? date.date() : Date();
  s.pub.M_Reg = attach.FieldGet("REGION");
  s.pub.M_Resp = attach.FieldGet("OWNER");
  const Value check = attach.FieldGet("PCON");
  // A value that is not a string gives an empty control string.
  s.pub.M_Control = check.is_str() ? check.str() : std::string();
  const Value lcd = attach.FieldGet("LCD_SCREEN");
  // Only a logical true turns the LCD setting on.
  s.pub.LCD = lcd.is_bool() && lcd.logical();
}

}  // namespace veldor::toolkit
