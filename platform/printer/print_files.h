#pragma once
// Where finished print jobs are kept, and under which names.

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace veldor::printer {

// The print folder of a user: $XDG_DATA_HOME/veldor/print when that variable
// holds an absolute path, else $HOME/.local/share/veldor/print, else
// "veldor-print" in the current folder. The values are passed in (null or
// empty = unset) so that nothing here reads the environment.
std::filesystem::path DefaultPrintFolder(const char* xdg_data_home, const char* home);

// The file name of a job finished at local time `when`:
// "2026-12-12_14-03-27_fiche-client.pdf". The document part is its code page
// 850 text folded to lower-case ASCII letters and digits, other characters
// becoming single '-', at most 40 of them; "document" when nothing is left.
// extension comes with its dot (".pdf").
std::string PrintFileName(std::time_t when, std::string_view document, std::string_view extension);

// Writes bytes into a new file of folder, readable and writable by its owner
// only (0600), creating the folder and its missing parents with mode 0700.
// When name is taken, "_2", "_3"... go before the extension, so that no
// earlier print is overwritten. Returns the path written; throws
// std::runtime_error naming the path when the folder or file cannot be made.
std::filesystem::path WritePrivateFile(const std::filesystem::path& folder, const std::string& name,
                                       std::string_view bytes);

}  // namespace veldor::printer
