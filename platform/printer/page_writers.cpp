#include "platform/printer/page_writers.h"

#include <hpdf.h>

#include <memory>

#include "platform/common/cp850.h"
#include "platform/printer/win_ansi.h"

namespace veldor::printer {
namespace {

// Courier's ascent, as a fraction of the font size, puts a row's baseline
// inside its cell.
constexpr double kAscent = 0.83;

// The first error the library reported; the library calls back instead of
// unwinding, so errors are collected here and checked after each step.
struct ErrorSink {
  HPDF_STATUS code = HPDF_OK;
  HPDF_STATUS detail = 0;
};

void OnError(HPDF_STATUS code, HPDF_STATUS detail, void* user) {
  auto* sink = static_cast<ErrorSink*>(user);
  if (sink->code == HPDF_OK) {
    sink->code = code;
    sink->detail = detail;
  }
}

struct DocFree {
  void operator()(HPDF_Doc doc) const { HPDF_Free(doc); }
};
using Doc = std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, DocFree>;

void Check(const ErrorSink& sink, const char* step) {
  if (sink.code == HPDF_OK) return;
  char code[64];
  std::snprintf(code, sizeof code, " (error 0x%04lX, detail %lu)", static_cast<unsigned long>(sink.code),
                static_cast<unsigned long>(sink.detail));
  throw PdfError(std::string("PDF writer: cannot ") + step + code);
}

// Text that may stand in the document's information: printable ASCII only.
std::string InfoText(const std::string& cp850_text) {
  std::string out;
  for (unsigned char b : cp850_text) {
    if (b >= 0x20 && b < 0x7F) out.push_back(char(b));
    else if (const char f = AsciiFold(b)) out.push_back(f);
    else out.push_back(' ');
  }
  return out;
}

}  // namespace

std::string RenderPdf(const std::vector<Page>& pages, const PageGeometry& geometry, const std::string& title) {
  ErrorSink sink;
  Doc doc(HPDF_New(&OnError, &sink));
  if (!doc) throw PdfError("PDF writer: cannot start a document (out of memory)");
  HPDF_SetCompressionMode(doc.get(), HPDF_COMP_ALL);
  if (!title.empty()) HPDF_SetInfoAttr(doc.get(), HPDF_INFO_TITLE, InfoText(title).c_str());
  HPDF_Font font = HPDF_GetFont(doc.get(), "Courier", "WinAnsiEncoding");
  Check(sink, "load the Courier font");

  const double size = geometry.font_size;
  const double line = size * kLeading;
  const size_t sheets = pages.empty() ? 1 : pages.size();
  for (size_t p = 0; p < sheets; ++p) {
    HPDF_Page page = HPDF_AddPage(doc.get());
    HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
    Check(sink, "add a page");
    if (pages.empty()) continue;
    const double height = HPDF_Page_GetHeight(page);
    HPDF_Page_BeginText(page);
    HPDF_Page_SetFontAndSize(page, font, HPDF_REAL(size));
    const std::vector<std::string>& lines = pages[p].lines;
    for (size_t r = 0; r < lines.size(); ++r) {
      std::string text = ToWinAnsi(lines[r]);
      text.erase(text.find_last_not_of(' ') + 1);
      if (text.empty()) continue;
      const double baseline = height - kTopMargin - double(r) * line - size * kAscent;
      HPDF_Page_TextOut(page, HPDF_REAL(kSideMargin), HPDF_REAL(baseline), text.c_str());
    }
    HPDF_Page_EndText(page);
    Check(sink, "write the text of a page");
  }

  HPDF_SaveToStream(doc.get());
  Check(sink, "finish the document");
  std::string bytes;
  bytes.reserve(HPDF_GetStreamSize(doc.get()));
  HPDF_ResetStream(doc.get());
  for (;;) {
    HPDF_BYTE buf[8192];
    HPDF_UINT32 n = sizeof buf;
    const HPDF_STATUS st = HPDF_ReadFromStream(doc.get(), buf, &n);
    bytes.append(reinterpret_cast<const char*>(buf), n);
    if (st == HPDF_STREAM_EOF) break;
    if (st != HPDF_OK) {
      sink.code = st;
      Check(sink, "read the finished document");
    }
    if (n == 0) break;
  }
  return bytes;
}

std::string RenderText(const std::vector<Page>& pages) {
  std::string out;
  for (size_t p = 0; p < pages.size(); ++p) {
    if (p > 0) out += '\f';
    for (const std::string& line : pages[p].lines) {
      const size_t end = line.find_last_not_of(' ');
      if (end == std::string::npos) {
        out += '\n';
        continue;
      }
      std::string text = line.substr(0, end + 1);
      for (char& c : text)  // a stray form feed or newline must not move the rows
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
      out += cp850::ToUtf8(text);
      out += '\n';
    }
  }
  return out;
}

}  // namespace veldor::printer
