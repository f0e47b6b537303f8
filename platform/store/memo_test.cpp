// Memo updates: kept, written over, or appended.

#include "platform/store/memo.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/common/blanks.h"
#include "platform/store/dbf.h"
#include "platform/store/error.h"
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
    uint32_t block;        // where the text ends up
    uint32_t next_free;    // the counter afterwards
    bool refused = false;  // damage: StoreError, nothing written
  };
  const Case cases[] = {
      {"same text", 1, old, 1, 4},
      {"shorter", 1, "abc", 1, 4},
      {"as long, other bytes", 1, std::string(600, 'x'), 1, 4},
      {"longer", 1, std::string(700, 'l'), 4, 6},
      {"empty", 1, "", 0, 4},
      {"no memo before", 0, "new", 4, 5},
      {"a block past the end", 99, "new", 0, 4, true},
      {"the next-free block", 4, "new", 0, 4, true},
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

    if (c.refused) {
      EXPECT_THROW(m.Replace(c.from, c.text), StoreError);
      EXPECT_EQ(ReadBytes(path), before);
      continue;
    }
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
  EXPECT_EQ(out,
            "'ligne un\\x8d\\nsuite\\r\\nfin\\r\\n" + std::string(600, 'z') + "'\n'ligne un\\x8d\\nsuite\\r\\nfin'\n");
}

// Several writers share one memo file: the text of one goes before its
// counter moves, and a writer killed between the two leaves blocks past
// next-free for good. Those blocks are abandoned, never overwritten and
// never a reason to refuse; only a counter past the end of the file or a
// record pointing at or past it is damage.
TEST(MemoShared, BlocksPastNextFreeAreAbandonedAndOnlyRealDamageIsRefused) {
  ScratchDir dir;
  const std::string path = dir / "t.dbt";
  MemoFile m;
  m.Create(path);
  ASSERT_EQ(m.Append("one"), 1u);
  // Another writer's text, not yet counted: two blocks after block 1.
  std::string bytes = ReadBytes(path);
  bytes.resize(2 * kMemoBlockSize, '\0');
  bytes += std::string(700, 'o') + "\x1A\x1A";
  WriteBytes(path, bytes);
  EXPECT_EQ(m.ReadNextFree(), 2u);
  EXPECT_EQ(m.AppendBlock(), 4u);
  EXPECT_EQ(m.Append("two"), 4u) << "after the other writer's text";
  EXPECT_EQ(m.ReadNextFree(), 5u);
  EXPECT_EQ(Block(ReadBytes(path), 2, 3), "ooo") << "the other text is whole";
  EXPECT_EQ(m.Read(4), "two");
  EXPECT_EQ(m.Replace(1, "on"), 1u) << "shorter: written over its own block";

  // A record pointing at next-free: refused, nothing written.
  const std::string before = ReadBytes(path);
  try {
    m.Replace(5, "x");
    ADD_FAILURE() << "a block at next-free was taken";
  } catch (const StoreError& e) {
    EXPECT_EQ(e.file(), path);
    EXPECT_NE(std::string(e.what()).find("next free block is 5"), std::string::npos) << e.what();
  }
  // A counter past the end of the file: refused by readers and writers.
  std::string past = before;
  past[0] = 9;
  WriteBytes(path, past);
  EXPECT_THROW(m.Append("x"), StoreError);
  EXPECT_THROW(m.Replace(1, "x"), StoreError);
  EXPECT_EQ(ReadBytes(path), past);
}

