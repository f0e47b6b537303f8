// veldor-db over damaged files, outputs that are inputs, files in use and
// values that do not fit: each command is refused with one line naming the
// file or field, and no byte of any file changes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "platform/testing/testutil.h"
#include "platform/store/workspace.h"

namespace veldor::store {
namespace {

using test::ReadBytes;
using test::RunCommand;
using test::ScratchDir;
using test::ShellQuote;
using test::WriteBytes;

// The tool's path is shell-quoted because each case runs it as part of one command string.
std::string Tool() { return ShellQuote(test::ToolPath("veldor-db").string()); }

// Writes v as four bytes, least significant first, from offset at; for example 198 becomes C6 00
// 00 00. The cases use it on the table's record count at offset 4 and the memo file's next-free
// block at offset 0.
void Put32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}
// Reads the same layout back, starting from the highest byte and shifting left, so C6 00 00 00
// gives 198.
uint32_t Get32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(b[at + size_t(i)]);
  return v;
}

// Every file of a folder with its size and bytes (a file grown huge, as a
// wrong next-free block can make it, by its size alone).
std::map<std::string, std::pair<uintmax_t, std::string>> Snapshot(const std::filesystem::path& dir) {
  std::map<std::string, std::pair<uintmax_t, std::string>> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const uintmax_t size = e.file_size();
    // Files of 64 MiB or more keep an empty byte string and are compared by size alone.
    out[e.path().filename().string()] = {size, size < (64u << 20) ? ReadBytes(e.path().string()) : std::string()};
  }
  return out;
}

// T.DBF (200 records, memos on the first three) with T.DBT, an index A.NTX
// on the name and B.NTX on the price, both several pages deep, and a second
// table S.DBF.
struct Folder {
  ScratchDir dir;
  // All names are upper case; the LOWER word in the cases names the table as t.dbf.
  std::string t = dir / "T.DBF", dbt = dir / "T.DBT", a = dir / "A.NTX", b = dir / "B.NTX", s = dir / "S.DBF";

  Folder() {
    Workspace ws;
    ws.CreateTable(t, {{"NOM", 'C', 10, 0}, {"PRIX", 'N', 7, 2}, {"NOTE", 'M', 10, 0}});
    ws.Use(t, "", true);
    WorkArea& w = ws.Current();
    // PRIX takes the values 1.00 to 200.00, and only records 1 to 3 get a NOTE, so only they point
    // at memo blocks.
    for (int r = 1; r <= 200; ++r) {
      w.AppendBlank();
      w.FieldPut("NOM", Value::Str("N" + std::to_string(r)));
      w.FieldPut("PRIX", Value::Num(r, 2));
      if (r <= 3) w.FieldPut("NOTE", Value::Str("note " + std::to_string(r)));
    }
    w.CreateIndex(a, "NOM");
    w.CreateIndex(b, "PRIX");
    ws.Select(2);
    ws.CreateTable(s, {{"NOM", 'C', 10, 0}});
  }
  // Reads the whole file, lets damage edit the bytes, and writes them all back. It runs after the
  // constructor, so it edits files that are already complete.
  void Change(const std::string& path, const std::function<void(std::string&)>& damage) const {
    std::string bytes = ReadBytes(path);
    damage(bytes);
    WriteBytes(path, bytes);
  }
};

