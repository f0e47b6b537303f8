#pragma once
// What the fuzz targets share: a scratch folder of the process, files
// written and read whole, and the small tables the targets read beside
// the bytes they are given.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace veldor::fuzz {

// A folder of this process's own, made at its first use and removed at
// exit.
const std::filesystem::path& Folder();

// The whole of a file; "" when it is not there.
std::string Read(const std::filesystem::path& path);
// Replaces the file's content with `bytes`.
void Write(const std::filesystem::path& path, std::string_view bytes);
// Empties the folder at path (made when missing).
void Clear(const std::filesystem::path& path);

// Ends the process as a finding, naming what failed to hold.
[[noreturn]] void Fault(std::string_view what);

// The input as text.
inline std::string_view Text(const uint8_t* data, size_t size) { return {reinterpret_cast<const char*>(data), size}; }

// A table of `records` records with a character, a numeric, a date, a
// logical and (with_memo) a memo field, each record different, made by the
// store itself; with an index on the character field when `index` is not
// empty. Files go to `folder` as T.DBF, T.DBT and `index`.
void MakeTable(const std::filesystem::path& folder, int records, bool with_memo, const std::string& index = {});

}  // namespace veldor::fuzz
