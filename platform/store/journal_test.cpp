// The rollback journal: a save killed at any of its writes is, after the
// recovery, either whole or absent, in the table, its memo and its indexes;
// a change another station made after the kill stays.
//
// The kill is modelled in the process: from the chosen write on, every
// write of the station (its journal's too) fails, as if the process had
// ended before it; nothing the station does afterwards reaches a file.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>

#include "platform/store/error.h"
#include "platform/store/journal.h"
#include "platform/store/workspace.h"
#include "platform/testing/testutil.h"

namespace veldor::store {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

// A StoreError, as a write refused by the disk is: the store's own
// destructors swallow it without writing.
struct Killed : StoreError {
  Killed() : StoreError("station", "killed") {}
};

// Counts writes and fails every one from `at` on (0 = never).
struct KillSwitch {
  int64_t seen = 0;
  int64_t at = 0;
};

FileOptions KillingAt(const std::shared_ptr<KillSwitch>& k) {
  FileOptions o;
  o.before_write = [k](const std::string&) {
    ++k->seen;
    if (k->at > 0 && k->seen >= k->at) throw Killed();
  };
  return o;
}

constexpr int kRecords = 160;  // enough for both indexes to have pages under the root

// A table of kRecords records with a memo field and two indexes.
void MakeTable(const ScratchDir& dir) {
  Workspace ws;
  ws.CreateTable(dir / "T.DBF", {{"NOM", 'C', 10, 0}, {"QTE", 'N', 6, 0}, {"NOTE", 'M', 10, 0}});
  ASSERT_TRUE(ws.Use(dir / "T.DBF", "", true));
  WorkArea& a = ws.Current();
  for (int i = 0; i < kRecords; ++i) {
    a.AppendBlank();
    a.FieldPut("NOM", Value::Str("N" + std::to_string((i * 37) % 1000)));
    a.FieldPut("QTE", Value::Num(i * 7 % 500));
    if (i % 3 == 0) a.FieldPut("NOTE", Value::Str("note " + std::to_string(i) + std::string(size_t(i % 5) * 90, 'x')));
  }
  a.CreateIndex(dir / "TNOM.NTX", "NOM");
  a.CreateIndex(dir / "TQTE.NTX", "STR(QTE,6)", false, true);
}

// What the undo of the scratch folder may write.
JournalScope Scope(const ScratchDir& dir) { return {dir.str(), {"T.DBF"}, {"TNOM.NTX", "TQTE.NTX"}}; }

// The live records as text, in record order, with their numbers.
std::vector<std::string> Live(const ScratchDir& dir) {
  Workspace ws;
  ws.set_deleted(true);
  EXPECT_TRUE(ws.Use(dir / "T.DBF"));
  WorkArea& a = ws.Current();
  std::vector<std::string> out;
  for (a.GoTop(); !a.Eof(); a.Skip())
    out.push_back(std::to_string(a.RecNo()) + "|" + a.FieldGet("NOM").str() + "|" +
                  std::to_string(a.FieldGet("QTE").num()) + "|" + a.FieldGet("NOTE").str());
  return out;
}

// Where two listings of live records part, for a failure's message.
std::string Diff(const std::vector<std::string>& want, const std::vector<std::string>& got) {
  size_t i = 0;
  while (i < want.size() && i < got.size() && want[i] == got[i]) ++i;
  return "\n expected: " + (i < want.size() ? want[i] : "(end)") +
         "\n got:      " + (i < got.size() ? got[i] : "(end)");
}

// Both indexes hold exactly the keys of the table.
void ExpectIndexesExact(const ScratchDir& dir, const std::string& where) {
  Workspace ws;
  ASSERT_TRUE(ws.Use(dir / "T.DBF"));
  WorkArea& a = ws.Current();
  a.SetIndex(dir / "TNOM.NTX");
  a.SetIndex(dir / "TQTE.NTX");
  EXPECT_EQ(a.VerifyOrder(1), "") << where;
  EXPECT_EQ(a.VerifyOrder(2), "") << where;
}

// A random save: appends, changes (memo included, in place or grown) and
// deletions, through a shared workspace with both indexes, as a station
// saves; with `batched`, inside a write batch (the changes that keep their
// keys wait for one announcement of them all). Throws Killed when the switch
// fires.
void RandomSave(const ScratchDir& dir, uint32_t seed, const FileOptions& files, bool batched = false) {
  std::mt19937 rng(seed);
  Workspace ws;
  ws.set_file_options(files);
  ws.set_journal_path(dir / "state/JOURNAL");
  ASSERT_TRUE(ws.Use(dir / "T.DBF"));
  WorkArea& a = ws.Current();
  a.SetIndex(dir / "TNOM.NTX");
  a.SetIndex(dir / "TQTE.NTX");
  AtomicSave save(ws);
  std::optional<WriteBatch> batch;
  if (batched) batch.emplace(a);
  const int steps = 3 + int(rng() % 8);
  for (int i = 0; i < steps; ++i) {
    switch (rng() % 4) {
      case 0:
        ASSERT_TRUE(a.AppendBlank());
        a.FieldPut("NOM", Value::Str("A" + std::to_string(rng() % 1000)));
        a.FieldPut("QTE", Value::Num(double(rng() % 500)));
        if (rng() % 2) a.FieldPut("NOTE", Value::Str("nouvelle " + std::to_string(rng())));
        break;
      case 1:
      case 2: {
        a.Goto(1 + int64_t(rng() % kRecords));
        ASSERT_TRUE(a.RLock());
        if (rng() % 2) a.FieldPut("NOM", Value::Str("C" + std::to_string(rng() % 1000)));
        a.FieldPut("QTE", Value::Num(double(rng() % 500)));
        const std::string note = a.FieldGet("NOTE").str();
        if (rng() % 2)
          a.FieldPut("NOTE",
                     Value::Str(rng() % 2 ? note.substr(0, note.size() / 2) + "!" : note + std::string(600, 'y')));
        break;
      }
      default:
        a.Goto(1 + int64_t(rng() % kRecords));
        ASSERT_TRUE(a.RLock());
        a.Delete();
        break;
    }
  }
  a.Unlock();
  if (batch) batch->Flush();
  save.Commit();
}

TEST(Journal, ASaveKilledAtAnyWriteIsWholeOrAbsentAfterRecovery) {
  ScratchDir pristine("journal");
  MakeTable(pristine);
  fs::create_directory(fs::path(pristine.str()) / "state");
  const std::vector<std::string> before = Live(pristine);
  const auto fresh = [&](const ScratchDir& dir) {
    fs::copy(pristine.str(), dir.str(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  };
  int64_t kills = 0, whole = 0;
  // Seeds 4 to 6 save in a write batch.
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const bool batched = seed > 3;
    // The save run to its end: what "whole" is, and how many writes it makes.
    ScratchDir full("journal");
    fresh(full);
    auto count = std::make_shared<KillSwitch>();
    RandomSave(full, seed, KillingAt(count), batched);
    ASSERT_FALSE(Journal::Recover(full / "state/JOURNAL", Scope(full)).found) << "a whole save leaves nothing to undo";
    const std::vector<std::string> after = Live(full);
    ExpectIndexesExact(full, "whole");
    ASSERT_GT(count->seen, 0);
    for (int64_t at = 1; at <= count->seen; ++at) {
      ScratchDir dir("journal");
      fresh(dir);
      auto k = std::make_shared<KillSwitch>();
      k->at = at;
      EXPECT_THROW(RandomSave(dir, seed, KillingAt(k), batched), Killed);
      const JournalRecovery r = Journal::Recover(dir / "state/JOURNAL", Scope(dir));
      const std::string where = "killed at write " + std::to_string(at) + " of " + std::to_string(count->seen);
      const std::vector<std::string> now = Live(dir);
      EXPECT_TRUE(now == before || (now == after && !r.found)) << where << Diff(before, now);
      EXPECT_FALSE(fs::exists(dir / "state/JOURNAL")) << where;
      ExpectIndexesExact(dir, where);
      // A table other tools read: no record past the header's count.
      DbfFile t;
      ASSERT_TRUE(t.Open(dir / "T.DBF", OpenMode::kReadOnly));
      const int64_t count = t.ReadCount();
      EXPECT_EQ(fs::file_size(dir / "T.DBF"), uint64_t(t.header_length() + count * t.record_length() + 1)) << where;
      ++kills;
      whole += now == after ? 1 : 0;
    }
  }
  std::printf("%lld kills, %lld left the save whole\n", static_cast<long long>(kills), static_cast<long long>(whole));
}

// A save cut short (here: left without its commit), then another station
// changes one field of a record the save had changed: the recovery gives
// back the save's other fields and leaves the other station's.
TEST(Journal, AChangeAnotherStationMadeAfterTheKillStays) {
  ScratchDir dir("journal");
  MakeTable(dir);
  fs::create_directory(fs::path(dir.str()) / "state");
  const std::vector<std::string> pristine = Live(dir);
  int64_t appended = 0;
  {
    Workspace ws;
    ws.set_journal_path(dir / "state/JOURNAL");
    ASSERT_TRUE(ws.Use(dir / "T.DBF"));
    WorkArea& a = ws.Current();
    a.SetIndex(dir / "TNOM.NTX");
    a.SetIndex(dir / "TQTE.NTX");
    AtomicSave save(ws);
    a.Goto(4);
    ASSERT_TRUE(a.RLock());
    a.FieldPut("NOM", Value::Str("OURS"));
    a.FieldPut("QTE", Value::Num(111));
    a.FieldPut("NOTE", Value::Str("x"));  // shorter: written in place
    ASSERT_TRUE(a.AppendBlank());
    a.FieldPut("NOM", Value::Str("NEW"));
    appended = a.RecNo();
    a.Unlock();
    // No commit: the save ends as a failed one does.
  }
  ASSERT_TRUE(fs::exists(dir / "state/JOURNAL"));
  {
    Workspace other;
    ASSERT_TRUE(other.Use(dir / "T.DBF"));
    WorkArea& a = other.Current();
    a.SetIndex(dir / "TNOM.NTX");
    a.SetIndex(dir / "TQTE.NTX");
    a.Goto(4);
    ASSERT_TRUE(a.RLock());
    a.FieldPut("QTE", Value::Num(222));
    a.Unlock();
  }
  const JournalRecovery r = Journal::Recover(dir / "state/JOURNAL", Scope(dir));
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.restored, 1);
  EXPECT_EQ(r.kept, 1);
  ASSERT_EQ(r.kept_records.size(), 1u);  // for the application to settle
  EXPECT_TRUE(fs::equivalent(r.kept_records[0].first, dir / "T.DBF"));
  EXPECT_EQ(r.kept_records[0].second, 4);
  EXPECT_EQ(r.appends_deleted, 1);
  EXPECT_EQ(r.memo_restored, 1);
  Workspace ws;
  ASSERT_TRUE(ws.Use(dir / "T.DBF"));
  WorkArea& a = ws.Current();
  a.Goto(4);
  const std::vector<std::string> fields = {a.FieldGet("NOM").str(), std::to_string(a.FieldGet("QTE").num()),
                                           a.FieldGet("NOTE").str()};
  EXPECT_EQ(fields[1], std::to_string(222.0)) << "the other station's change stays";
  const std::string was = pristine[3];
  EXPECT_EQ(was.substr(0, was.find('|', 2)), "4|" + fields[0]) << "our name is undone";
  EXPECT_EQ(was.substr(was.rfind('|') + 1), fields[2]) << "our memo is undone";
  a.Goto(appended);
  EXPECT_TRUE(a.Deleted());
  ExpectIndexesExact(dir, "after the recovery");
  // A second recovery finds nothing to do.
  EXPECT_FALSE(Journal::Recover(dir / "state/JOURNAL", Scope(dir)).found);
}

// What the caller must still do after the undo (a total to settle again
// for a record another station changed) it keeps before the journal goes;
// when it cannot, the journal stays and the next recovery finds the same
// records kept, the other station's change still standing.
TEST(Journal, TheCallerKeepsWhatIsLeftToDoBeforeTheJournalGoes) {
  ScratchDir dir("journal");
  MakeTable(dir);
  fs::create_directory(fs::path(dir.str()) / "state");
  {
    Workspace ws;
    ws.set_journal_path(dir / "state/JOURNAL");
    ASSERT_TRUE(ws.Use(dir / "T.DBF"));
    AtomicSave save(ws);
    WorkArea& a = ws.Current();
    a.Goto(4);
    ASSERT_TRUE(a.RLock());
    a.FieldPut("NOM", Value::Str("OURS"));
    a.FieldPut("QTE", Value::Num(111));
    a.Unlock();
  }
  {
    Workspace other;
    ASSERT_TRUE(other.Use(dir / "T.DBF"));
    other.Current().Goto(4);
    ASSERT_TRUE(other.Current().RLock());
    other.Current().FieldPut("QTE", Value::Num(222));
    other.Current().Unlock();
  }
  const auto kept = [](const JournalRecovery& r) {
    std::vector<int64_t> records;
    for (const auto& [table, n] : r.kept_records) records.push_back(n);
    return records;
  };
  EXPECT_THROW(Journal::Recover(dir / "state/JOURNAL", Scope(dir), {},
                                [](const JournalRecovery&) { throw StoreError("list", "cannot write"); }),
               StoreError);
  ASSERT_TRUE(fs::exists(dir / "state/JOURNAL")) << "left for the next try";
  std::vector<int64_t> seen;
  const JournalRecovery r = Journal::Recover(dir / "state/JOURNAL", Scope(dir), {},
                                             [&](const JournalRecovery& undone) { seen = kept(undone); });
  EXPECT_EQ(seen, std::vector<int64_t>{4});
  EXPECT_EQ(kept(r), std::vector<int64_t>{4});
  EXPECT_FALSE(fs::exists(dir / "state/JOURNAL"));
  Workspace ws;
  ASSERT_TRUE(ws.Use(dir / "T.DBF"));
  ws.Current().Goto(4);
  EXPECT_NE(ws.Current().FieldGet("NOM").str(), "OURS");
  EXPECT_EQ(ws.Current().FieldGet("QTE").num(), 222) << "the other station's change stays";
}

// A torn journal (its last entry cut) is read up to its last whole entry.
TEST(Journal, ATornLastEntryIsIgnored) {
  ScratchDir dir("journal");
  MakeTable(dir);
  fs::create_directory(fs::path(dir.str()) / "state");
  {
    Workspace ws;
    ws.set_journal_path(dir / "state/JOURNAL");
    ASSERT_TRUE(ws.Use(dir / "T.DBF"));
    WorkArea& a = ws.Current();
    AtomicSave save(ws);
    a.Goto(2);
    ASSERT_TRUE(a.RLock());
    a.FieldPut("NOM", Value::Str("OURS"));
    a.Unlock();
  }
  // The file is grown ahead of its entries: the last entry ends where the
  // zeros begin, and a torn write leaves zeros in place of its end.
  std::string j = test::ReadBytes(dir / "state/JOURNAL");
  const size_t end = j.find_last_not_of('\0') + 1;
  ASSERT_GT(end, 3u);
  j.replace(end - 3, 3, 3, '\0');
  test::WriteBytes(dir / "state/JOURNAL", j);
  const JournalRecovery r = Journal::Recover(dir / "state/JOURNAL", Scope(dir));
  EXPECT_TRUE(r.found);
  // The change entry was torn: its write is taken as never made, and the
  // record keeps what it holds.
  EXPECT_EQ(r.restored, 0);
  EXPECT_FALSE(fs::exists(dir / "state/JOURNAL"));
}

}  // namespace
}  // namespace veldor::store