TEST(VeldorDbDamage, RefusedWithOneLineNamingTheFileAndNoByteWritten) {
  struct Case {
    std::string what;
    std::function<void(Folder&)> damage;  // may be empty
    std::string command;                  // T, A, B, S, DBT stand for the paths
    std::string named;                    // file or field the message names
    std::string says;                     // and a part of what it says
    bool station = false;                 // T with A, and S, held open meanwhile
  };
  // Builds a damage that puts v into the memo file's first four bytes, where the next-free block
  // is kept.
  const auto next_free = [](uint32_t v) {
    return [v](Folder& f) { f.Change(f.dbt, [v](std::string& b) { Put32(b, 0, v); }); };
  };
  // Thirty NOM terms of width 10 give a 300-character key, past the 250 the expected message
  // names.
  const std::string names300 = [] {
    std::string e = "NOM";
    for (int i = 0; i < 29; ++i) e += "+NOM";
    return e;
  }();
  const Case cases[] = {
      {"memo next-free behind blocks in use", next_free(1), "set T 2 NOTE=x", "T.DBT", "next free block is 1"},
      {"memo next-free far past the end", next_free(0x7FFFFFFF), "set T 2 NOTE=x", "T.DBT", "past the end"},
      {"memo cut to its header, written", [](Folder& f) { f.Change(f.dbt, [](std::string& b) { b.resize(512); }); },
       "set T 2 NOTE=x", "T.DBT", "past the end"},
      {"memo cut to its header, read", [](Folder& f) { f.Change(f.dbt, [](std::string& b) { b.resize(512); }); },
       "dump T", "T.DBT", "past the end"},
      {"record count far below the records", [](Folder& f) { f.Change(f.t, [](std::string& b) { Put32(b, 4, 0); }); },
       "append T NOM=new", "T.DBF", "announces 0 records"},
      {"record count two below the records", [](Folder& f) { f.Change(f.t, [](std::string& b) { Put32(b, 4, 198); }); },
       "append T NOM=new", "T.DBF", "announces 198 records"},
      {"header length one byte long", [](Folder& f) { f.Change(f.t, [](std::string& b) { ++b[8]; }); }, "set T 1 NOM=x",
       "T.DBF", "header length"},
      {"copy onto itself", {}, "copy T T", "T.DBF", "same file"},
      {"copy onto itself in lower case", {}, "copy T LOWER", "T.DBT", "same file"},
      {"index onto the memo file", {}, "index T DBT NOM", "T.DBT", "same file"},
      {"index onto the table", {}, "index T T NOM", "T.DBF", "same file"},
      {"index in use by a station", {}, "index T A NOM", "A.NTX", "in use by another station", true},
      {"copy onto a table in use", {}, "copy T S", "S.DBF", "in use by another station", true},
      {"second index damaged below its root",
       [](Folder& f) {
         // Leaves the page at the root offset alone and puts 0xFF into the first two bytes of
         // every other 1024-byte page after the first. B.NTX still opens, and the fault shows only
         // when pages below the root are read.
         f.Change(f.b, [](std::string& b) {
           const uint32_t root = Get32(b, 4);
           for (size_t p = 1024; p + 1024 <= b.size(); p += 1024)
             if (p != root) b[p] = b[p + 1] = char(0xFF);
         });
       },
       "append T NOM=ZZ --index A --index B", "B.NTX", "damaged"},
      {"text wider than its field", {}, "set T 1 NOM=12345678901", "NOM", "holds 10"},
      {"text outside code page 850", {}, "set T 1 NOM=\xE2\x82\xAC", "NOM", "code page 850"},
      {"number in hexadecimal", {}, "set T 1 PRIX=0x10", "PRIX", "not a number"},
      {"number too wide", {}, "set T 1 PRIX=123456789", "PRIX", "does not fit"},
      {"key longer than an index holds", {}, "index T C '" + names300 + "'", "C.NTX", "at most 250"},
      {"memo with no end byte",
       [](Folder& f) {
         // Keeps the 512-byte header and adds 2 MiB of 'x', so no end byte follows the text.
         // Next-free becomes (512 + 2097152) / 512 = 4097, one past the last block, so the
         // pointers look sound and only reading the text fails.
         f.Change(f.dbt, [](std::string& b) {
           b.resize(512);
           b.append(2 << 20, 'x');
           Put32(b, 0, uint32_t(b.size() / 512));
         });
       },
       "dump T", "T.DBT", "no end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder f;
    if (c.damage) c.damage(f);
    std::string command = c.command;
    // A word of the command that is a key here becomes the quoted path; any other word passes
    // through unchanged. C.NTX is never created.
    const std::map<std::string, std::string> paths = {{"T", f.t},
                                                      {"A", f.a},
                                                      {"B", f.b},
                                                      {"S", f.s},
                                                      {"DBT", f.dbt},
                                                      {"C", f.dir / "C.NTX"},
                                                      {"LOWER", f.dir / "t.dbf"}};
    std::string args;
    // Runs to i == size so the last word, with no space after it, is taken; i = end + 1 steps over
    // the space.
    for (size_t i = 0; i <= command.size();) {
      size_t end = command.find(' ', i);
      if (end == std::string::npos) end = command.size();
      const std::string word = command.substr(i, end - i);
      const auto it = paths.find(word);
      args += (args.empty() ? "" : " ") + (it != paths.end() ? ShellQuote(it->second) : word);
      i = end + 1;
    }
    // Declared outside the if so that, in station cases, T with A.NTX and S stay open while the
    // tool runs.
    Workspace station;
    if (c.station) {
      ASSERT_TRUE(station.Use(f.t));
      station.Current().SetIndex(f.a);
      station.Select(2);
      ASSERT_TRUE(station.Use(f.s));
    }
    // Taken after the station opens its files, so only the tool's effects count.
    const auto before = Snapshot(f.dir.path());
    // The error file lies beside the scratch folder, not in it, so it never shows up in the second
    // snapshot.
    const std::string err_file = f.dir.path().parent_path() / ("err-" + f.dir.path().filename().string());
    std::string out;
    const int status = RunCommand(Tool() + " " + args + " 2>" + ShellQuote(err_file), out, false);
    const std::string err = ReadBytes(err_file);
    std::filesystem::remove(err_file);
    EXPECT_EQ(status, 1) << args << "\n" << out;
    EXPECT_NE(err.find(c.named), std::string::npos) << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    // The first newline must be the last byte, so stderr holds exactly one line.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    // Map equality also compares names, so an added or removed file fails as well as a changed
    // one.
    EXPECT_TRUE(Snapshot(f.dir.path()) == before);
  }
}

}  // namespace
}  // namespace veldor::store
