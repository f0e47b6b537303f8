#pragma once
// The catalogue's tables as the tests write them: a table created with the
// catalogue's own fields, filled from rows a test gives, and given the
// catalogue's index files. Every fixture that needs CLIENT, COM, EVENT...
// writes them through `MakeTable`, so that a change of the catalogue reaches
// all the tests at once; what a test changes of the catalogue's shape (a
// narrower field, a field head office's file lacks, an index on another
// key) is written in its call, where the reader sees it.
//
//   MakeTable(s, "COM", {{{"COMMANDE", Value::Str("000042")}}});
//   MakeTable(s, "CLIENT", rows, {.drop = {"CLIEMAIL"}, .indexes = Tags{"CLIREF"}});
//
// Only tests and fixtures include it; it stands on the toolkit's floor
// because it reads the catalogue.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store/error.h"
#include "platform/store/workarea.h"
#include "session/guards.h"
#include "session/session.h"
#include "toolkit/catalogue.h"

namespace veldor::toolkit::testing {

// One record: field name -> value; fields not named stay blank. The name
// "DELETED" (no table has such a field) marks the record deleted.
using Row = std::map<std::string, Value>;

// Index tags of a table, by file name without ".NTX".
using Tags = std::vector<std::string>;

// How a test's table departs from the catalogue's.
struct TableShape {
  // Field name -> width replacing the catalogue's (head office's files may
  // be narrower or wider).
  std::map<std::string, int> widths = {};
  // Fields left out of the table (head office's file may lack them); a row
  // may still name them, and the value is dropped with the field.
  std::vector<std::string> drop = {};
  // The index files built after the rows, by tag; unset: every index of the
  // catalogue's table, `Tags{}`: none. The catalogue's index files of the
  // table that are not built are removed, so that none is left over from
  // an earlier table of the same name (the program builds the missing ones
  // where it may).
  std::optional<Tags> indexes = std::nullopt;
  // Tag -> key expression replacing the catalogue's (a supplied index
  // keyed as head office chose, or a file on a wrong key), and its order
  // when that differs too.
  struct Key {
    std::string expression;
    std::optional<bool> descending = std::nullopt;  // unset: the catalogue's
  };
  std::map<std::string, Key> keys = {};
  // Run on the table after each row's fields are put, with the record
  // current and the table open exclusively (e.g. to scramble a customer).
  std::function<void(store::WorkArea&)> each = {};
};

// Creates `table` of the catalogue ("CLIENT", "C:TEMPCLIN"), replacing any
// file of that name, with the catalogue's fields as `shape` changes them,
// appends `rows` in order, builds the index files and closes the table. The
// selected work area is left as it was. Throws StoreError when the
// catalogue has no such table or index, or a row names a field the table
// lacks.
inline void MakeTable(Session& s, std::string_view table, const std::vector<Row>& rows = {},
                      const TableShape& shape = {}) {
  const TableDef* def = FindTable(table);
  if (def == nullptr) throw store::StoreError(std::string(table), "no such table in the catalogue");
  const auto dropped = [&](std::string_view name) {
    for (const std::string& d : shape.drop)
      if (d == name) return true;
    return false;
  };
  if (shape.indexes)
    for (const std::string& tag : *shape.indexes)
      if (FindIndex(*def, tag) == nullptr) throw store::StoreError(tag, "no such index of " + std::string(table));
  std::vector<store::FieldDef> fields;
  for (const FieldDef& f : def->fields) {
    if (dropped(f.name)) continue;
    const auto w = shape.widths.find(std::string(f.name));
    fields.push_back({std::string(f.name), f.type, w == shape.widths.end() ? f.length : w->second, f.decimals});
  }
  const std::string path = s.paths.File(def->file, ".DBF").string();
  const AreaGuard selected(s);
  s.ws.CreateTable(path, fields);
  s.ws.Select(0);
  // Under the file's name, as a key written with "COM->" expects.
  std::string alias(def->file);
  if (alias.starts_with("C:")) alias.erase(0, 2);
  s.ws.Use(path, alias, true);
  store::WorkArea& t = s.ws.Current();
  for (const Row& row : rows) {
    t.AppendBlank();
    for (const auto& [name, value] : row) {
      if (name == "DELETED") {
        if (value.logical()) t.Delete();
      } else if (!dropped(name)) {
        t.FieldPut(name, value);
      }
    }
    if (shape.each) shape.each(t);
  }
  for (const IndexDef& ix : def->indexes) {
    const std::string file = s.paths.File(ix.tag, ".NTX").string();
    const bool built =
        !shape.indexes || std::find(shape.indexes->begin(), shape.indexes->end(), ix.tag) != shape.indexes->end();
    if (!built) {
      std::filesystem::remove(file);
      continue;
    }
    const auto key = shape.keys.find(std::string(ix.tag));
    if (key == shape.keys.end()) {
      t.CreateIndex(file, ix.key, false, ix.descending);
    } else {
      t.CreateIndex(file, key->second.expression, false, key->second.descending.value_or(ix.descending));
    }
  }
  s.ws.Close();
}

}  // namespace veldor::toolkit::testing
