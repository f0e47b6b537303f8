#pragma once
// The catalogue's tables as the screens reach them: one guarded open per
// task, one accessor per open table, and record and file locks held for a
// scope.
//
// A routine names the table it works on (toolkit::Table); the work area,
// alias, mode and index files come from the catalogue alone
// (toolkit/catalogue.cpp), so no subsystem restates them. Opening goes
// through NET_USE, which checks each index file against the catalogue's
// key; locks go through REC_LOCK, FIL_LOCK and ADD_REC, so a wait for
// another station still shows its notice and still gives way to Esc
// (WaitAbandoned).

#include <cstdint>

#include "platform/store/workarea.h"
#include "session/session.h"
#include "toolkit/catalogue.h"

namespace veldor::toolkit {

// The work area `table` is open in, found under its alias (for the three
// document tables that share BON, only in the table's own area). A table
// that is not open is a StoreError naming its file ("... is not open", in
// French "n'est pas ouvert" on the representative's line); never another
// area.
store::WorkArea& OpenArea(Session& s, Table table);
// The same area, made the selected one.
store::WorkArea& SelectArea(Session& s, Table table);
// The document open under the alias BON: an order, an invoice or a credit
// note header, whichever is open; StoreError naming BON when none is.
store::WorkArea& HeaderArea(Session& s);

// The station's configuration, ATTACH's first record, into the public
// state (DATE_MAX, REGION, OWNER, PCON, LCD_SCREEN), the table opened
// exclusively and closed again. Both modes start with it. A table without
// its record is a StoreError naming it: every check value would be blank
// and no password would pass.
void ReadConfiguration(Session& s);

// How a use departs from the catalogue's way of opening a table.
struct OpenAs {
  enum class Mode : uint8_t { kCatalogue, kShared, kExclusive };
  Mode mode = Mode::kCatalogue;
  bool indexes = true;  // false: no index attached (a repair, an exclusive count)
};

// Opens `table` in its work area under its alias, in the catalogue's mode
// (or `as`), its index files attached in the catalogue's order and checked
// (NET_USE); waits as long as another station refuses the open. The area
// is left selected. For a table that stays open beyond the task that opens
// it; a task that closes it after uses TableGuard.
store::WorkArea& Use(Session& s, Table table, OpenAs as = {});

// A table opened (Use) for the length of a task and closed when it ends,
// however it ends (closing writes the record buffer back).
class TableGuard {
 public:
  TableGuard(Session& s, Table table, OpenAs as = {});
  ~TableGuard() noexcept(false);
  TableGuard(const TableGuard&) = delete;
  TableGuard& operator=(const TableGuard&) = delete;

  store::WorkArea& area() const { return *area_; }

 private:
  Session& s_;
  int number_;
  store::WorkArea* area_;
  int unwinding_;
};

// The current record of the selected area locked (REC_LOCK: waits with
// its notice, Esc throws WaitAbandoned before anything is held) for the
// length of a scope. When the scope ends the area is unlocked, which
// writes the record back. Release() unlocks earlier, where a record must
// reach the file before the next step (a customer written back before it
// is scrambled).
class RecordLock {
 public:
  explicit RecordLock(Session& s);
  // Locks the current record of `area` (selected for the wait's notice).
  RecordLock(Session& s, store::WorkArea& area);
  ~RecordLock() noexcept(false);
  RecordLock(const RecordLock&) = delete;
  RecordLock& operator=(const RecordLock&) = delete;

  store::WorkArea& area() const { return *area_; }
  // Unlocks now (writing the record back); the scope's end does nothing.
  void Release();

 protected:
  struct Appended {};
  RecordLock(Session& s, Appended);

 private:
  store::WorkArea* area_;
  bool held_ = true;
  int unwinding_;
};

// A blank record appended to the selected area (ADD_REC), current and
// locked for the length of a scope, unlocked as RecordLock is.
class AppendedRecord : public RecordLock {
 public:
  explicit AppendedRecord(Session& s) : RecordLock(s, Appended{}) {}
};

// The selected area's whole table locked (FIL_LOCK, waiting until had or
// Esc) for the length of a scope, unlocked when it ends.
class FileLock {
 public:
  explicit FileLock(Session& s);
  ~FileLock() noexcept(false);
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  store::WorkArea& area() const { return *area_; }
  void Release();

 private:
  store::WorkArea* area_;
  bool held_ = true;
  int unwinding_;
};

}  // namespace veldor::toolkit
