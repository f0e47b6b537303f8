// veldor-db run as a program, the way scripts use it.

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "platform/common/cp850.h"
#include "platform/store/workspace.h"
#include "platform/testing/testutil.h"

namespace veldor::store {
namespace {

using test::ReadBytes;
using test::RunTool;
using test::ScratchDir;
using test::ShellQuote;
using test::WriteBytes;

// Builds three records: record 1 with every field filled, record 2 blank, and record 3 holding
// "gone" and marked deleted. The memo field gives the table the t.dbt file that a later test
// damages.
std::string MakeTable(const ScratchDir& dir) {
  const std::string path = dir / "t.dbf";
  Workspace ws;
  ws.CreateTable(
      path, {{"NOM", 'C', 10, 0}, {"PRIX", 'N', 7, 2}, {"VU", 'D', 8, 0}, {"OK", 'L', 1, 0}, {"NOTE", 'M', 10, 0}});
  ws.Use(path, "", true);
  WorkArea& a = ws.Current();
  a.AppendBlank();
  // The _cp850 literal stores the accented name as the table holds it; the dump and the --for test
  // expect it back as written here.
  a.FieldPut("NOM", Value::Str(std::string("Zoé \"Z\""_cp850)));
  a.FieldPut("PRIX", Value::Num(12.5));
  a.FieldPut("VU", Value::Dat(Date::FromYmd(2024, 5, 6)));
  a.FieldPut("OK", Value::Bool(true));
  a.FieldPut("NOTE", Value::Str("l1\r\nl2\x8D\nl3"));
  // The second AppendBlank is never filled, which is what makes record 2 blank.
  a.AppendBlank();
  a.AppendBlank();
  a.FieldPut("NOM", Value::Str("gone"));
  a.Delete();
  return path;
}

TEST(VeldorDb, InfoDescribesTheTable) {
  ScratchDir dir;
  const std::string path = MakeTable(dir);
  const test::ToolRun r = RunTool("veldor-db", "info " + ShellQuote(path));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("version: 0x83"), std::string::npos);
  EXPECT_NE(r.out.find("records: 3\n"), std::string::npos);
  // The header is 32 bytes plus 32 per field plus one terminator byte: 32 + 5 × 32 + 1 = 193. A
  // record is a one-byte deletion flag plus 10 + 7 + 8 + 1 + 10 = 37.
  EXPECT_NE(r.out.find("header length: 193\n"), std::string::npos);
  EXPECT_NE(r.out.find("record length: 37\n"), std::string::npos);
  EXPECT_NE(r.out.find("  PRIX       N   7  2\n"), std::string::npos);
}

TEST(VeldorDb, DumpWritesOneJsonObjectPerRecord) {
  ScratchDir dir;
  const std::string path = MakeTable(dir);
  // Blank numeric and logical fields come out as null, while blank character, date and memo fields
  // come out as empty strings; PRIX is printed with its two decimals, as 12.50.
  const std::string first =
      "{\"recno\":1,\"deleted\":false,\"NOM\":\"Zoé \\\"Z\\\"\",\"PRIX\":12.50,\"VU\":\"20240506\",\"OK\":true,"
      "\"NOTE\":\"l1\\r\\nl2\\r\\nl3\"}\n";
  const std::string blank =
      "{\"recno\":2,\"deleted\":false,\"NOM\":\"\",\"PRIX\":null,\"VU\":\"\",\"OK\":null,\"NOTE\":\"\"}\n";
  const std::string gone =
      "{\"recno\":3,\"deleted\":true,\"NOM\":\"gone\",\"PRIX\":null,\"VU\":\"\",\"OK\":null,\"NOTE\":\"\"}\n";
  test::ToolRun r = RunTool("veldor-db", "dump " + ShellQuote(path));
  ASSERT_EQ(r.status, 0) << r.err;
  // Without --deleted, record 3 is left out.
  EXPECT_EQ(r.out, first + blank);
  r = RunTool("veldor-db", "dump " + ShellQuote(path) + " --deleted");
  EXPECT_EQ(r.out, first + blank + gone);
}

TEST(VeldorDb, ChangesRecordsAndCopies) {
  ScratchDir dir;
  const std::string path = MakeTable(dir), q = ShellQuote(path);
  test::ToolRun r = RunTool("veldor-db", "append " + q + " NOM=Hélène PRIX=-3.25 VU=19991231 OK=F 'NOTE=une note'");
  ASSERT_EQ(r.status, 0) << r.err;
  // append prints the new record's number, here 4.
  EXPECT_EQ(r.out, "4\n");
  // The field name is given in lower case and is still accepted.
  ASSERT_EQ(RunTool("veldor-db", "set " + q + " 2 nom=Bob PRIX=7").status, 0);
  ASSERT_EQ(RunTool("veldor-db", "delete " + q + " 1").status, 0);
  r = RunTool("veldor-db", "dump " + q);
  EXPECT_EQ(r.out,
            "{\"recno\":2,\"deleted\":false,\"NOM\":\"Bob\",\"PRIX\":7.00,\"VU\":\"\",\"OK\":null,\"NOTE\":\"\"}\n"
            "{\"recno\":4,\"deleted\":false,\"NOM\":\"Hélène\",\"PRIX\":-3.25,\"VU\":\"19991231\",\"OK\":false,"
            "\"NOTE\":\"une note\"}\n");
  const std::string copy = dir / "copy.dbf";
  // Only record 4 has a negative price; in the copy it becomes record 1.
  ASSERT_EQ(RunTool("veldor-db", "copy " + q + " " + ShellQuote(copy) + " --for 'PRIX < 0'").status, 0);
  r = RunTool("veldor-db", "dump " + ShellQuote(copy));
  EXPECT_EQ(r.out,
            "{\"recno\":1,\"deleted\":false,\"NOM\":\"Hélène\",\"PRIX\":-3.25,\"VU\":\"19991231\",\"OK\":false,"
            "\"NOTE\":\"une note\"}\n");
  // Records 1 and 3 are marked deleted: a copy leaves them out, as --help says.
  const std::string all = dir / "all.dbf";
  // Only the live records 2 and 4 are copied, as records 1 and 2, so no record 3 exists in this
  // copy.
  ASSERT_EQ(RunTool("veldor-db", "copy " + q + " " + ShellQuote(all)).status, 0);
  r = RunTool("veldor-db", "dump " + ShellQuote(all) + " --deleted");
  EXPECT_EQ(r.out.find("\"deleted\":true"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"recno\":2,\"deleted\":false,\"NOM\":\"Hélène\""), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("\"recno\":3"), std::string::npos) << r.out;
  r = RunTool("veldor-db", "--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("live records only"), std::string::npos) << r.out;
}

TEST(VeldorDb, ErrorsAreOneLineNamingTheFileOrFieldAndChangeNothing) {
  ScratchDir dir;
  const std::string path = MakeTable(dir), q = ShellQuote(path);
  std::string damaged = ReadBytes(path);
  damaged[10] = 9;  // record length disagrees with the fields
  WriteBytes(dir / "bad.dbf", damaged);
  // Taken after the damaged copy is written, so each case can show the real table was left byte
  // for byte as it was.
  const std::string before = ReadBytes(path);
  struct Case {
    std::string args;
    std::string named;  // what the message must name
  } cases[] = {
      {"dump " + ShellQuote(dir / "none.dbf"), "none.dbf"},
      {"info " + ShellQuote(dir / "bad.dbf"), "bad.dbf"},
      {"append " + q + " NOPE=1", "NOPE"},
      {"append " + q + " PRIX=abc", "PRIX"},
      {"append " + q + " PRIX=123456", "PRIX"},  // does not fit 7,2
      {"append " + q + " VU=20240230", "VU"},
      {"append " + q + " OK=maybe", "OK"},
      {"set " + q + " 9 NOM=x", "t.dbf"},
      {"set " + q + " zero NOM=x", "zero"},
      {"copy " + q + " " + ShellQuote(dir / "c.dbf") + " --for 'PRIX >'", "PRIX >"},
      {"dump " + q + " --bogus", "--bogus"},
      {"frobnicate " + q, "frobnicate"},
  };
  for (const Case& c : cases) {
    const test::ToolRun r = RunTool("veldor-db", c.args);
    // A table of three records has no record 9; 123456 with two decimals needs nine characters
    // where PRIX has seven; and there is no 30 February.
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << c.args << " -> " << r.err;
    // The only newline must be the last character, so each message is exactly one line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.args << " -> " << r.err;
    EXPECT_EQ(ReadBytes(path), before) << c.args;
  }
}

TEST(VeldorDb, WaitsForARecordLockAndAppendsConcurrently) {
  ScratchDir dir;
  const std::string path = MakeTable(dir), q = ShellQuote(path);
  {
    Workspace ws;
    ASSERT_TRUE(ws.Use(path));
    WorkArea& a = ws.Current();
    // The lock is held while the tool tries to change record 1; the tool must keep waiting for at
    // least 400 ms to succeed.
    ASSERT_TRUE(a.RLock());
    // Released while the tool is still retrying.
    std::thread release([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      a.Unlock();
    });
    const test::ToolRun r = RunTool("veldor-db", "set " + q + " 1 NOM=after");
    release.join();
    EXPECT_EQ(r.status, 0) << r.err;
  }
  constexpr int kProcs = 6;
  const std::string tool = ShellQuote(test::ToolPath("veldor-db").string());
  std::string cmd;
  // Six shell loops run in the background, each appending five records; a failed append ends its
  // loop with status 1.
  for (int p = 0; p < kProcs; ++p)
    cmd += "for i in 1 2 3 4 5; do " + tool + " append " + q + " NOM=p" + std::to_string(p) +
           "-$i >/dev/null || exit 1; done & ";
  std::string out;
  EXPECT_EQ(test::RunCommand("(" + cmd + "wait)", out), 0) << out;
  Workspace ws;
  ASSERT_TRUE(ws.Use(path));
  WorkArea& a = ws.Current();
  // The three records from MakeTable, plus 30 appends.
  EXPECT_EQ(a.LastRec(), 3 + kProcs * 5);
  std::set<std::string> names;
  // Thirty distinct names from record 4 onward show that no append was lost or overwritten by
  // another.
  for (a.Goto(4); !a.Eof(); a.Skip()) names.insert(a.FieldGet("NOM").str());
  EXPECT_EQ(names.size(), size_t(kProcs * 5));
  a.Goto(1);
  // Character fields come back padded to their width, 10 for NOM.
  EXPECT_EQ(a.FieldGet("NOM").str(), "after     ");
}

// The tool does what it says: accented literals match, a memo file whose
// next-free lies below a record's memo is refused for writing, a table is
// found whatever the case of its name, a number with too many decimals is
// refused, and --help says all of it.
TEST(VeldorDb, SaysWhatItDoes) {
  ScratchDir dir;
  const std::string path = MakeTable(dir);
  const std::string t = ShellQuote(path);

  // The copy must hold exactly one record, so the accented literal in the condition matches the
  // stored name.
  test::ToolRun r = RunTool("veldor-db", "copy " + t + " " + ShellQuote(dir / "z.dbf") + " --for 'NOM=\"Zoé\"'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(RunTool("veldor-db", "info " + ShellQuote(dir / "z.dbf")).out.find("records: 1\n"), std::string::npos);

  // PRIX has two decimals, so 1.234 is refused with this message while 1.25 is accepted.
  r = RunTool("veldor-db", "set " + t + " 1 PRIX=1.234");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("field PRIX: '1.234' has 3 decimals"), std::string::npos) << r.err;
  EXPECT_EQ(RunTool("veldor-db", "set " + t + " 1 PRIX=1.25").status, 0);

  // The upper-case name still finds t.dbf.
  r = RunTool("veldor-db", "info " + ShellQuote(dir / "T.DBF"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("records: 3\n"), std::string::npos) << r.out;

  // Next-free back at block 1, where record 1's memo lies.
  std::string memo = ReadBytes(dir / "t.dbt");
  memo[0] = 1;
  memo[1] = memo[2] = memo[3] = 0;
  WriteBytes(dir / "t.dbt", memo);
  const std::string before = ReadBytes(dir / "t.dbt");
  // Record 3's new memo would go at next-free, over record 1's memo, so the tool must refuse, name
  // t.dbt and leave its bytes unchanged.
  r = RunTool("veldor-db", "set " + t + " 3 NOTE=nouveau");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(dir / "t.dbt"), std::string::npos) << r.err;
  EXPECT_EQ(ReadBytes(dir / "t.dbt"), before);

  r = RunTool("veldor-db", "--help");
  EXPECT_EQ(r.status, 0);
  // --help must describe each behaviour checked in these tests.
  for (const char* says :
       {"version, count, lengths, fields", "one JSON object per record", "in progress on a station",
        "shorter than the index's keys", "decimals than the field", "DEST.previous", "whatever the case"})
    EXPECT_NE(r.out.find(says), std::string::npos) << says << "\n" << r.out;
}

}  // namespace
}  // namespace veldor::store
