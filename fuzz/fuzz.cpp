/*
 * Gives the fuzz targets a scratch folder for the process, whole-file reads and writes, a fault
 * that aborts, and a small table built through the store. Folder makes the folder at its first
 * call and holds it in a function-local static whose destructor removes it when the process ends.
 * MakeTable, Clear, Read and Write are then used on paths inside that folder.
 */
#include "fuzz/fuzz.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/store/workspace.h"

namespace veldor::fuzz {

namespace {
// Removes the folder when the process ends.
struct Scratch {
  std::filesystem::path path;
  Scratch() {
    // In memory where the system has it: the stores' flushes to disk
    // would otherwise set the pace of a run.
    std::error_code ec;
    // Tries /dev/shm first, then the system's temporary folder, and falls back to the current
    // folder only when that lookup fails.
    std::filesystem::path base = "/dev/shm";
    if (!std::filesystem::is_directory(base, ec)) base = std::filesystem::temp_directory_path(ec);
    if (ec) base = ".";
    // The process id in the name keeps fuzz processes that run side by side from sharing files.
    path = base / ("veldor-fuzz-" + std::to_string(::getpid()));
    // Clears what an earlier process with the same id left behind; create_directories then throws
    // if the folder cannot be made.
    std::filesystem::remove_all(path, ec);
    std::filesystem::create_directories(path);
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};
}  // namespace

const std::filesystem::path& Folder() {
  static const Scratch scratch;
  return scratch.path;
}

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  // A file that did not open yields no characters, so the result is empty.
  out << in.rdbuf();
  return out.str();
}

void Write(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  // A failed open or a short write ends the run as a fault.
  if (!out) Fault("cannot write the scratch file " + path.string());
}

void Clear(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  std::filesystem::create_directories(path);
}

void Fault(std::string_view what) {
  std::fprintf(stderr, "fuzz fault: %.*s\n", int(what.size()), what.data());
  std::abort();
}

void MakeTable(const std::filesystem::path& folder, int records, bool with_memo, const std::string& index) {
  using store::FieldDef;
  std::vector<FieldDef> fields = {{"NOM", 'C', 10, 0}, {"QTE", 'N', 8, 2}, {"JOUR", 'D', 8, 0}, {"OK", 'L', 1, 0}};
  if (with_memo) fields.push_back({"NOTE", 'M', 10, 0});
  store::Workspace ws;
  const std::string table = (folder / "T.DBF").string();
  ws.CreateTable(table, fields);
  if (!ws.Use(table, "", true)) Fault("cannot open the table just made");
  store::WorkArea& a = ws.Current();
  for (int i = 0; i < records; ++i) {
    a.AppendBlank();
    // Multiplying by 37 modulo 100 gives distinct names for fewer than 100 records, in no sorted
    // order: records 0 to 3 are N0, N37, N74, N11.
    a.FieldPut("NOM", Value::Str("N" + std::to_string((i * 37) % 100)));
    a.FieldPut("QTE", Value::Num(i * 1.25, 2));
    a.FieldPut("JOUR", Value::Dat(Date::FromYmd(2024, 1 + i % 12, 1 + i % 28)));
    a.FieldPut("OK", Value::Bool(i % 2 == 0));
    // Memos go to even records only, each 40 bytes longer per step, so both empty and multi-block
    // memos exist.
    if (with_memo && i % 2 == 0)
      a.FieldPut("NOTE", Value::Str("note " + std::to_string(i) + std::string(size_t(i) * 40, 'x')));
  }
  if (!index.empty()) a.CreateIndex((folder / index).string(), "NOM");
  ws.CloseAll();
}

}  // namespace veldor::fuzz
