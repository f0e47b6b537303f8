// Writes the seed corpus of the fuzz targets (corpus/NAME/) with the
// store's own writers: the files the targets are given are those a station
// makes, so that the fuzzer starts from sound files and damages them.
//
//   build/fuzz/fuzz_seeds fuzz/corpus

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz.h"
#include "platform/store/dbf.h"
#include "platform/store/journal.h"
#include "platform/store/workspace.h"

using namespace veldor;
using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

void Seed(const fs::path& corpus, const std::string& target, const std::string& name, std::string_view bytes) {
  fs::create_directories(corpus / target);
  fuzz::Write(corpus / target / name, bytes);
}

// The memo block number of each record, as the memo target's input starts.
std::string BlockNumbers(const fs::path& table, int records) {
  store::Workspace ws;
  ws.Use(table.string());
  std::string out;
  for (int r = 1; r <= records; ++r) {
    ws.Current().Goto(r);
    const store::DbfFile& dbf = ws.Current().table();
    std::string rec;
    dbf.ReadRecord(r, rec);
    const int note = int(dbf.fields().size()) - 1;
    const uint32_t block = store::MemoBlockOf(rec.data() + dbf.offset(note), dbf.fields()[size_t(note)].len);
    out += char(block & 0xFF);
    out += char((block >> 8) & 0xFF);
  }
  return out;
}