// A writer killed at each write of a record's save with a memo, the next
// writer in shared use (no repair in between) saves its own and reads
// every memo back.
TEST(MemoShared, AKillAtEachWriteOfAMemoSaveLeavesTheFileWritable) {
  for (int at = 1;; ++at) {
    SCOPED_TRACE("killed at write " + std::to_string(at));
    ScratchDir dir;
    const std::string path = dir / "t.dbf";
    {
      Workspace ws;
      ws.CreateTable(path, {{"NOM", 'C', 4, 0}, {"NOTE", 'M', 10, 0}});
      ws.Use(path, "", true);
      ws.Current().AppendBlank();
      ws.Current().FieldPut("NOM", Value::Str("A"));
      ws.Current().FieldPut("NOTE", Value::Str("first"));
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      int seen = 0;
      Workspace ws;
      FileOptions files;
      files.before_write = [&seen, at](const std::string&) {
        if (++seen == at) ::_exit(9);
      };
      ws.set_file_options(files);
      ws.Use(path, "", false);
      WorkArea& a = ws.Current();
      a.AppendBlank();
      a.FieldPut("NOM", Value::Str("K"));
      a.FieldPut("NOTE", Value::Str(std::string(900, 'k')));
      a.Commit();
      a.Goto(1);
      a.RLock();
      a.FieldPut("NOTE", Value::Str(std::string(600, 'g')));  // grows: appended
      a.Unlock();
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    Workspace ws;
    ASSERT_TRUE(ws.Use(path, "", false));
    WorkArea& a = ws.Current();
    ASSERT_TRUE(a.AppendBlank());
    a.FieldPut("NOM", Value::Str("N"));
    a.FieldPut("NOTE", Value::Str("after the kill"));
    a.Commit();
    a.Goto(1);
    ASSERT_TRUE(a.RLock());
    a.FieldPut("NOTE", Value::Str(std::string(1200, 'h')));
    a.Unlock();
    a.GoTop();
    std::string seen;
    for (; !a.Eof(); a.Skip(1)) {
      const std::string note = a.FieldGet("NOTE").str();
      seen += std::string(Trim(a.FieldGet("NOM").str())) + std::to_string(note.size()) + " ";
    }
    EXPECT_EQ(seen.substr(0, 6), "A1200 ");
    EXPECT_NE(seen.find("N14 "), std::string::npos) << seen;
    if (WEXITSTATUS(status) == 0) break;
  }
}

// The check of a whole table's memos in one read refuses exactly what a
// read of each would: a block past next-free, a memo with no end byte
// within the limit; a memo running to the end of the file reads.
TEST(MemoCheckBlocks, RefusesWhatReadRefuses) {
  ScratchDir dir;
  const std::string path = dir / "m.dbt";
  uint32_t a = 0, b = 0, c = 0;
  {
    MemoFile m;
    m.Create(path);
    a = m.Append("first");
    b = m.Append(std::string(3000, 'x'));
    c = m.Append("last");
  }
  auto refused = [&](const std::vector<uint32_t>& blocks) {
    MemoFile m;
    m.Open(path, OpenMode::kReadOnly);
    bool read_refuses = false;
    for (uint32_t k : blocks) try {
        m.Read(k);
      } catch (const StoreError&) {
        read_refuses = true;
      }
    bool check_refuses = false;
    try {
      m.CheckBlocks(blocks);
    } catch (const StoreError&) {
      check_refuses = true;
    }
    EXPECT_EQ(check_refuses, read_refuses);
    return check_refuses;
  };
  EXPECT_FALSE(refused({c, 0, a, b, a}));
  EXPECT_TRUE(refused({a, c + 1}));
  // The last memo's end bytes gone: it runs to the end of the file.
  std::string bytes = ReadBytes(path);
  for (size_t i = size_t(c) * kMemoBlockSize + 4; i < bytes.size(); ++i) bytes[i] = 'z';
  WriteBytes(path, bytes);
  EXPECT_FALSE(refused({a, c}));
  // A memo of more than the limit without an end byte.
  bytes.resize(size_t(c) * kMemoBlockSize);
  bytes += std::string(3u << 20, 'y');
  WriteBytes(path, bytes);
  EXPECT_TRUE(refused({a, c}));
  EXPECT_FALSE(refused({a, b}));
}

}  // namespace
}  // namespace veldor::store
