#pragma once
// Finished sheets written out as a PDF document or as plain text.

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/printer/print_job.h"

namespace veldor::printer {

// The PDF writer failed (out of memory, or a fault of the PDF library); the
// message says which step.
class PdfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A PDF document of the sheets: A4 portrait, one PDF page per sheet (at
// least one, blank when there are none), each row set in the built-in Courier
// font of the geometry's size, so that every character stands in its column
// as on a line printer. title (code page 850) goes into the document's
// information. Throws PdfError.
std::string RenderPdf(const std::vector<Page>& pages, const PageGeometry& geometry, const std::string& title);

// The sheets as UTF-8 text: one line per row (trailing blanks trimmed,
// "\n" after each), a form feed "\f" between sheets.
std::string RenderText(const std::vector<Page>& pages);

}  // namespace veldor::printer
