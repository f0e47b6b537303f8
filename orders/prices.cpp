// The prices of a line: tariff or promotion, net unit price, real price,
// and the spreading of the order's amount at the save.

#include <string>
#include <vector>

#include "orders/order_tables.h"
#include "orders/orders.h"
#include "records/records.h"
#include "session/guards.h"
#include "toolkit/toolkit.h"

namespace veldor::orders {
namespace {

// Screen columns of a line's unit price and line total.
constexpr int kUnitCol = 57, kTotalCol = 69;
constexpr int kPriceWidth = 9;  // "999999.99"

}  // namespace

// The AreaGuard restores the caller's selected area on every return. TARIFT is closed only when
// its area really holds the tariff alias, and PROMOS is opened only when its area is empty. The
// key joins the customer's CLIREF and the article's STCOMMREF. A promotion counts when it has an
// end date not before SYSDATE and starts no later than Today. The price is 0 when there is no
// match or the dates fail. TARIFT is opened again before returning.
Decimal GET_PPROMO(Session& s) {
  const AreaGuard area(s);
  const toolkit::TableDef& tariff = toolkit::Def(toolkit::Table::kTarift);
  if (store::WorkArea* tarif = s.ws.Area(tariff.area); tarif != nullptr && tarif->alias() == tariff.alias)
    s.ws.Close(tariff.area);
  if (s.ws.Area(toolkit::Def(toolkit::Table::kPromos).area) == nullptr) toolkit::Use(s, toolkit::Table::kPromos);
  store::WorkArea& stock = toolkit::OpenArea(s, toolkit::Table::kStock);
  const std::string key = records::ClientArea(s).FieldGet("CLIREF").str() + stock.FieldGet("STCOMMREF").str();
  store::WorkArea& promos = toolkit::OpenArea(s, toolkit::Table::kPromos);
  Decimal price;
  if (promos.Seek(Value::Str(key), false)) {
    const Date end = promos.FieldGet("D_FIN").date();
    const Date start = promos.FieldGet("D_DEBUT").date();
    if (!end.empty() && end >= toolkit::SYSDATE(s) && start <= s.Today())
      price = records::FieldDecimal(promos, "PRIXPROMO");
  }
  toolkit::Use(s, toolkit::Table::kTarift);
  return price;
}

// New_Tarif chooses the STPRIXVNEW column. Any positive promotion replaces the tariff and is
// announced.
Decimal ArticleUnitPrice(Session& s) {
  store::WorkArea& stock = toolkit::OpenArea(s, toolkit::Table::kStock);
  Decimal price = records::FieldDecimal(stock, s.pub.New_Tarif ? "STPRIXVNEW" : "STPRIXV");
  const Decimal promo = GET_PPROMO(s);
  if (promo > Decimal()) {
    price = promo;
    toolkit::ALARM(s, "PRIX PROMOTION");
  }
  return price;
}

Decimal CALCPU(Session& s) {
  const PricedLine line = ReadLine(s.ws.Current());
  return NetUnitPrice(line.pu, line.rem_line);
}

// For example, PU 100, REM_LINE "10" and quantity 2 give a net unit price of 90 and a PRIXREEL of
// 180.00, with 90.00 shown in the unit column.
bool UPDPRXREEL(Session& s, int row) {
  store::WorkArea& lines = s.ws.Current();
  const PricedLine line = ReadLine(lines);
  const Decimal real = RealPrice(line.pu, line.rem_line, line.quantity);
  records::PutDecimal(lines, "PRIXREEL", real);
  s.con.Say(row, kUnitCol, ShownUnitPrice(real, line.quantity).Format(kPriceWidth));
  s.con.Say(row, kTotalCol, real.Format(kPriceWidth));
  return true;
}

// The lines of the order are collected from the top of the selected area while FACTURE equals
// BON's COMMANDE, so they must come first in that area. Each spread price is written under its own
// record lock. A correction above half a cent is announced. The caller's record is restored at the
// end.
void RECALCPR(Session& s) {
  store::WorkArea& lines = s.ws.Current();
  const int64_t at = lines.RecNo();
  const std::string order = HeaderArea(s).FieldGet("COMMANDE").str();
  std::vector<int64_t> records;
  std::vector<PricedLine> priced;
  for (lines.GoTop(); !lines.Eof() && lines.FieldGet("FACTURE").str() == order; lines.Skip()) {
    records.push_back(lines.RecNo());
    priced.push_back(ReadLine(lines));
  }
  const Spread spread = SpreadAmount(std::move(priced), TermsOf(HeaderArea(s)));
  for (size_t i = 0; i < records.size(); ++i) {
    lines.Goto(records[i]);
    const toolkit::RecordLock line(s);
    WriteLine(lines, spread.lines[i]);
  }
  if (spread.announced) toolkit::ALARM(s, "RECTIFICATION PRIX REEL (en euros)= " + spread.difference.Format(9, 2));
  lines.Goto(at);
}

}  // namespace veldor::orders
