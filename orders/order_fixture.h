#pragma once
// A small station for the order tests: one customer in clear and locked as
// the card holds it, three articles (one with a promotion for that
// customer), the tariff, and the order tables COM and FACTA with their
// index files, in the session rig's folders.

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "session/guards.h"
#include "session/testing/session_rig.h"
#include "toolkit/catalogue.h"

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
    Write("CLIENT", [&](store::WorkArea& t) {
      t.AppendBlank();
      t.FieldPut("CLIREF", Value::Str(std::string(kCustomer)));
      t.FieldPut("CLINOM", Value::Str("DUPONT MATERIAUX"));
      t.FieldPut("CLIPHONE", Value::Str("0102030405"));
      t.FieldPut("CLIRISQUE", Value::Str(std::string(risk)));
      t.FieldPut("CLISTATUS", Value::Str("2"));
      t.FieldPut("CLISOLDE", Value::Num(1000, 2));
      t.CreateIndex(Data("CLIREF.NTX"), "CLIREF");
    });
    Write("STOCK", [&](store::WorkArea& t) {
      Article(t, "A00001", "PERCEUSE", 100, 110);
      Article(t, "A00002", "SCIE", 50, 55);
      Article(t, "A00003", "MARTEAU", 20, 22);
      t.CreateIndex(Data("STCREF.NTX"), "STCOMMREF");
    });
    Write("TARIFT", [&](store::WorkArea& t) { t.CreateIndex(Data("TARIFT.NTX"), "ARTICLE"); });
    // The stations' numbering lock of a new order number.
    Write("ATTACH", [](store::WorkArea& t) { t.AppendBlank(); });
    Write("PROMOS", [&](store::WorkArea& t) {
      t.AppendBlank();
      t.FieldPut("REFCLI", Value::Str(std::string(kCustomer)));
      t.FieldPut("ARTICLE", Value::Str("A00003"));
      t.FieldPut("PRIXPROMO", Value::Num(15, 2));
      t.FieldPut("D_DEBUT", Value::Dat(Date::FromYmd(2024, 3, 1)));
      t.FieldPut("D_FIN", Value::Dat(Date::FromYmd(2024, 3, 15)));
      t.CreateIndex(Data("PROMOS.NTX"), "REFCLI+ARTICLE");
    });
    Write("COM", [&](store::WorkArea& t) {
      for (const HeaderRow& h : headers) {
        t.AppendBlank();
        t.FieldPut("COMMANDE", Value::Str(h.order));
        t.FieldPut("REFCLI", Value::Str(std::string(kCustomer)));
        t.FieldPut("C_STATUS", Value::Str(h.status));
        t.FieldPut("D_COMM", Value::Dat(h.date.empty() ? test::RigDate() : h.date));
        t.FieldPut("MONTANT", Value::Num(h.montant, 2));
        t.FieldPut("REM_SUP", Value::Num(h.rem_sup, 2));
        t.FieldPut("EXPORT", Value::Num(h.vat));
        t.FieldPut("REGION", Value::Str("0042"));
        t.FieldPut("REGL_GRP", Value::Str(h.grouped));
      }
      t.CreateIndex(Data("COM.NTX"), "commande");
      t.CreateIndex(Data("COMCL.NTX"), "refcli");
    });
    Write("FACTA", [&](store::WorkArea& t) {
      for (const LineRow& l : lines) {
        t.AppendBlank();
        t.FieldPut("FACTURE", Value::Str(l.order));
        t.FieldPut("LIGNE", Value::Str(l.line));
        t.FieldPut("ARTICLE", Value::Str(l.article));
        t.FieldPut("LIB", Value::Str(l.label));
        t.FieldPut("QUANTITE", Value::Num(l.quantity, 2));
        t.FieldPut("PU", Value::Num(l.pu, 2));
        t.FieldPut("PRIXREEL", Value::Num(l.real, 2));
        t.FieldPut("REM_LINE", Value::Str("00"));
        t.FieldPut("REPORT", Value::Num(l.report));
        t.FieldPut("TYPE", Value::Str("1"));
      }
      t.CreateIndex(Data("FACTR.NTX"), "facture+ligne");
    });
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
  static void Article(store::WorkArea& t, std::string_view code, std::string_view label, double price,
                      double new_price) {
    t.AppendBlank();
    t.FieldPut("STCOMMREF", Value::Str(std::string(code)));
    t.FieldPut("STLIB", Value::Str(std::string(label)));
    t.FieldPut("STPRIXV", Value::Num(price, 2));
    t.FieldPut("STPRIXVNEW", Value::Num(new_price, 2));
    t.FieldPut("STTVA", Value::Num(1));
    t.FieldPut("STFAM_PROD", Value::Str("OUTI"));
  }

  std::map<std::string, int> widths_;

  template <typename Fill>
  void Write(std::string_view table, Fill fill) {
    const AreaGuard selected(s);
    const std::string path = Data(std::string(table) + ".DBF");
    std::vector<store::FieldDef> fields;
    for (const toolkit::FieldDef& f : toolkit::FindTable(table)->fields)
      fields.push_back({std::string(f.name), f.type,
                        widths_.count(std::string(f.name)) ? widths_.at(std::string(f.name)) : f.length, f.decimals});
    s.ws.CreateTable(path, fields);
    s.ws.Select(0);
    s.ws.Use(path, table, true);
    fill(s.ws.Current());
    s.ws.Close();
  }
};

}  // namespace veldor::orders::testing
