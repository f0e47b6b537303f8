// The menus of the two zooms as a representative reaches them on a demo data
// set: from the card, the customer menu, the list, Enter on a line, then F2
// in the zoom. The order menu changes a header and deletes an order under
// the month rule; the record menu changes, prints and deletes a contact;
// the history never leaves its customer after Ctrl-PgDn.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "orders/pricing.h"
#include "tests/scenarios/demo_book.h"
#include "tests/scenarios/fixture.h"
#include "tools/dataset/dataset.h"

namespace veldor::scenario {
namespace {

// The recording device as a patient typist: keys go only to waits without
// limit, so the pauses of pressed buttons, notices and lists eat none.
class PatientRecorder : public RecordingBackend {
 public:
  using RecordingBackend::RecordingBackend;
  int ReadKey(int timeout_ms) override { return timeout_ms < 0 ? RecordingBackend::ReadKey(timeout_ms) : 0; }
};

// A record of a table as the test reads it: its number, whether it is
// marked deleted, and its fields as text (dates as YYYYMMDD).
struct Row {
  int64_t recno = 0;
  bool deleted = false;
  std::map<std::string, std::string> f;
  const std::string& operator[](const std::string& name) const { return f.at(name); }
};

std::string AsText(const Value& v) {
  if (v.is_str()) return Trimmed(v.str());
  if (v.is_date()) return v.date().Dtos();
  if (v.is_num()) return std::to_string(v.num());
  if (v.is_bool()) return v.logical() ? "T" : "F";
  return {};
}

// Every record of `table`, in record order, or in the order of `index`.
std::vector<Row> ReadTable(const fs::path& data, const std::string& table, const std::string& index = {}) {
  store::Workspace ws;
  ws.set_deleted(false);
  ws.Use((data / (table + ".DBF")).string(), table, false);
  store::WorkArea& t = ws.Current();
  if (!index.empty()) t.SetIndex((data / (index + ".NTX")).string());
  std::vector<Row> out;
  for (t.GoTop(); !t.Eof(); t.Skip()) {
    Row r;
    r.recno = t.RecNo();
    r.deleted = t.Deleted();
    for (const store::FieldDef& d : t.Fields())
      if (d.type != 'M') r.f[d.name] = AsText(t.FieldGet(d.name));
    out.push_back(std::move(r));
  }
  return out;
}

class ZoomMenus : public testing::Test {
 protected:
  // Printouts go to the station's own folder.
  ZoomMenus() : home_(std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "") {
    setenv("XDG_DATA_HOME", dir_.local().c_str(), 1);
  }
  ~ZoomMenus() override {
    if (home_.empty())
      unsetenv("XDG_DATA_HOME");
    else
      setenv("XDG_DATA_HOME", home_.c_str(), 1);
  }

  void SetUp() override {
    dataset::DatasetOptions options;
    options.customers = 600;  // enough orders of every status and month
    dataset::BuildDataset(dir_.data().string(), options);
  }

  int Run(const std::string& script) {
    auto device =
        std::make_unique<PatientRecorder>(console::Keys(script), console::HeadlessBackend::Options{true, false});
    device_ = device.get();
    session_ = std::make_unique<Session>(std::move(device), Paths(dir_.data(), dir_.local()),
                                         [] { return dataset::DefaultReferenceDate(); });
    const int status = MAIN(*session_, {});
    // The device goes with the session, which must close its files before
    // the test reads them: what it showed is kept.
    frames_ = device_->frames();
    device_ = nullptr;
    session_.reset();
    return status;
  }

  // From the login to the card of `ref`, then F2 and the customer menu's
  // entry `entry` (1 = "RETOUR").
  static std::string ToMenuEntry(const std::string& ref, int entry) {
    return std::string(dataset::kDemoPassword) + "{Enter}{Enter}{Enter}" + ref + "{Enter}{Enter}{F2}" +
           (entry > 1 ? "{Down " + std::to_string(entry - 1) + "}" : "") + "{Enter}";
  }
  // From the customer menu back to the end of the program.
  static constexpr std::string_view kOut = "{Esc}{Esc}{Esc}O";

  std::vector<Row> Table(const std::string& table, const std::string& index = {}) {
    return ReadTable(dir_.data(), table, index);
  }
  std::set<std::string> LiveCustomers() {
    std::set<std::string> live;
    for (const StoredCustomer& c : ReadCustomers(dir_.data()))
      if (c.live) live.insert(c.ref);
    return live;
  }

