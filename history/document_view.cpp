// The view of an invoice or a credit note header, and the seek of an
// invoice by the reference its event keeps.

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "history/document_fields.h"
#include "history/history.h"
#include "platform/common/blanks.h"
#include "platform/console/field_buffer.h"
#include "platform/store/error.h"
#include "records/records.h"
#include "session/guards.h"
#include "toolkit/tables.h"

namespace veldor::history {
namespace {

// A form drawn item after item, each placed from where the one before
// ended: `row` is the current row, `end` the column after the last item.
class Form {
 public:
  static constexpr int kFrameCol = console::Screen::kCols - 1;  // the zoom window's right frame

  Form(Session& s, store::WorkArea& bon) : s_(s), bon_(bon) {}

  // Moves down `rows` rows to column `col`.
  Form& Down(int rows, int col) {
    row_ += rows;
    end_ = col;
    return *this;
  }
  // Goes `gap` columns right of where the last item ended.
  Form& Right(int gap) {
    end_ += gap;
    return *this;
  }
  // A label, cut where it would reach the window's right frame.
  Form& Label(std::string_view text) {
    s_.con.Say(row_, end_, text.substr(0, size_t(std::max(kFrameCol - end_, 0))));
    end_ += int(text.size());
    return *this;
  }
  // Shows a field of the header as its input field would show it, through
  // `picture`, as wide as the table's field for a number, in the standard
  // colour of a form that is not read. Only the field's own cells are
  // written: what stands beside it (the zoom's frame) stays. A field the
  // table lacks takes no room.
  Form& Field(const std::string& name, std::string_view picture = {}) {
    const int pos = bon_.FieldPos(name);
    if (pos < 0) return *this;
    const Value value = bon_.FieldGet(name);
    const int width = value.is_num() && picture.empty() ? bon_.Fields()[size_t(pos)].len : 0;
    const std::string shown = console::FieldBuffer(value, picture, width).Shown();
    s_.con.Say(row_, end_, shown, s_.con.Standard());
    end_ += int(shown.size());
    return *this;
  }
  // A label with its field one column after it.
  Form& Pair(std::string_view label, const std::string& name) { return Label(label).Right(1).Field(name); }

