#pragma once
// The catalogue of the system's tables: files, aliases, work areas, opening
// modes, index files with their key expressions, and field layouts.
//
// The field layouts are those OUR data-set builder creates (demo data, test
// fixtures, benchmarks). The tables in use come from head office, whose files
// decide their field widths; where no width is given to us a width a French
// customer file needs was chosen here. Code that works on a table must read
// widths and decimals from the open table, never from this catalogue: only
// names and types are shared with head office's files.

#include <cstdint>
#include <span>
#include <string_view>

namespace veldor::toolkit {

// How a table is opened for its normal use.
enum class OpenMode : uint8_t { kShared, kExclusive };

// Who makes an index file.
enum class IndexOrigin : uint8_t {
  kRebuildable,  // the system builds and rebuilds it from its key expression
  kSupplied,     // arrives with its table from head office and is never rebuilt
};

// One field of a table layout.
struct FieldDef {
  std::string_view name;  // upper case, at most 10 characters
  char type;              // 'C' character, 'N' numeric, 'D' date, 'L' logical, 'M' memo
  int length;             // bytes in the record (D 8, L 1, M 10)
  int decimals;           // digits after the point of an N field, else 0
};

// One index file attached to a table.
struct IndexDef {
  std::string_view tag;  // file name without ".NTX", beside the table
  // The key expression. For a supplied index it is the key our data-set
  // builder writes; head office's file carries its own in its header.
  std::string_view key;
  bool descending;  // stored in descending key order
  IndexOrigin origin;
};

// One table of the system.
struct TableDef {
  int area;               // work area number it is opened in
  std::string_view file;  // file name without ".DBF"; "C:" = the local drive
  std::string_view alias;
  OpenMode mode;                      // mode of normal use (see note for the exceptions)
  bool work_file;                     // created and erased by the system itself
  std::span<const IndexDef> indexes;  // in attach order: order 1 first
  std::span<const FieldDef> fields;   // in record order
  std::string_view note;              // how its opening departs from the plain rule, if it does

  // True when a field of type 'M' needs a memo file beside the table.
  bool has_memo() const;
  // The field named `name` (case-insensitive), or nullptr.
  const FieldDef* FindField(std::string_view name) const;
};

// An index the system builds for one task and throws away afterwards.
struct WorkIndexDef {
  std::string_view tag;    // file name without ".NTX"
  std::string_view table;  // file of the table it is built on
  std::string_view key;    // may reach the related CLIENT record through "CLIENT->"
  bool unique;             // only the first record of each key value
  std::string_view use;    // which task builds it
};

// The index of `table` stored in file `tag` (case-insensitive, without
// ".NTX"), or nullptr when the catalogue attaches no such file to it.
const IndexDef* FindIndex(const TableDef& table, std::string_view tag);

// True when an index file whose header holds `key_in_file` (and the
// descending flag `descending`) is `index` of `table`: the key compared
// without regard to case or blanks, a prefix naming the table's file or
// alias ("BON->") dropped, as tools of the format write it either way.
bool KeyMatches(const TableDef& table, const IndexDef& index, std::string_view key_in_file, bool descending);

// Every table of the system, in work-area order.
std::span<const TableDef> Tables();

// The tables of the system by name, in the catalogue's order. Code names a
// table by this, never by its work area or its file, so that area, alias,
// mode and indexes are written once, here.
enum class Table : uint8_t {
  kClient,
  kStock,
  kTarift,
  kOrders,  // COM, under BON
  kLines,   // FACTA
  kAttach,
  kInvoices,     // FACT, under BON
  kCreditNotes,  // AVO, under BON
  kEvent,
  kLitige,
  kLitreg,
  kLitcod,
  kPromos,
  kWorkLines,      // C:TEMPLN
  kSelectionList,  // C:TEMPCLIN
};

// The file of the selection's list (Table::kSelectionList): the customer
// search writes it and the route preparation fills it, each whole.
inline constexpr std::string_view kSelectionListFile = "C:TEMPCLIN";

// The catalogue's entry of `table`.
const TableDef& Def(Table table);

// The table whose file is `file` ("CLIENT", "C:TEMPLN"), case-insensitive;
// nullptr when there is none.
const TableDef* FindTable(std::string_view file);

// The table opened in work area `area`, or nullptr.
const TableDef* TableOfArea(int area);

// The temporary index files (TEMP, TEMPCLIN) in the forms the tasks build.
std::span<const WorkIndexDef> WorkIndexes();

}  // namespace veldor::toolkit
