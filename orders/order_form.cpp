// The order form: the header of one document on the whole screen, shown or
// edited, with its instalments; and the drawing of one order line.

#include <algorithm>
#include <string>

#include "orders/order_tables.h"
#include "orders/orders.h"
#include "platform/common/cp850.h"
#include "records/records.h"
#include "session/guards.h"
#include "toolkit/toolkit.h"

namespace veldor::orders {
namespace {

constexpr int kInstalments = 12;
constexpr int kInstalmentDays = 120;
constexpr std::string_view kPaymentCodes = "0235679";
constexpr std::string_view kAmountPicture = "9999999.99";

std::string KindLabel(Session& s) {
  switch (HeaderKind(s)) {
    case DocumentKind::kCreditNote: return "AVOIR";
    case DocumentKind::kInvoice: return "FACT.";
    case DocumentKind::kOrder: break;
  }
  return "COMM.";
}

// The number a text begins with, leading blanks skipped: 0 when none.
long NumericValue(std::string_view text) {
  size_t i = text.find_first_not_of(' ');
  long n = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) n = n * 10 + (text[i] - '0');
  return n;
}

// The customer change of the form: asks a reference until it is the
// document's own or a known customer's, which then becomes the document's.
// CLIENT is left on the customer it stood on.
void ChangeCustomer(Session& s, store::WorkArea& bon) {
  store::WorkArea& client = records::ClientArea(s);
  const int order = client.IndexOrd();
  for (;;) {
    Value typed = bon.FieldGet("REFCLI");
    s.con.Say(2, 29, "CLIENT :");
    s.GetList.AddVar(2, 38, typed, "@!");
    s.GetList.Read();
    if (NumericValue(typed.str()) == NumericValue(bon.FieldGet("REFCLI").str())) break;
    bool known = false;
    // The search moves CLIENT off the customer the card may hold in clear.
    records::AwayFromCustomer(s, [&] {
      records::SetClientOrder(client, records::ClientOrder::kReference);
      known = client.Seek(typed, false);
      client.SetOrder(order);
    });
    if (known) {
      bon.FieldPut("REFCLI", typed);
      break;
    }
    toolkit::ALARM(s, "CLIENT INCONNU");
  }
  s.GetList.Clear();
}

// Places an input field on a field of the header.
console::Get& FieldGet(Session& s, store::WorkArea& bon, int row, int col, std::string name,
                       std::string_view picture = {}) {
  return s.GetList.Add(
      row, col, [&bon, name] { return bon.FieldGet(name); }, [&bon, name](const Value& v) { bon.FieldPut(name, v); },
      picture);
}

// Lays out the form with its input fields; returns false for a credit
// note, whose form ends with the delivery address.
bool LayOut(Session& s, store::WorkArea& bon, bool maj) {
  store::WorkArea& client = records::ClientArea(s);
  const std::string kind = KindLabel(s);
  s.con.Say(2, 4, kind + "  : " + bon.FieldGet("COMMANDE").str());
  const std::string ref = "CLIENT : " + bon.FieldGet("REFCLI").str();
  s.con.Say(2, 29, ref);
  s.con.Say(2, 29 + int(ref.size()) + 2, TrimmedText(client, "CLINOM"));
  const int ro = 3;
  s.con.Say(ro, 25, "CLIENT REF : ");
  FieldGet(s, bon, ro, 38, "CLI_COMM");
  {
    const console::ColorGuard colour(s.con);
    const Value risk = client.FieldGet("CLIRISQUE");
    if (risk.is_str() && risk.str().find_first_not_of(' ') != std::string::npos) {
      std::string blinking = "*";
      blinking += s.con.Color();
      s.con.SetColor(blinking);
      s.con.Say(22, 74, "RISQ");
      if (maj) s.con.Tone(800, 1);
    } else {
      s.con.Say(22, 74, "    ");
    }
  }
  const std::string date_label = "DATE " + kind + (kind == "COMM." ? " :" : ":");
  s.con.Say(ro + 2, 4, date_label);
  const int date_col = 4 + int(date_label.size()) + 1;
  // The due dates are measured from this date: left empty, none could be
  // typed and the form could not be left.
  FieldGet(s, bon, ro + 2, date_col, "D_COMM").Valid([&s, &bon] {
    if (!bon.FieldGet("D_COMM").date().empty()) return true;
    toolkit::ALARM(s, "DATE OBLIGATOIRE");
    return false;
  });
  const int depart = date_col + 8 + 8;
  s.con.Say(ro + 2, depart, "DATE DEPART   : ");
  FieldGet(s, bon, ro + 2, depart + 16 + 1, "D_LIVR");
  const Value vat = bon.FieldGet("EXPORT");
  s.con.Say(ro + 3, 4, std::string(" TVA (O/N):  ") + (vat.is_num() && vat.num() == 0 ? "N" : "O"));
  s.con.Say(ro + 3, 4 + 14 + 4, " % REMISE SUP :");
  s.con.Say(ro + 3, 4 + 14 + 4 + 15 + 1, records::FieldDecimal(bon, "REM_SUP").Format(5, 2));
  s.con.Say(ro + 4, 8, "VRP   : ");
  FieldGet(s, bon, ro + 4, 17, "REGION").Valid([&bon] {
    return bon.FieldGet("REGION").str().find_first_not_of(' ') != std::string::npos;
  });
  const int amount_col = 17 + FieldWidth(bon, "REGION") + 2;
  s.con.Say(ro + 4, amount_col, " MONTANT TTC :");
  const OrderTerms terms = TermsOf(bon);
  s.con.Say(ro + 4, amount_col + 15, records::AmountToInvoice(terms.montant, terms.rem_sup).Format(10, 2));
  s.con.Say(ro + 6, 4, "LIVRAISON :");
  FieldGet(s, bon, ro + 6, 16, "LIVR_NOM");
  FieldGet(s, bon, ro + 7, 16, "LIVR_RUE");
  FieldGet(s, bon, ro + 8, 16, "LIVR_ADS");
  FieldGet(s, bon, ro + 9, 16, "LIVR_CP");
  FieldGet(s, bon, ro + 9, 16 + FieldWidth(bon, "LIVR_CP") + 3, "LIVR_VILLE");
  if (IsCreditNote(s)) return false;
  s.con.Say(ro + 11, 4, "Remarques :");
  FieldGet(s, bon, ro + 11, 16, "COMMENT");
  s.con.Say(ro + 12, 4, "Remarques :");
  FieldGet(s, bon, ro + 12, 16, "COMMENT2");
  s.con.Say(ro + 14, 4, "ECHEANCES :");
  for (int n = 1; n <= kInstalments; ++n) {
    const int row = ro + 15 + (n - 1) / 3;
    const int col = 4 + ((n - 1) % 3) * (int(kAmountPicture.size()) + 2 + 1 + 2 + 8 + 3);
    const std::string amount = "MECH" + std::to_string(n), code = "CP" + std::to_string(n),
                      due = "DECH" + std::to_string(n);
    const auto zero = [&bon, amount] { return records::FieldDecimal(bon, amount).IsZero(); };
    // Head office's narrower amount fields narrow the entry: a typed amount
    // always fits its field.
    const std::string own = FieldPicture(bon, amount);
    FieldGet(s, bon, row, col, amount, own.size() < kAmountPicture.size() ? own : std::string(kAmountPicture));
    const int code_col = col + int(kAmountPicture.size()) + 2;
    FieldGet(s, bon, row, code_col, code).Valid([&bon, code, zero] {
      const std::string c = bon.FieldGet(code).str();
      if (zero()) return c == " ";
      return c.size() == 1 && c != " " && kPaymentCodes.find(c[0]) != std::string_view::npos;
    });
    FieldGet(s, bon, row, code_col + 1 + 2, due).Valid([&bon, due, zero] {
      const Date d = bon.FieldGet(due).date();
      const Date ordered = bon.FieldGet("D_COMM").date();
      if (d.empty()) return zero();
      return d >= ordered && d < ordered + kInstalmentDays;
    });
  }
  return true;
}

}  // namespace