namespace veldor::store {
namespace {

// A batch keeps its changed records, and their locks, until it is written:
// another station reads them as they were and cannot lock them; the batch's
// own area reads its changes. When the batch is written, every change of it
// is already in the journal, announced before the first record write, and
// the locks go.
TEST(Journal, ABatchAnnouncesItsWritesBeforeTheFirstAndKeepsTheirLocks) {
  ScratchDir dir("journal");
  MakeTable(dir);
  fs::create_directory(fs::path(dir.str()) / "state");
  const std::string journal = dir / "state/JOURNAL";
  // The journal as it stands at the table's first write.
  std::string at_first_write;
  bool written = false;
  FileOptions files;
  files.before_write = [&](const std::string& path) {
    if (written || path != dir / "T.DBF") return;
    written = true;
    at_first_write = test::ReadBytes(journal);
  };
  Workspace ws;
  ws.set_file_options(files);
  ws.set_journal_path(journal);
  ASSERT_TRUE(ws.Use(dir / "T.DBF"));
  WorkArea& a = ws.Current();
  a.SetIndex(dir / "TNOM.NTX");
  Workspace other;
  ASSERT_TRUE(other.Use(dir / "T.DBF"));
  WorkArea& o = other.Current();
  {
    AtomicSave save(ws);
    WriteBatch batch(a);
    for (const int64_t r : {5, 9, 7}) {
      a.Goto(r);
      ASSERT_TRUE(a.RLock());
      a.FieldPut("QTE", Value::Num(double(900 + r)));
      a.Unlock();
    }
    a.Goto(9);
    EXPECT_EQ(a.FieldGet("QTE").num(), 909) << "the area reads its kept change";
    for (const int64_t r : {5, 9, 7}) {
      o.Goto(r);
      EXPECT_NE(o.FieldGet("QTE").num(), double(900 + r)) << "not written yet: record " << r;
      EXPECT_FALSE(o.RLock()) << "kept locked: record " << r;
    }
    EXPECT_FALSE(written);
    batch.Flush();
    save.Commit();
  }
  ASSERT_TRUE(written);
  // Each new quantity, as the field stores it, stands in an announced image.
  for (const char* qte : {"   905", "   909", "   907"})
    EXPECT_NE(at_first_write.find(qte), std::string::npos) << qte << " announced before the first write";
  for (const int64_t r : {5, 9, 7}) {
    o.Goto(r);
    EXPECT_EQ(o.FieldGet("QTE").num(), double(900 + r));
    EXPECT_TRUE(o.RLock()) << "released: record " << r;
  }
  o.Unlock();
}

}  // namespace
}  // namespace veldor::store

