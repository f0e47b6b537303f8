// The line editor of one order: a private copy of its lines in
// "C:TEMPLN", the grid with its in-place cells, line entry on the "+"
// line, the settlement, and the write-back at the save.
//
// Nothing reaches the shared line table before the save, so another
// station reads the order as it stood while it is being edited; the save
// writes each line under its record lock.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "orders/order_tables.h"
#include "orders/orders.h"
#include "platform/common/cp850.h"
#include "platform/console/grid.h"
#include "platform/console/keys.h"
#include "platform/console/menu.h"
#include "records/records.h"
#include "session/guards.h"
#include "toolkit/toolkit.h"

namespace veldor::orders {
namespace {

namespace key = console::key;

constexpr int kGridTop = 3, kGridBottom = 21;
constexpr int kFirstRow = 5;       // screen row of grid row 0
constexpr int kMaxLines = 98;      // " 1" ... "98"; "99" is the "+" line
constexpr int kDeliverLater = 98;  // REPORT: not delivered now
constexpr int kMaxLineDiscount = 30;
constexpr std::string_view kMiscArticle = "999999";

// Whole quantities of up to four digits, fewer where head office's field
// holds fewer whole digits: a typed quantity always fits its field.
std::string QuantityPicture(const store::WorkArea& lines) {
  const int pos = lines.FieldPos("QUANTITE");
  if (pos < 0) return "9999";
  const store::FieldDef& f = lines.Fields()[size_t(pos)];
  const int whole = f.len - (f.dec > 0 ? f.dec + 1 : 0);
  return std::string(size_t(std::clamp(whole, 1, 4)), '9');
}

bool Deferred(store::WorkArea& lines) {
  const Value r = lines.FieldGet("REPORT");
  return r.is_num() && r.num() == kDeliverLater;
}

std::string LineNumber(int64_t n) {
  std::string text = std::to_string(n);
  return text.size() < 2 ? std::string(2 - text.size(), ' ') + text : text;
}

// The private copy of the order's lines: made from the line table when the
// editor starts, closed and erased however the editor ends.
class WorkLines {
 public:
  WorkLines(Session& s, const std::string& order)
      : s_(s), path_(s.paths.File(toolkit::Def(toolkit::Table::kWorkLines).file, ".DBF").string()) {
    store::WorkArea& facta = toolkit::OpenArea(s, toolkit::Table::kLines);
    std::vector<std::vector<Value>> rows;
    // One read of the order's key range: the lines in FACTR order, " 1"
    // first and the "+" line "99" last.
    facta.EvalKeyRange(Value::Str(order), [&] {
      std::vector<Value>& row = rows.emplace_back();
      for (int i = 0; i < facta.FieldCount(); ++i) row.push_back(facta.FieldGet(i));
      origin_.push_back(facta.RecNo());
    });
    s.ws.WriteTable(path_, facta.Fields(), rows);
    count_ = toolkit::Use(s, toolkit::Table::kWorkLines).LastRec();
  }
  ~WorkLines() {
    Close();
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  WorkLines(const WorkLines&) = delete;
  WorkLines& operator=(const WorkLines&) = delete;

  store::WorkArea& area() { return toolkit::OpenArea(s_, toolkit::Table::kWorkLines); }
  bool open() const { return s_.ws.Area(Number()) != nullptr; }
  void Close() noexcept {
    try {
      if (open()) s_.ws.Close(Number());
    } catch (...) {
    }
  }
  int64_t count() const { return count_; }  // lines of the order when the editor started
  // The record of the line table that work line `r` (1 .. count()) was
  // copied from: where the save writes it back, whatever its number says
  // (head office may leave two lines of one number).
  int64_t Origin(int64_t r) const { return origin_.at(size_t(r - 1)); }
  const std::string& path() const { return path_; }

 private:
  static int Number() { return toolkit::Def(toolkit::Table::kWorkLines).area; }
  Session& s_;
  std::string path_;
  int64_t count_ = 0;
  std::vector<int64_t> origin_;  // per work line, its record in the line table
};

// The number a line added to the order gets: one above the highest number
// its lines carry (the "+" line's "99" aside), so that a number head office
// left unused in between is never given twice.
int64_t NextLineNumber(store::WorkArea& t) {
  const int64_t here = t.RecNo();
  int64_t highest = 0;
  for (t.GoTop(); !t.Eof(); t.Skip()) {
    std::string number = TrimmedText(t, "LIGNE");
    number.erase(0, number.find_first_not_of(' '));
    if (number.empty() || number == "99" || number.find_first_not_of("0123456789") != std::string::npos) continue;
    highest = std::max<int64_t>(highest, std::stoll(number));
  }
  t.Goto(here);
  return highest + 1;
}

class LineEditor {
 public:
  LineEditor(Session& s, WorkLines& work, std::string order)
      : s_(s), work_(work), order_(std::move(order)), vars_(s.Vars<OrderVars>()) {}

