// Tables made by independent xBase tools, and independent readers and
// writers run against ours.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/common/cp850.h"
#include "platform/store/error.h"
#include "platform/store/workspace.h"
#include "platform/testing/testutil.h"

namespace veldor::store {
namespace {

using test::ReadBytes;
using test::RunCommand;
using test::ScratchDir;
using test::ShellQuote;

// Strips only trailing spaces, the padding a character field carries to its full width; leading
// and inner spaces stay, so "Bay  1" keeps its double space, and an all-blank field gives "".
std::string Trim(const Value& v) {
  std::string s = v.str();
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Copies fixture files (read-only where they live) into dir; skips the test
// when the fixtures are not on this machine.
#define USE_FIXTURES(dir, ...)                                                                             \
  const std::string fixtures = test::XbaseFixtures();                                                      \
  if (fixtures.empty()) GTEST_SKIP() << "xbase-interop fixtures not found (set VELDOR_XBASE_FIXTURES)";    \
  for (const char* name : {__VA_ARGS__}) {                                                                 \
    std::filesystem::copy_file(std::filesystem::path(fixtures) / name,                                     \
                               (dir).path() / std::filesystem::path(name).filename());                     \
    std::filesystem::permissions((dir).path() / std::filesystem::path(name).filename(),                    \
                                 std::filesystem::perms::owner_write, std::filesystem::perm_options::add); \
  }

// Reads a table and memo file made by another xBase tool. Record 2 is deleted, and its logical
// field holds a true value next to false ones.
TEST(Fixtures, MemoTableWithDeletedRecordAndYesNoLogicals) {
  ScratchDir dir;
  USE_FIXTURES(dir, "test.dbf", "test.dbt");
  Workspace ws;
  ASSERT_TRUE(ws.Use(dir / "test.dbf"));
  WorkArea& a = ws.Current();
  EXPECT_EQ(a.Fields(), (std::vector<FieldDef>{{"ID", 'N', 5, 0},
                                               {"MSG", 'C', 254, 0},
                                               {"NOTE", 'M', 10, 0},
                                               {"BOOLEAN", 'L', 1, 0},
                                               {"DATES", 'D', 8, 0}}));
  struct Row {
    double id;
    const char* msg;
    const char* note;
    bool deleted, boolean;
    const char* date;
  } rows[] = {{1, "Record no 1", "This is a memo for record no one", false, false, "19960813"},
              {2, "No 2", "This is a memo for record 2", true, true, "19960814"},
              {3, "Message no 3", "This is a memo for record 3", false, false, "19960102"}};
  // Goto uses the ID as the record number, so the fixture's IDs must run 1, 2, 3 in record order.
  for (const Row& r : rows) {
    a.Goto(int64_t(r.id));
    EXPECT_EQ(a.FieldGet("ID").num(), r.id);
    EXPECT_EQ(Trim(a.FieldGet("MSG")), r.msg);
    EXPECT_EQ(a.FieldGet("NOTE").str(), r.note);
    EXPECT_EQ(a.Deleted(), r.deleted);
    EXPECT_EQ(a.FieldGet("BOOLEAN").logical(), r.boolean);
    EXPECT_EQ(a.FieldGet("DATES").date().Dtos(), r.date);
  }
  // Hiding deleted records makes GoTop land on record 1, and Skip jump over deleted record 2
  // straight to 3.
  ws.set_deleted(true);
  a.GoTop();
  a.Skip();
  EXPECT_EQ(a.RecNo(), 3);
  // Our change appends the memo after the short last block.
  ASSERT_TRUE(a.RLock());
  // The memo write takes place under the record lock, as any shared write does here.
  a.FieldPut("NOTE", Value::Str("replaced"));
  a.Unlock();
  EXPECT_EQ(a.FieldGet("NOTE").str(), "replaced");
  // Checks that record 1's memo still reads back whole after record 3's new memo was added to the
  // memo file.
  a.Goto(1);
  EXPECT_EQ(a.FieldGet("NOTE").str(), "This is a memo for record no one");
}

// The fixtures end without the 0x1A end-of-file byte. The count and the first and last values must
// still come from the header and record layout.
TEST(Fixtures, TablesWithoutEofByteAndWithManyRecords) {
  ScratchDir dir;
  USE_FIXTURES(dir, "ntx-char.dbf", "ndx-char.dbf", "ndx-date.dbf", "ndx-num.dbf");
  Workspace ws;
  struct Case {
    const char* file;
    int64_t count;
    const char* first;
    const char* last;
  } cases[] = {{"ntx-char.dbf", 68, "10", "9w"},
               {"ndx-char.dbf", 28, "10", nullptr},
               {"ndx-date.dbf", 297, "19970909", "19971216"},
               {"ndx-num.dbf", 594, "1001", nullptr}};
  // Renders each value as one comparable text: a date as its DTOS text, a number truncated to a
  // whole number, and a character value with its trailing padding removed.
  auto text = [](const Value& v) {
    if (v.is_date()) return v.date().Dtos();
    if (v.is_num()) return std::to_string(int64_t(v.num()));
    std::string s = v.str();
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(ws.Use(dir / c.file)) << c.file;
    WorkArea& a = ws.Current();
    EXPECT_EQ(a.LastRec(), c.count) << c.file;
    EXPECT_EQ(text(a.FieldGet(0)), c.first) << c.file;
    EXPECT_EQ(a.Count(), c.count) << c.file;
    a.GoBottom();
    // A null last value means only the first record's value is checked for that table.
    if (c.last) {
      EXPECT_EQ(text(a.FieldGet(0)), c.last) << c.file;
    }
  }
  // Current() is now ndx-num.dbf, the last table the loop opened, so the condition runs against
  // its FIELD1.
  EXPECT_EQ(ws.Current().Count("FIELD1 = 1050"), 6);
  // Appending to the table that had no EOF byte leaves a proper one.
  ASSERT_TRUE(ws.Use(dir / "ntx-char.dbf", "", true));
  ASSERT_TRUE(ws.Current().AppendBlank());
  ws.Current().FieldPut("V1", Value::Str("new"));
  ws.Close();
  const std::string b = ReadBytes(dir / "ntx-char.dbf");
  // The expected size is a 65-byte header, 68 old records plus the new one at 79 bytes each, and
  // one end byte: 65 + 5451 + 1 = 5517.
  EXPECT_EQ(b.size(), 65u + 69 * 79 + 1);
  EXPECT_EQ(b.back(), '\x1A');
  // The new record starts at 65 + 68 * 79 = 5437. A space there is the flag of a record that is
  // not deleted, and "new" follows it, so V1 must be the record's first field.
  EXPECT_EQ(b.substr(65 + 68 * 79, 4), " new");
}

// Two fixtures must be refused with a StoreError naming the file, and the third must be read
// normally.
TEST(Fixtures, OtherDialectsAreRefusedOrReadSafely) {
  ScratchDir dir;
  USE_FIXTURES(dir, "non-dbase3/dialect-0x30.dbf", "non-dbase3/types.dbf", "non-dbase3/rooms.dbf");
  Workspace ws;
  for (const char* name : {"dialect-0x30.dbf", "types.dbf"}) {
    const std::string before = ReadBytes(dir / name);
    try {
      ws.Use(dir / name);
      // Reached only when Use returned instead of throwing, which counts as a failure for that
      // file.
      ADD_FAILURE() << name;
    } catch (const StoreError& e) {
      EXPECT_EQ(e.file(), dir / name);
    }
    // A refusal must leave the file byte for byte as it was.
    EXPECT_EQ(ReadBytes(dir / name), before);
  }
  ASSERT_TRUE(ws.Use(dir / "rooms.dbf"));
  WorkArea& a = ws.Current();
  EXPECT_EQ(a.LastRec(), 42);
  EXPECT_EQ(a.FieldCount(), 2);
  a.Goto(2);
  EXPECT_EQ(Trim(a.FieldGet("ROOMNAME")), "Bay  1");
  EXPECT_EQ(Trim(a.FieldGet("FACILITY")), "Main");
}

// --- independent readers and writers --------------------------------------------

bool HavePerlXbase() {
  // The check passes only when perl exits with status 0 after loading the XBase module.
  std::string out;
  return RunCommand("perl -MXBase -e 1", out) == 0;
}

// A table of every type, with code page 850 text and a deleted record.
std::string MakeEveryType(const ScratchDir& dir) {
  // Builds three records: record 1 fills every field, record 2 is left blank, and record 3 sets
  // two fields and is then deleted.
  const std::string path = dir / "ours.dbf";
  Workspace ws;
  ws.CreateTable(path, {{"NOM", 'C', 12, 0},
                        {"QTE", 'N', 5, 0},
                        {"PRIX", 'N', 9, 2},
                        {"VU", 'D', 8, 0},
                        {"OK", 'L', 1, 0},
                        {"NOTE", 'M', 10, 0}});
  ws.Use(path, "", true);
  WorkArea& a = ws.Current();
  a.AppendBlank();
  // The _cp850 literal gives the code page 850 bytes the table stores, so outside readers must
  // decode them as cp850.
  a.FieldPut("NOM", Value::Str(std::string("Crème brûlée"_cp850)));
  a.FieldPut("QTE", Value::Num(-42));
  a.FieldPut("PRIX", Value::Num(1234.5));
  a.FieldPut("VU", Value::Dat(Date::FromYmd(2001, 2, 3)));
  a.FieldPut("OK", Value::Bool(true));
  a.FieldPut("NOTE", Value::Str(std::string("Première ligne\r\nseconde"_cp850)));
  a.AppendBlank();  // all blank
  a.AppendBlank();
  a.FieldPut("NOM", Value::Str("gone"));
  a.FieldPut("OK", Value::Bool(false));
  // Deletes the current record, which is record 3, the last one appended.
  a.Delete();
  return path;
}

TEST(Interop, IndependentPythonReaderReadsOurTableRecordForRecord) {
  const std::string py = test::PythonWithDbfread();
  if (py.empty()) GTEST_SKIP() << "python3 with dbfread not installed";
  ScratchDir dir;
  const std::string path = MakeEveryType(dir);
  const std::string script =
      "import dbfread, sys\n"
      "t = dbfread.DBF(sys.argv[1], encoding='cp850', load=True)\n"
      "print([(f.name, f.type, f.length, f.decimal_count) for f in t.fields])\n"
      "for r in t.records: print(list(r.values()))\n"
      "for r in t.deleted: print('deleted', list(r.values()))\n";
  std::string out;
  ASSERT_EQ(RunCommand(py + " -c " + ShellQuote(script) + " " + ShellQuote(path), out), 0) << out;
  // dbfread prints live records first and deleted ones after them. Blank numeric, date, logical
  // and memo fields come back as None, and a blank character field as ''. Record 3's logical reads
  // False because it was written false.
  EXPECT_EQ(out,
            "[('NOM', 'C', 12, 0), ('QTE', 'N', 5, 0), ('PRIX', 'N', 9, 2), ('VU', 'D', 8, 0), ('OK', 'L', 1, 0), "
            "('NOTE', 'M', 10, 0)]\n"
            "['Crème brûlée', -42, 1234.5, datetime.date(2001, 2, 3), True, 'Première ligne\\r\\nseconde']\n"
            "['', None, None, None, None, None]\n"
            "deleted ['gone', None, None, None, False, None]\n");
}

TEST(Interop, IndependentPerlModuleReadsOursAndWritesOneWeRead) {
  if (!HavePerlXbase()) GTEST_SKIP() << "perl XBase module not installed";
  ScratchDir dir;
  const std::string ours = MakeEveryType(dir);
  const std::string read_script =
      "my $t = XBase->new(shift) or die XBase->errstr; binmode STDOUT;"
      "for my $i (0 .. $t->last_record) { my @r = $t->get_record($i);"
      " print join('|', map { defined $_ ? $_ : 'undef' } @r), \"\\n\" }";
  std::string out;
  ASSERT_EQ(RunCommand("perl -MXBase -e " + ShellQuote(read_script) + " " + ShellQuote(ours), out), 0) << out;
  // Perl prints the raw bytes, so only the line holding accented text goes through _cp850; the
  // other lines are plain ASCII.
  EXPECT_EQ(out, std::string("0|Crème brûlée|-42|1234.5|20010203|1|Première ligne\r\nseconde\n"_cp850) +
                     "0||undef|undef|undef|undef|undef\n"
                     "1|gone|undef|undef|undef|0|undef\n");

  const std::string theirs = dir / "perl.dbf";
  const std::string write_script =
      "my $t = XBase->create(name => shift, field_names => ['NAME','AMOUNT','WHEN','FLAG','TEXT'],"
      " field_types => ['C','N','D','L','M'], field_lengths => [10,8,8,1,10],"
      " field_decimals => [0,2,0,0,0]) or die XBase->errstr;"
      "$t->set_record(0, 'first', 12.25, '19991231', 1, 'a memo from perl');"
      "$t->set_record(1, 'second', -1, '', 0, '');"
      "$t->delete_record(1); $t->close;";
  ASSERT_EQ(RunCommand("perl -MXBase -e " + ShellQuote(write_script) + " " + ShellQuote(theirs), out), 0) << out;
  Workspace ws;
  ASSERT_TRUE(ws.Use(theirs));
  WorkArea& a = ws.Current();
  EXPECT_EQ(a.LastRec(), 2);
  EXPECT_EQ(Trim(a.FieldGet("NAME")), "first");
  EXPECT_EQ(a.FieldGet("AMOUNT").num(), 12.25);
  EXPECT_EQ(a.FieldGet("WHEN").date(), Date::FromYmd(1999, 12, 31));
  EXPECT_TRUE(a.FieldGet("FLAG").logical());
  EXPECT_EQ(a.FieldGet("TEXT").str(), "a memo from perl");
  // Skip lands on deleted record 2, so this fresh workspace does not hide deleted records.
  a.Skip();
  EXPECT_TRUE(a.Deleted());
  EXPECT_EQ(a.FieldGet("AMOUNT").num(), -1);
  // The empty date string Perl wrote must read back as an empty date.
  EXPECT_TRUE(a.FieldGet("WHEN").date().empty());
}

}  // namespace
}  // namespace veldor::store
