/*
 * Turns the sheets of a print job into bytes. One form is a PDF with one A4 portrait page per
 * sheet, rows set in Courier and shapes stroked or filled over them. The other is UTF-8 text with
 * a form feed between sheets. The PDF library reports errors through OnError into an ErrorSink
 * owned by RenderPdf, and Check turns the first recorded error into a PdfError after each step.
 * The Doc handle frees the library document on every return or throw, and the finished PDF is
 * saved into the library's memory stream and copied out in chunks.
 */
#include "platform/printer/page_writers.h"

#include <hpdf.h>

#include <algorithm>
#include <cmath>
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
  // Only the first error is kept, so later errors, often caused by it, never replace the code that
  // Check reports.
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
  // The message names the failed step, then the first error's code in hex and its detail.
  throw PdfError(std::string("PDF writer: cannot ") + step + code);
}

// Text that may stand in the document's information: printable ASCII only.
std::string InfoText(const std::string& cp850_text) {
  std::string out;
  for (unsigned char b : cp850_text) {
    if (b >= 0x20 && b < 0x7F)
      out.push_back(char(b));
    else if (const char f = AsciiFold(b))
      out.push_back(f);
    else
      out.push_back(' ');
  }
  return out;
}

// Where a cell position stands on the page, in points from the bottom left.
struct Cells {
  double size, height;
  // X is a cell's left edge: at 10 points, column 3 stands at 40 + 3 × 6 = 58 points. Y is a row's
  // top edge, counted down from the sheet's top: row 2 is at height − 28 − 23.
  double X(double col) const { return kSideMargin + col * size * kAdvance; }
  double Y(double row) const { return height - kTopMargin - row * size * kLeading; }
};

void DrawShapes(HPDF_Page page, const std::vector<Shape>& shapes, const PageGeometry& geometry, double height) {
  const Cells at{geometry.font_size, height};
  HPDF_Page_SetLineWidth(page, 0.5);
  for (const Shape& s : shapes) {
    if (s.kind == Shape::Kind::kLine) {
      HPDF_Page_MoveTo(page, HPDF_REAL(at.X(s.left)), HPDF_REAL(at.Y(s.top)));
      HPDF_Page_LineTo(page, HPDF_REAL(at.X(s.right)), HPDF_REAL(at.Y(s.bottom)));
      HPDF_Page_Stroke(page);
      continue;
    }
    HPDF_Page_SetGrayFill(page, HPDF_REAL(s.grey));
    // The rectangle is given by its lower-left corner, which is the smaller column and the larger
    // row, since Y falls as the row grows. Width and height are taken absolute, so a box given
    // with its corners reversed still fills.
    HPDF_Page_Rectangle(page, HPDF_REAL(at.X(std::min(s.left, s.right))), HPDF_REAL(at.Y(std::max(s.top, s.bottom))),
                        HPDF_REAL(std::abs(at.X(s.right) - at.X(s.left))),
                        HPDF_REAL(std::abs(at.Y(s.top) - at.Y(s.bottom))));
    HPDF_Page_FillStroke(page);
  }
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
  // With no sheets one page is still added, left blank by the continue below, so the document
  // always has a page.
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
      // Trailing blanks are dropped. A row of blanks only gives npos, npos + 1 wraps to 0, and so
      // the whole text is erased and the row is skipped.
      text.erase(text.find_last_not_of(' ') + 1);
      if (text.empty()) continue;
      // The baseline sits one ascent below the row's top edge. At 10 points on A4 (841.89 high),
      // row 0 lands at 841.89 − 28 − 8.3 = 805.59 and each later row 11.5 points lower.
      const double baseline = height - kTopMargin - double(r) * line - size * kAscent;
      HPDF_Page_TextOut(page, HPDF_REAL(kSideMargin), HPDF_REAL(baseline), text.c_str());
    }
    HPDF_Page_EndText(page);
    Check(sink, "write the text of a page");
    // Shapes are drawn after the text block is closed, so they lie over the rows.
    DrawShapes(page, pages[p].shapes, geometry, height);
    Check(sink, "draw the shapes of a page");
  }

  HPDF_SaveToStream(doc.get());
  Check(sink, "finish the document");
  std::string bytes;
  // The stream size only reserves room; ResetStream rewinds the stream so that reading starts at
  // its first byte.
  bytes.reserve(HPDF_GetStreamSize(doc.get()));
  HPDF_ResetStream(doc.get());
  for (;;) {
    HPDF_BYTE buf[8192];
    HPDF_UINT32 n = sizeof buf;
    const HPDF_STATUS st = HPDF_ReadFromStream(doc.get(), buf, &n);
    // Bytes are appended before the status is tested because the last read returns its final
    // partial chunk together with HPDF_STREAM_EOF.
    bytes.append(reinterpret_cast<const char*>(buf), n);
    if (st == HPDF_STREAM_EOF) break;
    if (st != HPDF_OK) {
      // A failed read is not reported through the callback, so it is put into the sink here for
      // Check to throw.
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
    // A form feed separates sheets rather than ending them: three sheets give two form feeds.
    if (p > 0) out += '\f';
    for (const std::string& line : pages[p].lines) {
      const size_t end = line.find_last_not_of(' ');
      // A row of blanks only still gives an empty line, so the rows after it keep their positions.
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