 private:
  Session& s_;
  store::WorkArea& bon_;
  int row_ = 0, end_ = 0;
};

// The terms of a key expression joined by "+", in upper case, without
// blanks or an alias.
std::vector<std::string> KeyTerms(std::string_view expression) {
  std::vector<std::string> terms(1);
  for (const char c : expression) {
    if (c == '+')
      terms.emplace_back();
    else if (c != ' ')
      terms.back() += char(std::toupper(uint8_t(c)));
  }
  for (std::string& t : terms)
    if (const size_t arrow = t.find("->"); arrow != std::string::npos) t.erase(0, arrow + 2);
  return terms;
}

store::WorkArea& Bon(Session& s) { return toolkit::HeaderArea(s); }

// The first characters of `text`, as many as `field` of the table holds
// (the whole text when the table lacks the field): head office may widen
// its numbers, so the width is the file's, never assumed.
std::string Head(store::WorkArea& table, std::string_view field, std::string_view text) {
  const int pos = table.FieldPos(field);
  if (pos < 0) return std::string(text);
  const size_t len = size_t(table.Fields()[size_t(pos)].len);
  return std::string(text.substr(0, std::min(len, text.size())));
}

}  // namespace

void FACT(Session& s, bool edit, bool credit_note) {
  (void)edit;  // the view never edits: the documents are head office's
  const AreaGuard area(s);
  store::WorkArea& bon = Bon(s);
  s.ws.Select("BON");
  const bool invoice = !credit_note;
  Form form(s, bon);

  const std::string number = StoredText(bon, "FACTURE");
  form.Down(3, 4).Label(invoice ? " FACTURE  : " + number + "/" + StoredText(bon, "ECH") + "  du  "
                                : " AVOIR    : " + number + "  du  ");
  form.Field("DFACT");
  form.Down(2, 4).Pair(" V.R.P.   :", "REGION");
  form.Down(1, 4).Pair(" COMMANDE :", "COMMANDE");
  form.Right(4).Label("CLIENT :" + StoredText(bon, "REFCLI") + "  " + StoredText(records::ClientArea(s), "CLINOM"));
  form.Down(1, 4).Label(" STATUS   : ").Field("C_STATUS");
  if (invoice) form.Right(4).Pair("DATE COMMANDE  :", "D_COMM");
  form.Right(4).Pair("REF :", "CLI_COMM");
  form.Down(1, 4).Pair(" EXPORT   :", "EXPORT");
  form.Right(5).Pair("DATE LIVRAISON :", "D_LIVR");
  form.Right(4).Pair(" % REMISE SUP :", "REM_SUP");
  form.Down(1, 4).Label(" POIDS    :").Field("TOT_POIDS");
  form.Down(2, 4).Pair("LIVRAISON :", "LIVR_NOM");
  form.Down(1, 16).Field("LIVR_RUE");
  form.Down(1, 16).Field("LIVR_ADS");
  form.Down(1, 16).Field("LIVR_CP").Right(3).Field("LIVR_VILLE");
  form.Down(2, 4).Pair("TOTAL TTC : ", "MONTANT");
  if (invoice) {
    form.Right(4).Pair("CODE PAIEMENT  :", "CP1");
    form.Down(2, 4).Pair("ECHEANCE  : ", "MECH1");
    form.Right(4).Pair(" DATE ECHEANCE : ", "DECH1");
  }
  // The paid flag reads Y/N once head office has given the document a
  // status.
  const bool with_status = std::atoi(StoredText(bon, "C_STATUS").c_str()) > 0;
  form.Right(6).Label("REGLE : ").Right(1).Field("RECH1", with_status ? "Y" : "");
}

bool SeekInvoice(Session& s, std::string_view bonref) {
  store::WorkArea& bon = Bon(s);
  const std::string number(bonref.substr(0, 6));
  const std::string instalment(bonref.size() > 7 ? bonref.substr(7, 2) : std::string_view());
  // The key is built term by term from the expression the index file
  // carries, each part padded to its field's width, then cut to the
  // key's width.
  const auto padded = [&bon](std::string text, std::string_view field) {
    const int pos = bon.FieldPos(field);
    if (pos >= 0) text.resize(size_t(bon.Fields()[size_t(pos)].len), ' ');
    return text;
  };
  std::string key;
  bool keyed_on_instalment = false;
  for (const std::string& term : KeyTerms(bon.IndexKey())) {
    if (term == "FACTURE") {
      key += padded(number, term);
    } else if (term == "ECH") {
      key += padded(instalment, term);
      keyed_on_instalment = true;
    } else {
      break;  // a part we cannot build: the seek and the walk below go on the parts before it
    }
  }
  if (key.size() > size_t(bon.IndexKeySize())) {
    key.resize(size_t(bon.IndexKeySize()));
    keyed_on_instalment = false;
  }
  // A failed search leaves BON at end of file, as a failed seek does on
  // either key: never on a neighbour that is another customer's invoice.
  const auto not_found = [&bon] {
    bon.Goto(bon.LastRec() + 1);
    return false;
  };
  if (!bon.Seek(Value::Str(key), false)) return not_found();
  if (keyed_on_instalment) return true;
  // Keyed on the number alone: the instalment among the records of that
  // number (a table without instalments has one record a number).
  const bool instalments = bon.FieldPos("ECH") >= 0;
  const std::string prefix = key.substr(0, number.size());
  for (; !bon.Eof() && StoredText(bon, "FACTURE").starts_with(prefix); bon.Skip(1)) {
    if (TrimRight(StoredText(bon, "FACTURE")) == TrimRight(number) &&
        (!instalments || TrimRight(StoredText(bon, "ECH")) == TrimRight(instalment)))
      return true;
  }
  return not_found();
}

std::optional<std::string> ShowDocument(Session& s, DocumentKind kind, std::string_view bonref,
                                        std::string_view refcli) {
  const toolkit::TableGuard open(s, orders::TableOf(kind));
  store::WorkArea& bon = open.area();
  bool found = false;
  switch (kind) {
    case DocumentKind::kInvoice: found = SeekInvoice(s, bonref); break;
    case DocumentKind::kCreditNote: found = bon.Seek(Value::Str(Head(bon, "FACTURE", bonref))); break;
    case DocumentKind::kOrder: found = bon.Seek(Value::Str(Head(bon, "COMMANDE", bonref))); break;
  }
  const std::string owner = bon.FieldGet("REFCLI").str();
  if (!found || TrimRight(owner) != TrimRight(refcli)) return owner;
  if (kind == DocumentKind::kOrder)
    orders::COMM_OUT(s);
  else
    FACT(s, false, kind == DocumentKind::kCreditNote);
  return std::nullopt;
}

}  // namespace veldor::history