  void RunGrid();
  Settled Settle() { return SettleAmount(s_, work_.area()); }
  bool AskSave();
  bool SaveFits(const Settled& settled, bool in_balance);
  void Save(const Settled& settled, bool in_balance);

 private:
  int KeyExcept(int k, int column);
  void EditCell(int column);
  void LIGNEMOD();
  void R_LINE(int row);
  bool ReadDetail(int row);
  bool PriceFits(const PricedLine& line);
  bool Refused(std::string_view why);
  bool PriceAllowed();
  void SetChanged() { vars_.Changed = Value::Bool(true); }

  Session& s_;
  WorkLines& work_;
  std::string order_;
  OrderVars& vars_;
};

void LineEditor::RunGrid() {
  store::WorkArea& t = work_.area();
  const auto field = [&t](std::string name) { return [&t, name] { return t.FieldGet(name); }; };
  std::vector<console::BrowseColumn> columns = {
      {"ART", field("ARTICLE"), "", 0, {}},
      {"LIBELLE", field("LIB"), "@S23 ", 0, {}},
      {" QTE.", field("QUANTITE"), "9999", 0, {}},
      {"   PRIX U", field("PU"), "", 0, {}},
      {"REM ", field("REM_LINE"), "99", 0, {}},
      {"LI", [&t] { return Value::Str(Deferred(t) ? "N" : "O"); }, "", 0, {}},
      {" PRIX NET",
       [&t] {
         const PricedLine l = ReadLine(t);
         return Value::Num(ShownUnitPrice(l.real_price, l.quantity).ToDouble(2), 2);
       },
       "@Z ######.##",
       0,
       {}},
      {"  TOTAL NET", field("PRIXREEL"), "@Z ########.##", 0, {}},
  };
  toolkit::SelectArea(s_, toolkit::Table::kWorkLines);
  t.GoTop();
  console::Grid(
      s_.con, kGridTop, 0, kGridBottom, console::Screen::kCols - 1, toolkit::RecordOrderRows(t), std::move(columns),
      [this](int status, int column) {
        return status == console::kGridException ? KeyExcept(s_.con.LastKey(), column) : int(console::kGridGoOn);
      },
      {"-", " ", 0});
}

int LineEditor::KeyExcept(int k, int column) {
  if (k == key::kEsc || k == key::kF9) return console::kGridEnd;
  store::WorkArea& t = work_.area();
  // A "-" line takes nothing typed; the "+" line takes only an article, in
  // its first cell: a figure typed in its others would count in the totals
  // without being a line.
  const LineKind kind = KindOf(TrimmedText(t, "ARTICLE"));
  if (column >= 7 || kind == LineKind::kNoPrice || (kind == LineKind::kAdd && column != 1)) {
    s_.con.Tone(100, 1);
    return console::kGridGoOn;
  }
  if (k != key::kEnter) s_.con.Stuff({k});
  const console::CursorGuard cursor(s_.con, true);
  if (column == 1) {
    LIGNEMOD();
  } else {
    EditCell(column);
  }
  return console::kGridRepaint;
}

// A typed value refused: the user is told why, and the input stays.
bool LineEditor::Refused(std::string_view why) {
  toolkit::ALARM(s_, why);
  return false;
}

// A unit price is never below zero, wherever it is typed.
bool LineEditor::PriceAllowed() {
  return records::FieldDecimal(work_.area(), "PU") >= Decimal() || Refused("PRIX NEGATIF INTERDIT");
}

bool LineEditor::PriceFits(const PricedLine& line) {
  if (records::FitsField(work_.area(), "PRIXREEL", RealPrice(line.pu, line.rem_line, line.quantity))) return true;
  toolkit::ALARM(s_, "MONTANT TROP GRAND");
  return false;
}

// One cell of columns 2 to 6 edited in place. A zero quantity is accepted
// here (it is how an article is taken out of an order) and a line discount
// may take any two digits (the order's discount rule guards the total);
// a price is never negative. Amounts take their width from the table.
void LineEditor::EditCell(int column) {
  store::WorkArea& t = work_.area();
  const int row = s_.con.Row(), col = s_.con.Col();
  const PricedLine before = ReadLine(t);
  const std::string label = t.FieldGet("LIB").str();
  const bool deferred = Deferred(t);
  const auto fits = [this, &t] { return PriceFits(ReadLine(t)); };
  const auto on = [&](std::string name, std::string_view picture) -> console::Get& {
    return s_.GetList.Add(
        row, col, [&t, name] { return t.FieldGet(name); }, [&t, name](const Value& v) { t.FieldPut(name, v); },
        picture);
  };
  switch (column) {
    case 2: on("LIB", "@S23 "); break;
    case 3:
      on("QUANTITE", QuantityPicture(t)).Valid([&] {
        return (t.FieldGet("QUANTITE").num() >= 0 || Refused("QUANTITE NEGATIVE INTERDITE")) && fits();
      });
      break;
    case 4: on("PU", FieldPicture(t, "PU")).Valid([&] { return PriceAllowed() && fits(); }); break;
    case 5: on("REM_LINE", "99").Valid(fits); break;
    default: {
      Value flag = Value::Str(deferred ? "N" : "O");
      s_.GetList.AddVar(row, col, flag, "!").Valid([&flag] { return flag.str() == "O" || flag.str() == "N"; });
      s_.GetList.Read();
      t.FieldPut("REPORT", Value::Num(flag.str() == "N" ? kDeliverLater : 0));
      break;
    }
  }
  if (column != 6) s_.GetList.Read();
  const PricedLine after = ReadLine(t);
  if (!(after.quantity == before.quantity) || !(after.pu == before.pu) || after.rem_line != before.rem_line ||
      Deferred(t) != deferred) {
    SetChanged();
    records::PutDecimal(t, "PRIXREEL", RealPrice(after.pu, after.rem_line, after.quantity));
  } else if (t.FieldGet("LIB").str() != label) {
    SetChanged();
  }
}

void LineEditor::LIGNEMOD() {
  const AreaGuard area(s_);
  toolkit::SelectArea(s_, toolkit::Table::kWorkLines);
  store::WorkArea& t = work_.area();
  const std::string previous = TrimmedText(t, "ARTICLE");
  const std::string type = t.FieldGet("TYPE").str();
  const int row = s_.con.Row();
  toolkit::RecordLock lock(s_);
  s_.con.Clear(row, 0, row, console::Screen::kCols - 1);
  const std::string code = ArticleEntry(s_, row, 2, "", FieldWidth(t, "ARTICLE"));
  if (code.empty() || code == previous) return;
  t.FieldPut("ARTICLE", Value::Str(code));
  if (TrimmedText(t, "LIGNE") == "99") {
    const int64_t rec = t.RecNo();
    const int64_t number = NextLineNumber(t);
    if (KindOf(code) == LineKind::kNoPrice) {
      t.FieldPut("ARTICLE", Value::Str("+"));
    } else if (number > kMaxLines) {
      t.FieldPut("ARTICLE", Value::Str("+"));
      lock.Release();
      toolkit::ALARM(s_, "98 LIGNES AU MAXIMUM");
      return;
    } else {
      t.AppendBlank();
      t.FieldPut("FACTURE", Value::Str(order_));
      t.FieldPut("TYPE", Value::Str(type));
      t.FieldPut("LIGNE", Value::Str("99"));
      t.FieldPut("ARTICLE", Value::Str("+"));
      t.Goto(rec);
      t.FieldPut("LIGNE", Value::Str(LineNumber(number)));
    }
  }
  const LineKind kind = KindOf(TrimmedText(t, "ARTICLE"));
  if (kind != LineKind::kNoPrice && kind != LineKind::kAdd) R_LINE(row);
  SetChanged();
}

// Line entry after an article was chosen: looks the article up, shows the
// line, asks the code again until it stands, then the detail. Runs under
// LIGNEMOD's lock of the line, which writes it back as it ends.
void LineEditor::R_LINE(int row) {
  const EscapeGuard no_escape(s_, false);
  store::WorkArea& t = work_.area();
  store::WorkArea& stock = toolkit::OpenArea(s_, toolkit::Table::kStock);
  for (;;) {
    toolkit::SelectArea(s_, toolkit::Table::kWorkLines);
    std::string looked = TrimmedText(t, "ARTICLE");
    if (KindOf(looked) == LineKind::kText) {
      s_.con.Say(row, 2, t.FieldGet("ARTICLE").str());
      s_.GetList.Add(
          row, 9, [&t] { return t.FieldGet("LIB"); }, [&t](const Value& v) { t.FieldPut("LIB", v); }, "@S23");
      s_.GetList.Read();
      return;
    }
    bool failed = false;
    t.FieldPut("LINETVA", Value::Num(1));
    if (looked != kMiscArticle) {
      std::string key = looked;
      key.resize(std::max<size_t>(6, key.size()), ' ');
      if (stock.Seek(Value::Str(key), false)) {
        const Decimal price = ArticleUnitPrice(s_);
        t.FieldPut("LIB", stock.FieldGet("STLIB"));
        records::PutDecimal(t, "PU", price);
        t.FieldPut("LINETVA", stock.FieldGet("STTVA"));
        t.FieldPut("FAM_PROD", stock.FieldGet("STFAM_PROD"));
        t.FieldPut("REPORT", Value::Num(0));
      } else {
        t.FieldPut("ARTICLE", Value::Str(""));
        failed = true;
      }
    }
    t.FieldPut("REM_LINE", Value::Str("00"));
    LINEOUT(s_, row - kFirstRow);
    const std::string code = ArticleEntry(s_, row, 2, TrimmedText(t, "ARTICLE"), FieldWidth(t, "ARTICLE"));
    if (failed || code != looked) {
      t.FieldPut("ARTICLE", Value::Str(code));
      continue;
    }
    if (ReadDetail(row)) break;
  }
  if (TrimmedText(t, "ARTICLE") == kMiscArticle) vars_.PREFACT = Value::Bool(true);
}

// The detail of a line: label, quantity above 0, unit price not below 0,
// discount of at most 30, delivery flag; each price change shows the
// line's prices. A refused value says why.
bool LineEditor::ReadDetail(int row) {
  store::WorkArea& t = work_.area();
  const auto on = [&](int col, std::string name, std::string_view picture) -> console::Get& {
    return s_.GetList.Add(
        row, col, [&t, name] { return t.FieldGet(name); }, [&t, name](const Value& v) { t.FieldPut(name, v); },
        picture);
  };
  const auto priced = [this, &t, row] {
    if (!PriceFits(ReadLine(t))) return false;
    return UPDPRXREEL(s_, row);
  };
  Value flag = Value::Str(Deferred(t) ? "N" : "O");
  on(9, "LIB", "@S23");
  on(33, "QUANTITE", QuantityPicture(t)).Valid([&] {
    const double quantity = t.FieldGet("QUANTITE").num();
    return (quantity > 0 || Refused(quantity < 0 ? "QUANTITE NEGATIVE INTERDITE" : "QUANTITE NULLE INTERDITE")) &&
           priced();
  });
  on(39, "PU", FieldPicture(t, "PU")).Valid([&] { return PriceAllowed() && priced(); });
  on(49, "REM_LINE", "99").Valid([&] {
    return (LineDiscount(t.FieldGet("REM_LINE").str()) <= Decimal::Whole(kMaxLineDiscount) ||
            Refused("REMISE LIGNE 30 % AU MAXIMUM")) &&
           priced();
  });
  s_.GetList.AddVar(row, 54, flag, "!").Valid([&flag] { return flag.str() == "O" || flag.str() == "N"; });
  s_.GetList.Read();
  t.FieldPut("REPORT", Value::Num(flag.str() == "N" ? kDeliverLater : 0));
  // A line left without a quantity (the read ended early) is not a line yet.
  if (!(t.FieldGet("QUANTITE").num() > 0)) return false;
  UPDPRXREEL(s_, row);
  return true;
}

bool LineEditor::AskSave() {
  store::WorkArea& t = work_.area();
  const int n = t.LastRec() > 15 ? 21 : int(t.LastRec()) + 5;
  const console::ColorGuard colour(s_.con);
  toolkit::HLON(s_);
  s_.con.Box(n, 25, n + 3, 54, console::Console::kDouble);
  const int choice = console::MenuTo(s_.con, {{n + 1, 28, std::string("Mise à jour des fichiers"_cp850), {}},
                                              {n + 2, 28, std::string("Abandon sans mise à jour"_cp850), {}}});
  s_.con.Clear(n + 1, 28, n + 2, 53);
  s_.con.Say(n + 1, 28, "Patientez S.V.P. ......");
  return choice != 2;
}

// Whether the settled amount and the balance it leaves fit the header's and
// the customer's fields, told before anything is written: the store would
// refuse them half way through the save.
bool LineEditor::SaveFits(const Settled& settled, bool in_balance) {
  store::WorkArea& bon = HeaderArea(s_);
  const Decimal rem_sup = records::FieldDecimal(bon, "REM_SUP");
  const Decimal montant = MontantFor(settled.amount, rem_sup).Round(2);
  if (!records::FitsField(bon, "MONTANT", montant)) return Refused("MONTANT TROP GRAND");
  store::WorkArea& client = records::ClientArea(s_);
  Decimal balance = records::FieldDecimal(client, "CLISOLDE") + records::AmountToInvoice(montant, rem_sup);
  if (in_balance) balance = balance - records::AmountToInvoice(records::FieldDecimal(bon, "MONTANT"), rem_sup);
  return records::FitsField(client, "CLISOLDE", balance) || Refused("SOLDE DU CLIENT TROP GRAND");
}

void LineEditor::Save(const Settled& settled, bool in_balance) {
  store::WorkArea& bon = HeaderArea(s_);
  s_.ws.Select("BON");
  {
    const toolkit::RecordLock header(s_);
    const auto amount = [&] {
      records::PutDecimal(bon, "MONTANT", MontantFor(settled.amount, records::FieldDecimal(bon, "REM_SUP")));
    };
    if (in_balance) {
      records::ChangeCustomer(s_, [&](records::CustomerChange& customer) {
        records::RESET_SOLDE(customer, "-");
        amount();
        records::RESET_SOLDE(customer, "+");
      });
    } else {
      amount();
    }
    if (settled.blocked) bon.FieldPut("C_STATUS", Value::Str("40"));
  }

  toolkit::SelectArea(s_, toolkit::Table::kWorkLines);
  store::WorkArea& t = work_.area();
  RECALCPR(s_);

  // The lines that were in the order: each written over its stored line.
  store::WorkArea& facta = toolkit::OpenArea(s_, toolkit::Table::kLines);
  bool prefact = vars_.PREFACT.is_bool() && vars_.PREFACT.logical();
  static constexpr std::string_view kCopied[] = {"ARTICLE",  "QUANTITE", "LIB",      "PU",     "REPORT",
                                                 "PRIXREEL", "TYPE",     "REM_LINE", "LINETVA"};
  // Each stored line goes back to the record it was copied from, checked
  // again under its lock before it is written. The rewritten lines keep
  // their locks and go to the file together, after one wait for the
  // journal.
  store::WriteBatch batch(facta);
  for (t.GoTop(); !t.Eof() && t.RecNo() < work_.count(); t.Skip()) {
    toolkit::SelectArea(s_, toolkit::Table::kLines);
    facta.Goto(work_.Origin(t.RecNo()));
    toolkit::RecordLock line(s_);
    if (facta.Deleted() || facta.FieldGet("FACTURE").str() != order_ ||
        facta.FieldGet("LIGNE").str() != t.FieldGet("LIGNE").str())
      continue;
    const Value quantity = facta.FieldGet("QUANTITE"), report = facta.FieldGet("REPORT");
    const std::string article = TrimmedText(facta, "ARTICLE");
    for (std::string_view f : kCopied) facta.FieldPut(f, t.FieldGet(f));
    line.Release();
    const Value now_report = facta.FieldGet("REPORT");
    const std::string now = TrimmedText(facta, "ARTICLE");
    if (!(quantity == facta.FieldGet("QUANTITE")) || article != now || !(report == now_report)) {
      const bool delivered = now_report.is_num() && now_report.num() == 0;
      const LineKind was = KindOf(article), is = KindOf(now);
      if ((!(report == now_report) && delivered) ||
          (delivered && was == LineKind::kAdd && is != LineKind::kNoPrice && is != LineKind::kText) ||
          (delivered && was == LineKind::kText && is == LineKind::kArticle))
        prefact = true;
    }
  }
  batch.Flush();
  // The lines added: appended after the stored ones, the stored "+" line
  // staying the order's last.
  if (t.LastRec() > work_.count()) {
    for (t.GoTop(); !t.Eof(); t.Skip()) {
      if (t.RecNo() < work_.count() || KindOf(TrimmedText(t, "ARTICLE")) == LineKind::kAdd) continue;
      toolkit::SelectArea(s_, toolkit::Table::kLines);
      const toolkit::AppendedRecord line(s_);
      for (int i = 0; i < t.FieldCount(); ++i) facta.FieldPut(t.FieldName(i), t.FieldGet(i));
    }
  }
  vars_.PREFACT = Value::Bool(prefact);
  const std::string status = bon.FieldGet("C_STATUS").str();
  if (prefact && (status == "09" || status == "10")) {
    s_.ws.Select("BON");
    const toolkit::RecordLock header(s_);
    bon.FieldPut("C_STATUS", Value::Str("00"));
  }
}

}  // namespace

void LINESM(Session& s, bool in_balance) {
  const AreaGuard area(s);
  const console::CursorGuard cursor(s.con);
  s.con.ClearScreen();
  s.GetList.Clear();
  store::WorkArea& bon = HeaderArea(s);
  const std::string order = bon.FieldGet("COMMANDE").str();
  WorkLines work(s, order);
  OrderVars& vars = s.Vars<OrderVars>();
  vars.Changed = Value::Bool(false);
  vars.PREFACT = Value::Bool(false);
  s.con.SetCursor(false);
  s.con.Say(1, 0, (IsCreditNote(s) ? "AVOIR    : " : "COMMANDE : ") + order);
  s.con.Say(1, 20, TrimmedText(records::ClientArea(s), "CLINOM"));

  LineEditor editor(s, work, order);
  Settled settled;
  bool changed = false;
  for (;;) {
    editor.RunGrid();
    settled = editor.Settle();
    changed = vars.Changed.logical();
    if (changed && !editor.AskSave()) {
      vars.Changed = Value::Bool(false);
      changed = false;
    }
    // A save the fields cannot hold is refused before its first write, and
    // the order stays on screen to be made smaller or given up.
    if (!changed || editor.SaveFits(settled, in_balance)) break;
  }
  if (changed) editor.Save(settled, in_balance);
  work.Close();
  s.con.ClearTypeahead();
}

}  // namespace veldor::orders