// A part of the journal target's input: a tag for the folder's paths, raw
// bytes otherwise.
std::string Part(const std::string& part, const fs::path& data) {
  if (part == (data / "T.DBF").string()) return std::string(1, '\0');
  if (part == (data / "T.DBT").string()) return std::string(1, '\1');
  if (part == (data / "TNOM.NTX").string()) return std::string(1, '\2');
  std::string out;
  if (part.size() + 9 <= 255) {
    out += char(part.size() + 9);
  } else {
    out += char(8);
    out += char(part.size() & 0xFF);
    out += char((part.size() >> 8) & 0xFF);
  }
  return out + part;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds CORPUS-FOLDER\n");
    return 2;
  }
  const fs::path corpus = argv[1];
  const fs::path work = fuzz::Folder();

  // Tables: a plain one and one with a memo field (refused without its
  // memo file), each of a few records.
  fuzz::Clear(work / "t");
  fuzz::MakeTable(work / "t", 3, false);
  Seed(corpus, "table", "plain.dbf", fuzz::Read(work / "t/T.DBF"));
  fuzz::Clear(work / "t");
  fuzz::MakeTable(work / "t", 2, true);
  Seed(corpus, "table", "memo.dbf", fuzz::Read(work / "t/T.DBF"));

  // Indexes on the index target's table (60 records): on the name,
  // descending on a date, unique with a condition.
  fuzz::Clear(work / "i");
  fuzz::MakeTable(work / "i", 60, false);
  {
    store::Workspace ws;
    ws.Use((work / "i/T.DBF").string(), "", true);
    store::WorkArea& a = ws.Current();
    a.CreateIndex((work / "i/NOM.NTX").string(), "NOM");
    a.CreateIndex((work / "i/JOUR.NTX").string(), "JOUR", false, true);
    a.CreateIndex((work / "i/UNIQUE.NTX").string(), "UPPER(NOM)+STR(QTE,8,2)", true, false, "OK");
  }
  for (const char* name : {"NOM.NTX", "JOUR.NTX", "UNIQUE.NTX"})
    Seed(corpus, "index", name, fuzz::Read(work / "i" / name));

  // Memos: the memo target's table (8 records) and its memo file.
  fuzz::Clear(work / "m");
  fuzz::MakeTable(work / "m", 8, true);
  Seed(corpus, "memo", "made", BlockNumbers(work / "m/T.DBF", 8) + fuzz::Read(work / "m/T.DBT"));

  // Journals: saves of the journal target's folder left pending.
  const fs::path data = work / "data";
  const auto pending = [&](const std::string& name, bool first_format, const auto& save) {
    fuzz::Clear(data);
    fuzz::Clear(work / "state");
    fuzz::MakeTable(data, 12, true, "TNOM.NTX");
    {
      store::Workspace ws;
      ws.set_journal_path((work / "state/JOURNAL").string());
      ws.Use((data / "T.DBF").string());
      ws.Current().SetIndex((data / "TNOM.NTX").string());
      store::AtomicSave s(ws);
      save(ws.Current());
    }
    const std::vector<store::JournalEntry> entries = store::ReadJournal((work / "state/JOURNAL").string());
    // The save's writes are in the folder (flag 2); a journal of the first
    // format has no layout in its table entries.
    std::string input(1, char(2 | (first_format ? 1 : 0)));
    for (size_t i = 1; i < entries.size(); ++i) {
      std::vector<std::string> parts = entries[i].parts;
      if (first_format && entries[i].kind == 'T') parts.resize(2);
      input += entries[i].kind;
      input += char(parts.size());
      for (const std::string& p : parts) input += Part(p, data);
    }
    Seed(corpus, "journal", name, input);
  };
  pending("change", false, [](store::WorkArea& a) {
    a.Goto(3);
    a.RLock();
    a.FieldPut("NOM", Value::Str("OURS"));
    a.FieldPut("NOTE", Value::Str("x"));
    a.Unlock();
  });
  pending("append", true, [](store::WorkArea& a) {
    a.AppendBlank();
    a.FieldPut("NOM", Value::Str("NEW"));
    a.Unlock();
  });

  // Expressions: what the catalogue's keys, the filters and the tools use.
  const char* const expressions[] = {
      "NOM",
      "UPPER(NOM)+STR(QTE,8,2)",
      "DTOS(JOUR)+NOM",
      "QTE > 2 .AND. OK",
      "IIF(OK, SUBSTR(NOM,1,2), TRIM(NOM)+'x')",
      "DTOS(CTOD('01/02/2024'))=\"20240201\"",
      "DESCEND(STR(QTE))",
      "LEN(ALLTRIM(NOM)) = 2 .OR. .NOT. DELETED()",
      "VAL(SUBSTR(NOM,2)) * 2 + RECNO()",
      "REPLICATE('-', 3) $ NOM",
  };
  int n = 0;
  for (const char* e : expressions) Seed(corpus, "expr", "e" + std::to_string(++n), e);

  // Keys: what terminals send. The first byte chooses the terminal type:
  // 0 xterm, 1 rxvt, 2 linux, 3 screen, 4 tmux, 5 vt100.
  const std::pair<const char*, std::string> keys[] = {
      {"xterm-arrows", "\0\x1b[A\x1b[B\x1b[C\x1b[D\x1bOH\x1bOF"s},
      {"xterm-fkeys", "\0\x1bOP\x1bOQ\x1b[15~\x1b[21~\x1b[1;5D\x1b[5;5~"s},
      {"rxvt-keys", "\1\x1b[11~\x1b[7~\x1b[8~\x1bOd\x1b[2~\x1b[3~"},
      {"linux-keys", "\2\x1b[[A\x1b[[E\x1b[1~\x1b[4~\x1b[6~\r\x7f\t"},
      {"screen-keys", "\3\x1bOA\x1b[1~\x1b[4~\x1b[Z"},
      {"tmux-keys", "\4\x1b[1;5C\x1b[H\x1b[F"},
      {"vt100-text", "\5bonjour \xc3\xa9t\xc3\xa9 \xe2\x82\xac\x1b"},
      {"xterm-mouse", "\0\x1b[M !!\x1b[M\"!!"s},
  };
  for (const auto& [name, bytes] : keys) Seed(corpus, "keys", name, bytes);
  std::printf("seeds written to %s\n", corpus.c_str());
  return 0;
}
