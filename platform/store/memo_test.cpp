// Memo updates: kept, written over, or appended.

#include "platform/store/memo.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/store/dbf.h"
#include "platform/store/workspace.h"
#include "platform/testing/testutil.h"

namespace veldor::store {
namespace {

using test::ReadBytes;
using test::ScratchDir;
using test::WriteBytes;

std::string Block(const std::string& file, uint32_t block, size_t len) {
  return file.substr(size_t(block) * kMemoBlockSize, len);
}

TEST(MemoReplace, KeepsSameTextWritesShorterOverTheOldAndAppendsLonger) {
  const std::string old(600, 'o');  // blocks 1-2; "next" is block 3
  struct Case {
    const char* name;
    uint32_t from;
    std::string text;
    uint32_t block;      // where the text ends up
    uint32_t next_free;  // the counter afterwards
  };
  const Case cases[] = {
      {"same text", 1, old, 1, 4},
      {"shorter", 1, "abc", 1, 4},
      {"as long, other bytes", 1, std::string(600, 'x'), 1, 4},
      {"longer", 1, std::string(700, 'l'), 4, 6},
      {"empty", 1, "", 0, 4},
      {"no memo before", 0, "new", 4, 5},
      {"a block past the end", 99, "new", 4, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string path = dir / "m.dbt";
    MemoFile m;
    m.Create(path);
    ASSERT_EQ(m.Append(old), 1u);
    ASSERT_EQ(m.Append("next"), 3u);
    const std::string before = ReadBytes(path);

    EXPECT_EQ(m.Replace(c.from, c.text), c.block);

    EXPECT_EQ(m.ReadNextFree(), c.next_free);
    if (c.block != 0) {
      EXPECT_EQ(m.Read(c.block), c.text);
    }
    EXPECT_EQ(m.Read(3), "next") << "the next memo is never touched";
    const std::string after = ReadBytes(path);
    if (c.block != 1) {
      EXPECT_TRUE(after.compare(kMemoBlockSize, 3 * kMemoBlockSize, before, kMemoBlockSize, 3 * kMemoBlockSize) == 0)
          << "the old blocks are left as they were";
    }
    if (c.text == "abc") {
      EXPECT_TRUE(Block(after, 1, 610) == "abc\x1A\x1A" + std::string(605, '\0')) << "no tail of the old text remains";
    }
    if (c.text == old || c.text.empty()) {
      EXPECT_TRUE(after == before) << "nothing written";
    }
  }
}

TEST(MemoReplace, NeverRunsIntoTheNextBlock) {
  // Another tool's memo of 511 bytes with one end byte fills block 1; the
  // same length again needs a second end byte, which would land on the
  // next memo.
  ScratchDir dir;
  const std::string path = dir / "m.dbt";
  std::string bytes(3 * kMemoBlockSize, '\0');
  bytes[0] = 3, bytes[16] = 3;
  bytes.replace(512, 511, std::string(511, 'o'));
  bytes[1023] = kMemoEnd;
  bytes.replace(1024, 6, "next\x1A\x1A");
  WriteBytes(path, bytes);
  MemoFile m;
  ASSERT_TRUE(m.Open(path, OpenMode::kExclusive));

  EXPECT_EQ(m.Replace(1, std::string(511, 'x')), 3u);
  EXPECT_EQ(m.Read(2), "next");
  EXPECT_EQ(m.Replace(2, "nex"), 2u) << "a short last block that stops at the file's end";
  EXPECT_EQ(m.Read(2), "nex");
  EXPECT_EQ(m.Read(1), std::string(511, 'o'));
}

// Head office's memos with CR LF and soft breaks, changed through a work
// area in shared use as the screens change them.
TEST(MemoReplace, WorkAreaKeepsGrowsAndShrinksAndEveryReaderFollows) {
  ScratchDir dir;
  const std::string path = dir / "t.dbf";
  const std::string note = "ligne un\x8D\nsuite\r\nfin";
  {
    Workspace ws;
    ws.CreateTable(path, {{"NOM", 'C', 4, 0}, {"NOTE", 'M', 10, 0}});
    ws.Use(path, "", true);
    for (const char* nom : {"A", "B"}) {
      ws.Current().AppendBlank();
      ws.Current().FieldPut("NOM", Value::Str(nom));
      ws.Current().FieldPut("NOTE", Value::Str(note));
    }
  }
  const std::string memo = dir / "t.dbt";
  const std::string dbf_before = ReadBytes(path), memo_before = ReadBytes(memo);
  Workspace ws;
  ASSERT_TRUE(ws.Use(path, "", false));
  WorkArea& a = ws.Current();
  a.Goto(1);
  ASSERT_TRUE(a.RLock());

  a.FieldPut("NOTE", Value::Str(note));
  a.Commit();
  EXPECT_TRUE(ReadBytes(memo) == memo_before) << "saved unchanged: no memo written";
  constexpr size_t kRecords = 32 + 2 * 32 + 1;
  EXPECT_EQ(ReadBytes(path).substr(kRecords), dbf_before.substr(kRecords)) << "the field keeps its block";

  a.FieldPut("NOTE", Value::Str("court"));
  a.Commit();
  EXPECT_EQ(ReadBytes(memo).size(), memo_before.size()) << "shrunk in place";
  EXPECT_EQ(a.FieldGet("NOTE").str(), "court");

  const std::string longer = note + "\r\n" + std::string(600, 'z');
  a.FieldPut("NOTE", Value::Str(longer));
  a.Commit();
  EXPECT_EQ(ReadBytes(memo).size(), memo_before.size() + 2 * kMemoBlockSize) << "grown: appended";
  EXPECT_TRUE(Block(ReadBytes(memo), 1, 7) == std::string("court\x1A\x1A")) << "the old block left";
  a.Goto(2);
  EXPECT_EQ(a.FieldGet("NOTE").str(), note);
  a.Goto(1);
  EXPECT_EQ(a.FieldGet("NOTE").str(), longer);
  ws.CloseAll();

  const test::ToolRun dump = test::RunTool("veldor-db", "dump " + test::ShellQuote(path));
  ASSERT_EQ(dump.status, 0) << dump.err;
  EXPECT_NE(dump.out.find("\"NOTE\":\"ligne un\\r\\nsuite\\r\\nfin\\r\\n" + std::string(600, 'z') + "\""),
            std::string::npos)
      << dump.out;
  EXPECT_NE(dump.out.find("\"NOM\":\"B\",\"NOTE\":\"ligne un\\r\\nsuite\\r\\nfin\""), std::string::npos) << dump.out;

  // An independent reader follows each record to its own block, the soft
  // break given back as it was written.
  const std::string py = test::PythonWithDbfread();
  if (py.empty()) GTEST_SKIP() << "python3 with dbfread not installed";
  const std::string script =
      "import dbfread, sys\n"
      "for r in dbfread.DBF(sys.argv[1], encoding='latin-1', load=True).records: print(repr(r['NOTE']))\n";
  std::string out;
  ASSERT_EQ(test::RunCommand(py + " -c " + test::ShellQuote(script) + " " + test::ShellQuote(path), out), 0) << out;
  EXPECT_EQ(out, "'ligne un\\x8d\\nsuite\\r\\nfin\\r\\n" + std::string(600, 'z') +
                     "'\n'ligne un\\x8d\\nsuite\\r\\nfin'\n");
}

}  // namespace
}  // namespace veldor::store