namespace veldor::store {
namespace {

// The files an undo may write, byte for byte.
std::map<std::string, std::string> FolderBytes(const ScratchDir& dir) {
  std::map<std::string, std::string> out;
  for (const char* f : {"T.DBF", "T.DBT", "TNOM.NTX", "TQTE.NTX"}) out[f] = test::ReadBytes(dir / f);
  return out;
}

// A save left pending: record 4 changed (its memo written in place), one
// record appended.
void PendingSave(const ScratchDir& dir) {
  fs::create_directory(fs::path(dir.str()) / "state");
  Workspace ws;
  ws.set_journal_path(dir / "state/JOURNAL");
  ASSERT_TRUE(ws.Use(dir / "T.DBF"));
  WorkArea& a = ws.Current();
  a.SetIndex(dir / "TNOM.NTX");
  a.SetIndex(dir / "TQTE.NTX");
  AtomicSave save(ws);
  a.Goto(4);
  ASSERT_TRUE(a.RLock());
  a.FieldPut("NOM", Value::Str("OURS"));
  a.FieldPut("NOTE", Value::Str("x"));
  ASSERT_TRUE(a.AppendBlank());
  a.FieldPut("NOM", Value::Str("NEW"));
  a.Unlock();
}

// The first entry of `kind` in the journal.
JournalEntry& First(std::vector<JournalEntry>& entries, char kind) {
  for (JournalEntry& e : entries)
    if (e.kind == kind) return e;
  throw std::logic_error(std::string("no entry ") + kind);
}

// Each way an entry can fail to fit the folder: the undo writes nothing,
// keeps the journal aside and names the table.
TEST(Journal, AnEntryThatDoesNotFitTheFolderIsRefusedWithNothingWritten) {
  using Edit = std::function<void(const ScratchDir&, std::vector<JournalEntry>&)>;
  const ScratchDir elsewhere("journal-elsewhere");
  const struct {
    const char* name;
    Edit edit;
  } cases[] = {
      {"a before-image shorter than the record",
       [](const ScratchDir&, std::vector<JournalEntry>& e) { First(e, 'C').parts[2].resize(20); }},
      {"an after-image longer than the record",
       [](const ScratchDir&, std::vector<JournalEntry>& e) { First(e, 'C').parts[3] += "XX"; }},
      {"an append image empty",
       [](const ScratchDir&, std::vector<JournalEntry>& e) { First(e, 'A').parts[2].clear(); }},
      {"a memo entry far past its file with an empty image",
       [](const ScratchDir&, std::vector<JournalEntry>& e) {
         JournalEntry& m = First(e, 'M');
         m.parts[1] = std::string("\0\0\0\0\x10\0\0\0", 8);  // 2^36
         m.parts[3].clear();
       }},
      {"a memo entry past its file",
       [](const ScratchDir&, std::vector<JournalEntry>& e) {
         First(e, 'M').parts[1] = std::string("\0\0\0\0\x10\0\0\0", 8);
       }},
      {"an index entry naming the table",
       [](const ScratchDir& d, std::vector<JournalEntry>& e) { First(e, 'I').parts[1] = d / "T.DBF"; }},
      {"an index entry naming a file of another folder",
       [&elsewhere](const ScratchDir&, std::vector<JournalEntry>& e) {
         First(e, 'I').parts[1] = elsewhere / "TNOM.NTX";
       }},
      {"a table entry naming a table of another folder",
       [&elsewhere](const ScratchDir& d, std::vector<JournalEntry>& e) {
         fs::copy_file(d / "T.DBF", elsewhere / "T.DBF", fs::copy_options::overwrite_existing);
         for (JournalEntry& x : e)
           if (x.kind != 'H' && x.kind != 'M' && x.parts[0] == d / "T.DBF") x.parts[0] = elsewhere / "T.DBF";
       }},
      {"a record past the table's count",
       [](const ScratchDir&, std::vector<JournalEntry>& e) {
         First(e, 'C').parts[1] = std::string("\x90\x01\0\0\0\0\0\0", 8);
       }},
      {"a table delivered again with a wider record",
       [](const ScratchDir& d, std::vector<JournalEntry>&) {
         Workspace ws;
         ws.CreateTable(d / "T.DBF", {{"NOM", 'C', 30, 0}, {"QTE", 'N', 6, 0}, {"NOTE", 'M', 10, 0}});
         ASSERT_TRUE(ws.Use(d / "T.DBF", "", true));
         for (int i = 0; i < kRecords + 1; ++i) ws.Current().AppendBlank();
       }},
      {"a table delivered again with other fields of the same length",
       [](const ScratchDir& d, std::vector<JournalEntry>&) {
         Workspace ws;
         ws.CreateTable(d / "T.DBF", {{"NOM", 'C', 6, 0}, {"QTE", 'N', 10, 0}, {"NOTE", 'M', 10, 0}});
         ASSERT_TRUE(ws.Use(d / "T.DBF", "", true));
         for (int i = 0; i < kRecords + 1; ++i) ws.Current().AppendBlank();
       }},
      {"a journal of the first format and a table delivered again with a wider record",
       [](const ScratchDir& d, std::vector<JournalEntry>& e) {
         e[0].parts[0] = "VELDOR-JOURNAL-1";
         for (JournalEntry& x : e)
           if (x.kind == 'T') x.parts.resize(2);
         Workspace ws;
         ws.CreateTable(d / "T.DBF", {{"NOM", 'C', 30, 0}, {"QTE", 'N', 6, 0}, {"NOTE", 'M', 10, 0}});
         ASSERT_TRUE(ws.Use(d / "T.DBF", "", true));
         for (int i = 0; i < kRecords + 1; ++i) ws.Current().AppendBlank();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir("journal");
    MakeTable(dir);
    PendingSave(dir);
    std::vector<JournalEntry> entries = ReadJournal(dir / "state/JOURNAL");
    ASSERT_GT(entries.size(), 4u);
    c.edit(dir, entries);
    test::WriteBytes(dir / "state/JOURNAL", JournalBytes(entries));
    const std::map<std::string, std::string> before = FolderBytes(dir);
    try {
      Journal::Recover(dir / "state/JOURNAL", Scope(dir));
      ADD_FAILURE() << "undone";
    } catch (const JournalRefused& e) {
      EXPECT_EQ(fs::path(e.file()).filename(), "T.DBF") << e.what();
      EXPECT_EQ(e.aside(), dir / "state/JOURNAL.refused");
    }
    EXPECT_TRUE(FolderBytes(dir) == before) << "nothing written";
    EXPECT_FALSE(fs::exists(dir / "state/JOURNAL"));
    EXPECT_EQ(test::ReadBytes(dir / "state/JOURNAL.refused"), JournalBytes(entries)) << "kept aside whole";
    EXPECT_FALSE(fs::exists(elsewhere / "TNOM.NTX"));
  }
}

// A journal a station wrote before its record layouts were recorded is
// still undone when its images fit the table as it is.
TEST(Journal, AJournalOfTheFirstFormatIsUndoneWhenItFitsTheTable) {
  ScratchDir dir("journal");
  MakeTable(dir);
  const std::vector<std::string> pristine = Live(dir);
  PendingSave(dir);
  std::vector<JournalEntry> entries = ReadJournal(dir / "state/JOURNAL");
  entries[0].parts[0] = "VELDOR-JOURNAL-1";
  for (JournalEntry& x : entries)
    if (x.kind == 'T') x.parts.resize(2);
  test::WriteBytes(dir / "state/JOURNAL", JournalBytes(entries));
  const JournalRecovery r = Journal::Recover(dir / "state/JOURNAL", Scope(dir));
  EXPECT_EQ(r.restored, 1);
  EXPECT_EQ(r.appends_deleted, 1);
  EXPECT_EQ(r.memo_restored, 1);
  EXPECT_EQ(Live(dir), pristine);
  EXPECT_FALSE(fs::exists(dir / "state/JOURNAL"));
}

}  // namespace
}  // namespace veldor::store
