#pragma once
// A small station for the order tests: one customer in clear and locked as
// the card holds it, three articles (one with a promotion for that
// customer), the tariff, and the order tables COM and FACTA with their
// index files, in the session rig's folders.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session/guards.h"
#include "session/testing/session_rig.h"
#include "toolkit/test_tables.h"

namespace veldor::orders::testing {

using test::WatchingTypist;

// One stored order line.
struct LineRow {
  std::string order, line, article, label;
  double quantity = 0, pu = 0, real = 0;
  double report = 0;
};

// One stored order header.
struct HeaderRow {
  std::string order = {};
  std::string status = "00";
  Date date = {};
  double montant = 0, rem_sup = 0;
  int vat = 1;
  std::string grouped = " ";  // REGL_GRP
};

class OrderFixture : public test::SessionRig<WatchingTypist> {
 public:
  static constexpr std::string_view kCustomer = "C000000001";

  // `widths` narrows fields of head office's tables (name -> width).
  explicit OrderFixture(std::string_view risk = " ", const std::vector<HeaderRow>& headers = {},
                        const std::vector<LineRow>& lines = {}, const std::map<std::string, int>& widths = {})
      : widths_(widths) {
    s.ws.set_deleted(true);
    s.ws.set_exact(true);
    s.pub.M_Reg = Value::Str("0042");
    s.pub.MDAT_MAX = Date::FromYmd(2024, 3, 31);
    using toolkit::testing::Row;
    using toolkit::testing::Tags;
    Write("CLIENT",
          {{{"CLIREF", Value::Str(std::string(kCustomer))},
            {"CLINOM", Value::Str("DUPONT MATERIAUX")},
            {"CLIPHONE", Value::Str("0102030405")},
            {"CLIRISQUE", Value::Str(std::string(risk))},
            {"CLISTATUS", Value::Str("2")},
            {"CLISOLDE", Value::Num(1000, 2)}}},
          Tags{"CLIREF"});
    Write("STOCK",
          {Article("A00001", "PERCEUSE", 100, 110), Article("A00002", "SCIE", 50, 55),
           Article("A00003", "MARTEAU", 20, 22)},
          Tags{"STCREF"});
    Write("TARIFT", {});
    // The stations' numbering lock of a new order number.
    Write("ATTACH", {Row{}});
    Write("PROMOS", {{{"REFCLI", Value::Str(std::string(kCustomer))},
                      {"ARTICLE", Value::Str("A00003")},
                      {"PRIXPROMO", Value::Num(15, 2)},
                      {"D_DEBUT", Value::Dat(Date::FromYmd(2024, 3, 1))},
                      {"D_FIN", Value::Dat(Date::FromYmd(2024, 3, 15))}}});
    std::vector<Row> com;
    for (const HeaderRow& h : headers)
      com.push_back({{"COMMANDE", Value::Str(h.order)},
                     {"REFCLI", Value::Str(std::string(kCustomer))},
                     {"C_STATUS", Value::Str(h.status)},
                     {"D_COMM", Value::Dat(h.date.empty() ? test::RigDate() : h.date)},
                     {"MONTANT", Value::Num(h.montant, 2)},
                     {"REM_SUP", Value::Num(h.rem_sup, 2)},
                     {"EXPORT", Value::Num(h.vat)},
                     {"REGION", Value::Str("0042")},
                     {"REGL_GRP", Value::Str(h.grouped)}});
    Write("COM", com);
    std::vector<Row> facta;
    for (const LineRow& l : lines)
      facta.push_back({{"FACTURE", Value::Str(l.order)},
                       {"LIGNE", Value::Str(l.line)},
                       {"ARTICLE", Value::Str(l.article)},
                       {"LIB", Value::Str(l.label)},
                       {"QUANTITE", Value::Num(l.quantity, 2)},
                       {"PU", Value::Num(l.pu, 2)},
                       {"PRIXREEL", Value::Num(l.real, 2)},
                       {"REM_LINE", Value::Str("00")},
                       {"REPORT", Value::Num(l.report)},
                       {"TYPE", Value::Str("1")}});
    Write("FACTA", facta);
    s.ws.Select(1);
    s.ws.Use(Data("CLIENT.DBF"), "CLIENT", false);
    s.ws.Current().SetIndex(Data("CLIREF.NTX"));
    s.ws.Select(2);
    s.ws.Use(Data("STOCK.DBF"), "STOCK", false);
    s.ws.Current().SetIndex(Data("STCREF.NTX"));
    s.ws.Select(1);
    s.ws.Current().GoTop();
    s.ws.Current().RLock();
    s.con.SetCursor(false);
  }

  // Opens the order tables as the order history leaves them for the order
  // menu, BON on `order`.
  void OpenOrders(const std::string& order) {
    s.ws.Select(4);
    s.ws.Use(Data("COM.DBF"), "BON", false);
    s.ws.Current().SetIndex(Data("COM.NTX"));
    s.ws.Current().SetIndex(Data("COMCL.NTX"));
    s.ws.Current().Seek(Value::Str(order), false);
    s.ws.Select(5);
    s.ws.Use(Data("FACTA.DBF"), "FACTA", false);
    s.ws.Current().SetIndex(Data("FACTR.NTX"));
    s.ws.Select(1);
  }

  // Visits each record of a table as another station reads it, deleted
  // ones included, in record order.
  template <typename Visit>
  void Read(std::string_view table, Visit visit) {
    store::Workspace other;
    other.Select(1);
    other.Use(Data(std::string(table) + ".DBF"), "OTHER", false);
    store::WorkArea& t = other.Current();
    for (int64_t r = 1; r <= t.LastRec(); ++r) {
      t.Goto(r);
      visit(t);
    }
  }
  // Trimmed text of a field.
  static std::string Str(store::WorkArea& t, std::string_view field) {
    std::string v = t.FieldGet(field).str();
    return v.substr(0, v.find_last_not_of(' ') + 1);
  }

 private:
  static toolkit::testing::Row Article(std::string_view code, std::string_view label, double price, double new_price) {
    return {{"STCOMMREF", Value::Str(std::string(code))},
            {"STLIB", Value::Str(std::string(label))},
            {"STPRIXV", Value::Num(price, 2)},
            {"STPRIXVNEW", Value::Num(new_price, 2)},
            {"STTVA", Value::Num(1)},
            {"STFAM_PROD", Value::Str("OUTI")}};
  }

  std::map<std::string, int> widths_;

  // Writes `table` of the catalogue with `rows`, the fields narrowed as the
  // test asked, and the index files named (unset: the catalogue's).
  void Write(std::string_view table, const std::vector<toolkit::testing::Row>& rows,
             std::optional<toolkit::testing::Tags> indexes = std::nullopt) {
    toolkit::testing::MakeTable(s, table, rows, {.widths = widths_, .indexes = std::move(indexes)});
  }
};

}  // namespace veldor::orders::testing
