/*
 * Checks the catalogue against itself and against the rules of the file format. LayoutEnv opens
 * every catalogue table at once, each on a blank record. Each index and work-index key is then
 * compiled and evaluated in its table's area through that environment. Further tests check that
 * areas, files and aliases are unique and that the lookups find each entry both ways. They also
 * check that each Table name reaches its own entry, that rebuildable indexes belong to a fixed set
 * of areas, and that every field layout fits dBASE III limits.
 */
#include "toolkit/catalogue.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>

#include "platform/store/expr.h"

namespace veldor::toolkit {
namespace {

// The cast to unsigned char keeps toupper defined for bytes above 127, such as CP850 letters.
std::string Up(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Every table of the catalogue open at once, each on a blank record.
class LayoutEnv : public store::ExprEnv {
 public:
  // With no alias the key's own area is searched. With an alias, the first table in Tables()
  // carrying it wins, so "BON->" (areas 4, 8 and 9) resolves to area 4. Only the asked name is
  // upper-cased, since catalogue names are upper case already.
  std::optional<store::FieldRef> FindField(int home_area, std::string_view alias, std::string_view name) override {
    const TableDef* table = nullptr;
    if (alias.empty()) {
      table = TableOfArea(home_area);
    } else {
      for (const TableDef& t : Tables())
        if (Up(t.alias) == Up(alias) && !table) table = &t;
    }
    if (!table) return std::nullopt;
    for (size_t i = 0; i < table->fields.size(); ++i)
      if (table->fields[i].name == Up(name)) return store::FieldRef{table->area, static_cast<int>(i)};
    return std::nullopt;
  }
  const store::ExprFunction* FindFunction(std::string_view) override { return nullptr; }
  // Each field gives a blank value of its type. A C field is blanks at full width, so a key on C
  // fields of 8 and 20 evaluates to 28 characters. An N field keeps its decimals, and an M field
  // gives an empty string.
  Value GetField(store::FieldRef ref) override {
    const FieldDef& f = TableOfArea(ref.area)->fields[static_cast<size_t>(ref.field)];
    switch (f.type) {
      case 'C': return Value::Str(std::string(static_cast<size_t>(f.length), ' '));
      case 'N': return Value::Num(0, f.decimals);
      case 'D': return Value::Dat(Date());
      case 'L': return Value::Bool(false);
      default: return Value::Str({});
    }
  }
  int64_t RecNo(int) override { return 1; }
  bool Deleted(int) override { return false; }
  std::optional<Value> GetVariable(std::string_view) override { return std::nullopt; }  // keys use fields only
  bool Exact() override { return true; }
  // A fixed day, so a key reading today's date evaluates the same on every run.
  Date Today() override { return Date::FromYmd(2024, 1, 1); }
};

// The key of every index compiles against its own table, uses only fields
// that exist (a name that is not a field would be an unknown variable) and
// fits the NTX key limit.
TEST(Catalogue, IndexKeysCompileAgainstTheirLayouts) {
  LayoutEnv env;
  // The key compiles in the index's own area, so unqualified names resolve to that table. A
  // compile or evaluation error is recorded as a failure instead of ending the test, so every key
  // is still checked.
  auto check = [&](int area, std::string_view tag, std::string_view key) {
    SCOPED_TRACE(std::string(tag) + " on " + std::string(key));
    try {
      const Value v = store::Expr::Compile(key, env, area).Eval(env);
      if (v.is_date()) return;  // a date key is eight characters
      ASSERT_TRUE(v.is_str());
      EXPECT_GT(v.str().size(), 0u);
      EXPECT_LE(v.str().size(), 250u);
    } catch (const store::ExprError& e) {
      ADD_FAILURE() << e.what();
    }
  };
  for (const TableDef& t : Tables())
    for (const IndexDef& i : t.indexes) check(t.area, i.tag, i.key);
  for (const WorkIndexDef& w : WorkIndexes()) {
    // A work index names its table by file, so FindTable must know that file.
    const TableDef* t = FindTable(w.table);
    ASSERT_NE(t, nullptr) << w.table;
    check(t->area, w.tag, w.key);
  }
}

TEST(Catalogue, AreasAliasesAndFilesAreUnique) {
  std::set<int> areas;
  std::set<std::string> files;
  // A set of areas per alias, since one alias may serve several areas.
  std::map<std::string, std::set<int>> areas_of_alias;
  int last_area = 0;
  for (const TableDef& t : Tables()) {
    EXPECT_TRUE(areas.insert(t.area).second) << t.area;
    EXPECT_TRUE(files.insert(Up(t.file)).second) << t.file;
    // Areas must be strictly increasing, not only distinct.
    EXPECT_GT(t.area, last_area) << "tables in work-area order";
    last_area = t.area;
    areas_of_alias[std::string(t.alias)].insert(t.area);
    EXPECT_EQ(FindTable(Up(t.file)), &t);
    EXPECT_EQ(TableOfArea(t.area), &t);
    // A table is a work file exactly when its file lies on the local drive "C:".
    EXPECT_EQ(t.work_file, t.file.starts_with("C:"));
  }
  // BON must be in three areas and every other alias in exactly one.
  for (const auto& [alias, in] : areas_of_alias) EXPECT_EQ(in.size(), alias == "BON" ? 3u : 1u) << alias;
  EXPECT_EQ(areas_of_alias["BON"], (std::set<int>{4, 8, 9}));
  EXPECT_EQ(FindTable("c:templn")->area, 97);
  EXPECT_EQ(FindTable("NOTHING"), nullptr);
  EXPECT_EQ(TableOfArea(7), nullptr);
}

TEST(Catalogue, EachTableNameIsItsOwnEntry) {
  const std::pair<Table, std::string_view> names[] = {
      {Table::kClient, "CLIENT"}, {Table::kStock, "STOCK"},        {Table::kTarift, "TARIFT"},
      {Table::kOrders, "COM"},    {Table::kLines, "FACTA"},        {Table::kAttach, "ATTACH"},
      {Table::kInvoices, "FACT"}, {Table::kCreditNotes, "AVO"},    {Table::kEvent, "EVENT"},
      {Table::kLitige, "LITIGE"}, {Table::kLitreg, "LITREG"},      {Table::kLitcod, "LITCOD"},
      {Table::kPromos, "PROMOS"}, {Table::kWorkLines, "C:TEMPLN"}, {Table::kSelectionList, "C:TEMPCLIN"},
  };
  // The list must cover the whole catalogue, so a table added without a name here fails.
  ASSERT_EQ(std::size(names), Tables().size());
  for (const auto& [table, file] : names) EXPECT_EQ(&Def(table), FindTable(file)) << file;
}

// The system rebuilds the indexes of areas 1, 2, 4, 5, 12 and 20 only.
TEST(Catalogue, RebuildableIndexesAreThoseOfTheirGroup) {
  const std::set<int> rebuildable = {1, 2, 4, 5, 12, 20};
  for (const TableDef& t : Tables())
    for (const IndexDef& i : t.indexes)
      EXPECT_EQ(i.origin == IndexOrigin::kRebuildable, rebuildable.contains(t.area)) << i.tag;
  const TableDef* event = FindTable("EVENT");
  EXPECT_TRUE(event->indexes[0].descending);
  EXPECT_FALSE(event->indexes[1].descending);
}

// Layouts a dBASE III table can hold: valid names, types and sizes.
TEST(Catalogue, FieldLayoutsAreValidTables) {
  for (const TableDef& t : Tables()) {
    SCOPED_TRACE(t.file);
    std::set<std::string_view> names;
    // Starts at 1 for the deletion flag, so fields of 8 and 20 bytes make a record of 29.
    int record = 1;  // the deletion flag
    for (const FieldDef& f : t.fields) {
      EXPECT_TRUE(names.insert(f.name).second) << f.name;
      EXPECT_LE(f.name.size(), 10u) << f.name;
      EXPECT_EQ(Up(f.name), f.name);
      EXPECT_EQ(t.FindField(Up(f.name)), &f);
      switch (f.type) {
        case 'C': EXPECT_TRUE(f.length >= 1 && f.length <= 254) << f.name; break;
        case 'N':
          // The decimals leave room for the point and a digit: length 10 with 2 decimals passes,
          // while length 3 with 2 decimals fails.
          EXPECT_TRUE(f.length >= 1 && f.length <= 19 && (f.decimals == 0 || f.decimals <= f.length - 2)) << f.name;
          break;
        case 'D': EXPECT_EQ(f.length, 8) << f.name; break;
        case 'L': EXPECT_EQ(f.length, 1) << f.name; break;
        case 'M': EXPECT_EQ(f.length, 10) << f.name; break;
        default: ADD_FAILURE() << f.name << " has type " << f.type;
      }
      record += f.length;
    }
    EXPECT_LE(t.fields.size(), 128u);
    EXPECT_LE(record, 4000);
  }
  EXPECT_TRUE(FindTable("CLIENT")->has_memo());
  EXPECT_TRUE(FindTable("LITIGE")->has_memo());
  EXPECT_FALSE(FindTable("STOCK")->has_memo());
  // The line work table is a copy of the order lines.
  EXPECT_EQ(FindTable("C:TEMPLN")->fields.data(), FindTable("FACTA")->fields.data());
}

}  // namespace
}  // namespace veldor::toolkit