bool CHK_TTC(Session& s) {
  store::WorkArea& bon = HeaderArea(s);
  Decimal sum;
  for (int n = 1; n <= kInstalments; ++n) sum += records::FieldDecimal(bon, "MECH" + std::to_string(n));
  const OrderTerms terms = TermsOf(bon);
  if (InstalmentsMatch(sum, terms)) return true;
  s.con.Say(0, 0, " ");
  toolkit::ALARM(s, std::string("Total des echéances = "_cp850) + sum.Format(10, 2) +
                        " TTC = " + records::AmountToInvoice(terms.montant, terms.rem_sup).Format(10, 2));
  return bon.FieldGet("REGL_GRP").str() == "G";
}

void COMM_OUT(Session& s, bool maj, bool modcli) {
  const AreaGuard area(s);
  const EscapeGuard no_escape(s, false);
  const console::SettingGuard intensity(s.con, &console::Console::Settings::intensity, maj);
  s.ws.Select("BON");
  store::WorkArea& bon = HeaderArea(s);
  if (maj) toolkit::REC_LOCK(s);
  if (maj && modcli) {
    s.con.Say(2, 4, KindLabel(s) + "  : " + bon.FieldGet("COMMANDE").str());
    ChangeCustomer(s, bon);
  }
  for (;;) {
    const bool whole = LayOut(s, bon, maj);
    if (!whole || !maj) {
      s.GetList.Clear();
      return;
    }
    s.GetList.Read();
    if (CHK_TTC(s)) break;
  }
  bon.Unlock();
  const Date ordered = bon.FieldGet("D_COMM").date();
  records::ChangeCustomer(
      s, [ordered](records::CustomerChange& customer) { records::MarkCustomerOrdered(customer, ordered); });
}

void LINEOUT(Session& s, int ln) {
  store::WorkArea& lines = s.ws.Current();
  const int row = 5 + ln;
  const std::string article = TrimmedText(lines, "ARTICLE");
  std::string label = lines.FieldGet("LIB").str();
  label.resize(23, ' ');
  s.con.Say(row, 2, lines.FieldGet("ARTICLE").str());
  s.con.Say(row, 9, label);
  if (KindOf(article) != LineKind::kArticle) return;
  const PricedLine line = ReadLine(lines);
  s.con.Say(row, 33, line.quantity.Format(4, 0));
  // The unit price in its field's width and decimals, one blank short of
  // the discount at column 49.
  const int pu_width = std::min(FieldWidth(lines, "PU"), 9);
  const int pu_pos = lines.FieldPos("PU");
  const int pu_decimals = pu_pos < 0 ? 2 : lines.Fields()[size_t(pu_pos)].dec;
  s.con.Say(row, 39, line.pu.Format(pu_width > 0 ? pu_width : 9, pu_decimals));
  s.con.Say(row, 49, line.rem_line);
  const Value report = lines.FieldGet("REPORT");
  s.con.Say(row, 54, report.is_num() && report.num() == 98 ? "N" : "O");
  s.con.Say(row, 57, ShownUnitPrice(line.real_price, line.quantity).Format(9, 2));
  s.con.Say(row, 69, line.real_price.Format(9, 2));
}

}  // namespace veldor::orders
