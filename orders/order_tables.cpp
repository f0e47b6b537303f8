// The order tables as the screens of orders/ reach them.

#include "orders/order_tables.h"

#include <optional>

#include "articles/articles.h"
#include "orders/orders.h"
#include "platform/console/picture.h"
#include "platform/store/error.h"
#include "records/records.h"
#include "toolkit/toolkit.h"

namespace veldor::orders {

// Only invoices and credit notes have their own case; an order, and any value outside the three
// kinds, falls through to the orders table after the switch.
toolkit::Table TableOf(DocumentKind kind) {
  switch (kind) {
    case DocumentKind::kInvoice: return toolkit::Table::kInvoices;
    case DocumentKind::kCreditNote: return toolkit::Table::kCreditNotes;
    case DocumentKind::kOrder: break;
  }
  return toolkit::Table::kOrders;
}

// The kind is read from the work area BON is open in, not from its alias. The invoices' and credit
// notes' areas are matched against the toolkit's table definitions, and any other area is taken as
// an order.
DocumentKind HeaderKind(Session& s) {
  const int area = s.ws.AreaOf("BON");
  for (const DocumentKind kind : {DocumentKind::kInvoice, DocumentKind::kCreditNote})
    if (area == toolkit::Def(TableOf(kind)).area) return kind;
  return DocumentKind::kOrder;
}

bool IsCreditNote(Session& s) { return HeaderKind(s) == DocumentKind::kCreditNote; }

// VAT applies unless EXPORT holds the number 0, so an EXPORT that is not numeric still counts as a
// VAT order.
OrderTerms TermsOf(store::WorkArea& bon) {
  const Value vat = bon.FieldGet("EXPORT");
  return {records::FieldDecimal(bon, "MONTANT"), records::FieldDecimal(bon, "REM_SUP"),
          !(vat.is_num() && vat.num() == 0)};
}

// Only trailing blanks go; leading blanks stay, and an all-blank value gives "".
std::string TrimmedText(store::WorkArea& area, std::string_view field) {
  const Value v = area.FieldGet(field);
  if (!v.is_str()) return {};
  const size_t end = v.str().find_last_not_of(' ');
  return end == std::string::npos ? std::string() : v.str().substr(0, end + 1);
}

// ARTICLE is trimmed so that KindOf sees its first character. REM_LINE is kept untrimmed, since
// LineDiscount skips its blanks itself.
PricedLine ReadLine(store::WorkArea& lines) {
  const Value rem = lines.FieldGet("REM_LINE");
  return {TrimmedText(lines, "ARTICLE"), records::FieldDecimal(lines, "PU"), records::FieldDecimal(lines, "QUANTITE"),
          rem.is_str() ? rem.str() : std::string(), records::FieldDecimal(lines, "PRIXREEL")};
}

// ARTICLE is not written back; only the pricing fields are.
void WriteLine(store::WorkArea& lines, const PricedLine& line) {
  records::PutDecimal(lines, "PU", line.pu);
  records::PutDecimal(lines, "QUANTITE", line.quantity);
  lines.FieldPut("REM_LINE", Value::Str(line.rem_line));
  records::PutDecimal(lines, "PRIXREEL", line.real_price);
}

// The pre-filled text is padded to `width` because the entry is as wide as its initial value. The
// result loses the padding again, so an untouched blank entry returns "".
std::string ArticleEntry(Session& s, int row, int col, const std::string& initial, int width) {
  std::string shown = initial;
  if (int(shown.size()) < width) shown.resize(size_t(width), ' ');
  const std::string code = articles::R_ART(s, row, col, shown.empty() ? std::nullopt : std::optional(shown));
  const size_t end = code.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : code.substr(0, end + 1);
}

// A field that FieldPos does not find (negative position) has width 0.
int FieldWidth(const store::WorkArea& area, std::string_view field) {
  const int pos = area.FieldPos(field);
  return pos < 0 ? 0 : area.Fields()[size_t(pos)].len;
}

// An unknown field gives an empty picture.
std::string FieldPicture(const store::WorkArea& area, std::string_view field) {
  const int pos = area.FieldPos(field);
  if (pos < 0) return {};
  const store::FieldDef& f = area.Fields()[size_t(pos)];
  return console::NumberMask(f.len, f.dec);
}

}  // namespace veldor::orders
