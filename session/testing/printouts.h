#pragma once
// Printouts in the tests: print files kept in a scratch folder, and the
// words of a printed PDF put back on the printer's grid of rows and
// columns, so that a printout is asserted where the program placed it.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/printer/print_job.h"
#include "platform/testing/testutil.h"

namespace veldor::test {

// Print files go to a scratch folder: the session's printer takes its
// folder from the data home when the session is made, so a fixture derives
// from this first.
struct PrintHome {
  PrintHome() { setenv("XDG_DATA_HOME", home.path().c_str(), 1); }
  std::filesystem::path folder() const { return home.path() / "veldor" / "print"; }
  // The files printed so far, in name order.
  std::vector<std::filesystem::path> Files() const {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::exists(folder()))
      for (const auto& e : std::filesystem::directory_iterator(folder())) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
  }
  ScratchDir home{"print-home"};
};

// A word of a PDF sheet at the text cell where it starts.
struct PdfWord {
  std::string text;  // UTF-8
  int row, col;
};
using PdfSheet = std::vector<PdfWord>;

// The words of each sheet of a PDF, placed back on the sheet's grid from the
// boxes `pdftotext -bbox` finds them in; empty when the tool is missing.
inline std::vector<PdfSheet> PdfWords(const std::filesystem::path& pdf, double font_size) {
  std::string out;
  if (RunCommand("pdftotext -bbox -enc UTF-8 " + ShellQuote(pdf.string()) + " -", out, false) != 0) return {};
  std::vector<PdfSheet> sheets;
  const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)"[^>]*>([^<]*)</word>)re");
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.find("<page ") != std::string::npos) sheets.emplace_back();
    std::smatch m;
    if (!sheets.empty() && std::regex_search(line, m, word)) {
      const double x = std::stod(m[1]), y = std::stod(m[2]);
      sheets.back().push_back({m[3],
                               int(std::lround((y - printer::kTopMargin) / (font_size * printer::kLeading) - 0.2)),
                               int(std::lround((x - printer::kSideMargin) / (font_size * printer::kAdvance)))});
    }
  }
  return sheets;
}

// The first word `text` of a sheet, or nullptr.
inline const PdfWord* FindWord(const PdfSheet& sheet, std::string_view text) {
  for (const PdfWord& w : sheet)
    if (w.text == text) return &w;
  return nullptr;
}

}  // namespace veldor::test