  // The live orders of `ref` in the list's order (COMCL: by customer, then
  // record number).
  std::vector<Row> OrdersOf(const std::string& ref) {
    std::vector<Row> out;
    for (const Row& r : Table("COM"))
      if (!r.deleted && r["REFCLI"] == ref) out.push_back(r);
    return out;
  }
  // The events of `ref` in the history's order: newest first.
  std::vector<Row> EventsOf(const std::string& ref) {
    std::vector<Row> out;
    for (const Row& r : Table("EVENT", "EVENT"))
      if (!r.deleted && r["REFCLI"] == ref) out.push_back(r);
    return out;
  }

  bool Showed(std::string_view text) const { return RecordingBackend::ShowedIn(frames_, text); }

  // The configuration date (whose month alone the deletion compares).
  void SetDateMax(Date d) {
    store::Workspace ws;
    ws.Use((dir_.data() / "ATTACH.DBF").string(), "ATTACH", true);
    ws.Current().Goto(1);
    ws.Current().FieldPut("DATE_MAX", Value::Dat(d));
  }

  StationDir dir_;
  std::string home_;
  std::unique_ptr<Session> session_;
  PatientRecorder* device_ = nullptr;    // while a run's session lives
  std::vector<console::Screen> frames_;  // what the last run showed
};

// An order of a live customer meeting `want`: the customer, the order and
// its place in the customer's list (0 = first).
struct OrderPick {
  std::string ref;
  Row order;
  int place = -1;
};

TEST_F(ZoomMenus, TheOrderMenuDeletesAnOrderFromItsZoomUnderTheMonthRule) {
  const std::set<std::string> live = LiveCustomers();
  // One deletable order; the configuration date a year on, in its month
  // (its lines go) or in the next month (its lines stay, REPORT 99): the
  // years are not compared.
  for (const bool same_month : {true, false}) {
    SCOPED_TRACE(same_month ? "same month" : "another month");
    SetUp();
    OrderPick pick;
    for (const std::string& ref : live) {
      const std::vector<Row> orders = OrdersOf(ref);
      for (size_t i = 0; i < orders.size() && pick.place < 0; ++i)
        if (orders[i]["C_STATUS"] == "09") pick = {ref, orders[i], int(i)};
      if (pick.place >= 0) break;
    }
    ASSERT_GE(pick.place, 0) << "the data set has such an order among " << Table("COM").size() << " headers of "
                             << live.size() << " customers";
    const Date ordered = Date::FromDtos(pick.order["D_COMM"]);
    const int month = same_month ? ordered.month() : ordered.month() % 12 + 1;
    SetDateMax(Date::FromYmd(ordered.year() + 2, month, 1));
    const std::string number = pick.order["COMMANDE"];

    // "Commandes en cours" is the fifth entry; the zoom, F2, "Supprimer",
    // "OUI"; the two Esc pushed by the menu close the zoom and the list.
    const std::string script = ToMenuEntry(pick.ref, 5) +
                               (pick.place > 0 ? "{Down " + std::to_string(pick.place) + "}" : "") +
                               "{Enter}{F2}{Down 3}{Enter}O" + std::string(kOut);
    ASSERT_EQ(Run(script), 0);
    EXPECT_TRUE(Showed("Supprimer")) << "F2 in the zoom opened the order menu";
    EXPECT_TRUE(Showed("CONFIRMATION SUPPRESSION COMMANDE ?"));

    int lines = 0;
    for (const Row& h : Table("COM"))
      if (h["COMMANDE"] == number) {
        EXPECT_TRUE(h.deleted) << number;
      }
    for (const Row& l : Table("FACTA")) {
      if (l["FACTURE"] != number) continue;
      ++lines;
      EXPECT_EQ(l.deleted, same_month) << l["LIGNE"];
      if (l["ARTICLE"] != "+") {
        EXPECT_EQ(std::atof(l["REPORT"].c_str()), 99) << l["LIGNE"];
      }
    }
    EXPECT_GT(lines, 0);
  }
}

TEST_F(ZoomMenus, TheOrderMenuChangesTheHeaderFromItsZoom) {
  OrderPick pick;
  for (const std::string& ref : LiveCustomers()) {
    const std::vector<Row> orders = OrdersOf(ref);
    for (size_t i = 0; i < orders.size() && pick.place < 0; ++i)
      if (orders[i]["C_STATUS"] == "00") pick = {ref, orders[i], int(i)};
    if (pick.place >= 0) break;
  }
  ASSERT_GE(pick.place, 0) << "the data set has an order not yet sent";
  const std::string number = pick.order["COMMANDE"];
  // "Modifier En-tête": the customer's own reference typed into the first
  // field of the form, the form ended with PgDn; back in the menu, Esc.
  const std::string script = ToMenuEntry(pick.ref, 5) +
                             (pick.place > 0 ? "{Down " + std::to_string(pick.place) + "}" : "") +
                             "{Enter}{F2}{Down}{Enter}REF-ZOOM{Enter}{PgDn}{Esc}{Esc}{Esc}" + std::string(kOut);
  ASSERT_EQ(Run(script), 0);
  EXPECT_TRUE(Showed("Modifier En-t\x88te"));
  for (const Row& h : Table("COM"))
    if (h["COMMANDE"] == number) {
      EXPECT_EQ(h["CLI_COMM"], "REF-ZOOM");
    }
}

// A live customer's contact (a LITIGE record) and its place in the history.
struct ContactPick {
  std::string ref, code;
  int place = -1;
};

ContactPick FindContact(const std::set<std::string>& live,
                        const std::function<std::vector<Row>(const std::string&)>& events) {
  for (const std::string& ref : live) {
    const std::vector<Row> mine = events(ref);
    for (size_t i = 0; i < mine.size(); ++i) {
      const std::string& bonref = mine[i]["BONREF"];
      if (bonref.size() == 6 && bonref.starts_with("95") && mine[i]["TYPE"] != "IMPAYEE" && mine[i]["TYPE"] != "LITIGE")
        return {ref, bonref, int(i)};
    }
  }
  return {};
}

TEST_F(ZoomMenus, TheRecordMenuChangesPrintsAndDeletesAContactFromItsZoom) {
  const ContactPick pick = FindContact(LiveCustomers(), [this](const std::string& r) { return EventsOf(r); });
  ASSERT_GE(pick.place, 0) << "the data set has a contact";
  const std::string to_zoom =
      ToMenuEntry(pick.ref, 7) + (pick.place > 0 ? "{Down " + std::to_string(pick.place) + "}" : "") + "{Enter}";
  const Date today = dataset::DefaultReferenceDate();
  const std::string dmy = today.Dtos().substr(6, 2) + today.Dtos().substr(4, 2) + today.Dtos().substr(2, 2);

  // "Modifier": the writing date becomes today, then Esc on the follow-up
  // date; the zoom shows the record again (a blank stuffed), Esc, Esc.
  ASSERT_EQ(Run(to_zoom + "{F2}{Down}{Enter}" + dmy + "{Enter}{Esc}{Esc}{Esc}" + std::string(kOut)), 0);
  EXPECT_TRUE(Showed("Imprimer"));
  for (const Row& l : Table("LITIGE"))
    if (l["CODE"] == pick.code) {
      EXPECT_EQ(l["D_ECR"], today.Dtos());
    }
  for (const Row& e : Table("EVENT"))
    if (e["BONREF"] == pick.code) {
      EXPECT_EQ(e["D_CRE"], today.Dtos()) << "the event follows its record";
    }
  for (const Row& c : Table("CLIENT"))
    if (c["CLIREF"] == pick.ref) {
      EXPECT_EQ(c["DERNVISIT"], today.Dtos()) << "the last visit moves";
    }

  // "Imprimer": the printer choice, PDF, the notice; a file in the print folder.
  const ContactPick again = FindContact({pick.ref}, [this](const std::string& r) { return EventsOf(r); });
  ASSERT_GE(again.place, 0);
  const std::string to_zoom_again =
      ToMenuEntry(again.ref, 7) + (again.place > 0 ? "{Down " + std::to_string(again.place) + "}" : "") + "{Enter}";
  ASSERT_EQ(Run(to_zoom_again + "{F2}{Down 2}{Enter}{Enter} {Esc}{Esc}" + std::string(kOut)), 0);
  const fs::path folder = dir_.local() / "veldor" / "print";
  ASSERT_TRUE(fs::exists(folder));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

  // "Supprimer" (the list wraps from RETOUR to it), "OUI": the record and
  // its event go, the zoom closes by itself.
  ASSERT_EQ(Run(to_zoom_again + "{F2}{Up}{Enter}O{Esc}" + std::string(kOut)), 0);
  for (const Row& l : Table("LITIGE"))
    if (l["CODE"] == again.code && l["CLIENT"] == again.ref) {
      EXPECT_TRUE(l.deleted);
    }
  for (const Row& e : Table("EVENT"))
    if (e["BONREF"] == again.code && e["REFCLI"] == again.ref) {
      EXPECT_TRUE(e.deleted);
    }
}

// Two customers whose references differ only in their last character, one
// code apart, both with events: on the descending history index the one
// code higher stands just before the other.
TEST_F(ZoomMenus, TheHistoryAfterCtrlPgDnShowsOnlyItsCustomer) {
  const std::set<std::string> live = LiveCustomers();
  std::string ref;
  std::set<std::string> with_events;
  for (const Row& e : Table("EVENT"))
    if (!e.deleted) with_events.insert(e["REFCLI"]);
  for (const std::string& r : live) {
    std::string next = r;
    next.back() = char(next.back() + 1);
    if (with_events.count(r) && with_events.count(next)) {
      ref = r;
      break;
    }
  }
  ASSERT_FALSE(ref.empty()) << "the data set has two such customers";
  std::set<std::string> mine, others;
  for (const Row& e : Table("EVENT")) (e["REFCLI"] == ref ? mine : others).insert(e["BONREF"]);
  for (const std::string& b : mine) others.erase(b);

  ASSERT_EQ(Run(ToMenuEntry(ref, 7) + "{CtrlPgDn}{PgDn}{Down}{CtrlPgUp}{Up}{CtrlPgDn}{Esc}" + std::string(kOut)), 0);
  int lists = 0;
  for (const console::Screen& frame : frames_) {
    bool list = false;
    for (int row = 0; row < console::Screen::kRows; ++row)
      list = list || frame.RowText(row).find("F9 - ZOOM") != std::string::npos;
    if (!list) continue;
    ++lists;
    for (int row = 9; row <= 22; ++row) {
      const std::string text = frame.RowText(row);
      for (size_t at = 0; at < text.size();) {
        const size_t start = text.find_first_not_of(" \xB3\xBA", at);
        if (start == std::string::npos) break;
        const size_t end = std::min(text.find_first_of(" \xB3\xBA", start), text.size());
        const std::string token = text.substr(start, end - start);
        EXPECT_FALSE(others.count(token)) << "another customer's event " << token << ":\n" << text;
        at = end;
      }
    }
  }
  EXPECT_GT(lists, 0);
}

// ---- a representative's work kept

std::string Ddmmyy(Date d) { return d.Dtos().substr(6, 2) + d.Dtos().substr(4, 2) + d.Dtos().substr(2, 2); }

// Changes in `table` every record `which` picks, as head office's tools would.
void Update(const fs::path& data, const std::string& table, const std::function<bool(store::WorkArea&)>& which,
            const std::function<void(store::WorkArea&)>& change) {
  store::Workspace ws;
  ws.set_deleted(false);
  ws.Use((data / (table + ".DBF")).string(), table, true);
  store::WorkArea& t = ws.Current();
  for (int64_t r = 1; r <= t.LastRec(); ++r) {
    t.Goto(r);
    if (which(t)) change(t);
  }
  ws.CloseAll();
}

// The order's live lines as "LIGNE|ARTICLE|QUANTITE", in record order.
std::vector<std::string> LinesOf(const std::vector<Row>& facta, const std::string& number) {
  std::vector<std::string> out;
  for (const Row& l : facta)
    if (!l.deleted && l["FACTURE"] == number)
      out.push_back(l.f.at("LIGNE") + "|" + l["ARTICLE"] + "|" + std::to_string(std::atoi(l["QUANTITE"].c_str())));
  return out;
}

// An order not yet sent, with at least two article lines and its "+" line,
// numbered " 1" up: head office deletes its line " 1" (a gap in the
// numbers). An article added from "Lignes" gets a number above the
// highest; a change of its quantity afterwards goes to its own record and
// leaves every other line as it was.
TEST_F(ZoomMenus, ALineAddedToAnOrderWithAGapInItsNumbersHasANumberOfItsOwn) {
  OrderPick pick;
  std::vector<Row> facta = Table("FACTA");
  for (const std::string& ref : LiveCustomers()) {
    const std::vector<Row> orders = OrdersOf(ref);
    for (size_t i = 0; i < orders.size() && pick.place < 0; ++i) {
      if (orders[i]["C_STATUS"] != "00") continue;
      const std::vector<std::string> lines = LinesOf(facta, orders[i]["COMMANDE"]);
      int articles = 0;
      bool first = false, plus = false;
      for (const std::string& l : lines) {
        articles += l.substr(0, 2) != "99";
        first = first || l.starts_with(" 1|");
        plus = plus || l.starts_with("99|+|");
      }
      if (articles >= 2 && first && plus) pick = {ref, orders[i], int(i)};
    }
    if (pick.place >= 0) break;
  }
  ASSERT_GE(pick.place, 0) << "the data set has such an order";
  const std::string number = pick.order["COMMANDE"];
  Update(
      dir_.data(), "FACTA",
      [&](store::WorkArea& t) {
        return Trimmed(t.FieldGet("FACTURE").str()) == number && t.FieldGet("LIGNE").str() == " 1";
      },
      [](store::WorkArea& t) { t.Delete(); });
  const std::vector<std::string> before = LinesOf(Table("FACTA"), number);
  int highest = 0;
  for (const std::string& l : before)
    if (!l.starts_with("99|")) highest = std::max(highest, std::atoi(l.c_str()));
  const int stored = int(before.size());  // the "+" line last in the grid
  char next[16];
  std::snprintf(next, sizeof next, "%2d|", highest + 1);

  const std::string to_lines = ToMenuEntry(pick.ref, 5) +
                               (pick.place > 0 ? "{Down " + std::to_string(pick.place) + "}" : "") +
                               "{Enter}{F2}{Down 2}{Enter}";
  // The first article of the list, once, on the "+" line; the amount as
  // proposed, the save, the form as it stands; back out.
  // An exceptional discount is told first; the amount stays the order's, a
  // rounding put right is told after the save (an Esc the form ignores
  // otherwise).
  const std::string told = std::atof(pick.order["REM_SUP"].c_str()) > 0 ? "{Esc}" : "";
  const std::string settle = "{Esc}" + told + "O{Enter}{Esc}{PgDn}{Esc}{Esc}{Esc}" + std::string(kOut);
  ASSERT_EQ(Run(to_lines + "{Down " + std::to_string(stored - 1) + "}{Enter}{F5}{Enter}{Enter}{Enter}1{Enter}{Enter}" +
                "{Enter}{Enter}" + settle),
            0);
  std::vector<std::string> after = LinesOf(Table("FACTA"), number);
  ASSERT_EQ(after.size(), before.size() + 1);
  std::set<std::string> numbers;
  for (const std::string& l : after)
    EXPECT_TRUE(numbers.insert(l.substr(0, l.find('|') + 1)).second) << "two lines " << l;
  EXPECT_TRUE(numbers.count(next)) << "the added line is numbered " << next;
  std::string added;
  for (const std::string& l : after)
    if (l.starts_with(next)) added = l;

  // Its quantity made 3, in its cell: the row after the stored lines.
  ASSERT_EQ(Run(to_lines + "{Down " + std::to_string(stored - 1) + "}{Right 2}{Enter}{CtrlY}3{Enter}" + settle), 0);
  const std::vector<std::string> changed = LinesOf(Table("FACTA"), number);
  for (const std::string& l : before) EXPECT_NE(std::find(changed.begin(), changed.end(), l), changed.end()) << l;
  const std::string three = added.substr(0, added.rfind('|')) + "|3";
  EXPECT_NE(std::find(changed.begin(), changed.end(), three), changed.end()) << three;
  EXPECT_EQ(changed.size(), after.size());
}

// "Modifier En-tête" with "DATE COMM." emptied: the date is refused at its
// field, which is left once a date is typed again.
TEST_F(ZoomMenus, AnEmptyOrderDateIsRefusedAtItsField) {
  OrderPick pick;
  for (const std::string& ref : LiveCustomers()) {
    const std::vector<Row> orders = OrdersOf(ref);
    for (size_t i = 0; i < orders.size() && pick.place < 0; ++i)
      if (orders[i]["C_STATUS"] == "00") pick = {ref, orders[i], int(i)};
    if (pick.place >= 0) break;
  }
  ASSERT_GE(pick.place, 0);
  const std::string number = pick.order["COMMANDE"];
  const Date ordered = Date::FromDtos(pick.order["D_COMM"]);
  const std::string script = ToMenuEntry(pick.ref, 5) +
                             (pick.place > 0 ? "{Down " + std::to_string(pick.place) + "}" : "") +
                             "{Enter}{F2}{Down}{Enter}{Enter}{CtrlY}{Enter}{Esc}" + Ddmmyy(ordered) +
                             "{PgDn}{Esc}{Esc}{Esc}" + std::string(kOut);
  ASSERT_EQ(Run(script), 0);
  EXPECT_TRUE(Showed("DATE OBLIGATOIRE"));
  for (const Row& h : Table("COM"))
    if (h["COMMANDE"] == number) {
      EXPECT_EQ(h["D_COMM"], ordered.Dtos());
    }
}

// A new order: line entry refuses a negative quantity by its name; figures
// typed on the "+" line's cells are not taken, so the order's amount is
// that of its one article.
TEST_F(ZoomMenus, TheNewOrdersPlusLineTakesNoFiguresAndANegativeQuantityIsNamed) {
  const std::string ref = OrderingCustomer(dir_.data());
  ASSERT_FALSE(ref.empty());
  std::map<std::string, orders::Decimal> prices;
  for (const Row& a : Table("STOCK"))
    prices[a.f.at("STCOMMREF")] = orders::Decimal::FromStored(std::atof(a["STPRIXV"].c_str()), 2);
  const orders::Decimal amount = (prices.begin()->second * orders::Decimal::Scaled(1206, 3)).Round(2);
  const std::string shown = amount.Format(12, 2);
  const std::string script =
      ToMenuEntry(ref, 6) + "99992{Enter}{Enter}{Enter}" +  // "  -  Saisie", number, settings
      "{Enter}{F5}{Enter}{Enter}{Enter}-1{Enter}{Esc}{CtrlY}1{Enter}{Enter}{Enter}{Enter}" +  // first article, -1 then 1
      "{Down}{Right 2}{Enter}5{Enter}{Right}{Enter}100{Enter}" +                              // the "+" line's cells
      "{Esc}O{Enter}" + "{Enter 11}" + shown.substr(shown.find_first_not_of(' ')) + "{Enter}3{Enter}" +
      Ddmmyy(dataset::DefaultReferenceDate() + 30) + "{PgDn}" + std::string(kOut);
  ASSERT_EQ(Run(script), 0);
  EXPECT_TRUE(Showed("QUANTITE NEGATIVE INTERDITE"));
  int headers = 0;
  for (const Row& h : Table("COM"))
    if (h["COMMANDE"] == "C99992" && !h.deleted) {
      ++headers;
      EXPECT_EQ(orders::Decimal::FromStored(std::atof(h["MONTANT"].c_str()), 2), amount);
    }
  EXPECT_EQ(headers, 1);
  const std::vector<std::string> lines = LinesOf(Table("FACTA"), "C99992");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "99|+|0");
  EXPECT_EQ(lines[1].substr(0, 3), " 1|");
}

// A balance the customer's field can no longer hold: the order's save is
// refused before its first write, the lines stay on screen, and the order
// given up there leaves the program running and the balance as it was.
TEST_F(ZoomMenus, ABalanceTooLargeForItsFieldRefusesTheSaveAndKeepsTheOrder) {
  const std::string ref = OrderingCustomer(dir_.data());
  ASSERT_FALSE(ref.empty());
  double most = 0;
  Update(
      dir_.data(), "CLIENT", [&](store::WorkArea& t) { return Trimmed(t.FieldGet("CLIREF").str()) == ref; },
      [&](store::WorkArea& t) {
        const store::FieldDef& f = t.Fields()[size_t(t.FieldPos("CLISOLDE"))];
        most = std::pow(10.0, f.len - f.dec - (f.dec > 0 ? 1 : 0)) - 1;
        t.FieldPut("CLISOLDE", Value::Num(most, f.dec));
      });
  const std::string script = ToMenuEntry(ref, 6) + "99991{Enter}{Enter}{Enter}" +
                             "{Enter}{F5}{Enter}{Enter}{Enter}1{Enter}{Enter}{Enter}{Enter}" +  // one article
                             "{Esc}O{Enter}{Esc}" +                                             // save: refused
                             "{Esc}O{Down}{Enter}" +  // the lines again: given up
                             "{PgDn}" + std::string(kOut);
  ASSERT_EQ(Run(script), 0);
  EXPECT_TRUE(Showed("SOLDE DU CLIENT TROP GRAND"));
  for (const Row& c : Table("CLIENT"))
    if (c["CLIREF"] == ref) {
      EXPECT_DOUBLE_EQ(std::atof(c["CLISOLDE"].c_str()), most);
    }
  EXPECT_TRUE(LinesOf(Table("FACTA"), "C99991") == std::vector<std::string>{"99|+|0"});
}

// A contact typed in late (dated before the last visit) whose follow-up
// date is earlier than the customer's: the follow-up date comes forward,
// the last visit stays.
TEST_F(ZoomMenus, AContactTypedInLateBringsTheFollowUpForward) {
  const std::string ref = OrderingCustomer(dir_.data());
  ASSERT_FALSE(ref.empty());
  const Date today = dataset::DefaultReferenceDate();
  Update(
      dir_.data(), "CLIENT", [&](store::WorkArea& t) { return Trimmed(t.FieldGet("CLIREF").str()) == ref; },
      [&](store::WorkArea& t) {
        t.FieldPut("DERNVISIT", Value::Dat(today - 10));
        t.FieldPut("RELANCE", Value::Dat(today + 100));
      });
  ASSERT_EQ(Run(ToMenuEntry(ref, 8) + "{Down}{Enter}" + Ddmmyy(today - 20) + "{Enter}" + Ddmmyy(today + 30) +
                "{Enter}Vu tard{CtrlW}{Esc}" + std::string(kOut)),
            0);
  for (const Row& c : Table("CLIENT"))
    if (c["CLIREF"] == ref) {
      EXPECT_EQ(c["RELANCE"], (today + 30).Dtos());
      EXPECT_EQ(c["DERNVISIT"], (today - 10).Dtos());
    }
}

// F1 in the zoom of an order and of a record asks help about the zoom.
TEST_F(ZoomMenus, HelpInAZoomIsAboutTheZoom) {
  OrderPick pick;
  for (const std::string& ref : LiveCustomers()) {
    const std::vector<Row> orders = OrdersOf(ref);
    if (!orders.empty()) {
      pick = {ref, orders[0], 0};
      break;
    }
  }
  ASSERT_GE(pick.place, 0);
  ASSERT_EQ(Run(ToMenuEntry(pick.ref, 5) + "{Enter}{F1}{Esc}{Esc}{Esc}{Esc}" + std::string(kOut)), 0);
  EXPECT_TRUE(Showed("ZCC          0"));
  EXPECT_FALSE(Showed("CLIENT          7"));
  const ContactPick contact = FindContact(LiveCustomers(), [this](const std::string& r) { return EventsOf(r); });
  ASSERT_GE(contact.place, 0);
  ASSERT_EQ(
      Run(ToMenuEntry(contact.ref, 7) + (contact.place > 0 ? "{Down " + std::to_string(contact.place) + "}" : "") +
          "{Enter}{F1}{Esc}{Esc}{Esc}{Esc}" + std::string(kOut)),
      0);
  EXPECT_TRUE(Showed("ZEV          0"));
}

// The invoice view's customer line stops at the window's right frame.
TEST_F(ZoomMenus, TheInvoiceViewKeepsItsRightFrame) {
  ContactPick pick;
  for (const std::string& ref : LiveCustomers()) {
    const std::vector<Row> mine = EventsOf(ref);
    for (size_t i = 0; i < mine.size() && pick.place < 0; ++i)
      if (mine[i]["TYPE"] == "FACTURE") pick = {ref, mine[i]["BONREF"], int(i)};
    if (pick.place >= 0) break;
  }
  ASSERT_GE(pick.place, 0) << "the data set has an invoice in a history";
  ASSERT_EQ(Run(ToMenuEntry(pick.ref, 7) + (pick.place > 0 ? "{Down " + std::to_string(pick.place) + "}" : "") +
                "{Enter}{Esc}{Esc}" + std::string(kOut)),
            0);
  int views = 0;
  for (const console::Screen& f : frames_) {
    if (f.RowText(6).find("CLIENT :") == std::string::npos || f.RowText(3).find("FACTURE") == std::string::npos)
      continue;
    ++views;
    EXPECT_EQ(f.Text(6, 79, 1), f.Text(7, 79, 1)) << f.RowText(6);
  }
  EXPECT_GT(views, 0);
}

}  // namespace
}  // namespace veldor::scenario
