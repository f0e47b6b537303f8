// The record form of a contact or dispute: its screen, its entry, and what
// a change of its dates moves on the customer and the record's event.

#include <optional>
#include <string>

#include "disputes/disputes.h"
#include "disputes/layout.h"
#include "platform/common/blanks.h"
#include "platform/console/keys.h"
#include "platform/console/memoedit.h"
#include "platform/console/picture.h"
#include "records/records.h"
#include "session/guards.h"
#include "toolkit/tables.h"
#include "toolkit/toolkit.h"

namespace veldor::disputes {
namespace {

constexpr int kDateRow = 2, kWrittenCol = 12, kFollowUpCol = 58;
constexpr int kInvoiceRow = 8, kInvoiceCol = 11, kAmountCol = 31;
constexpr int kCommentRow = 11;
constexpr int kCommentTop = 13, kCommentLeft = 1, kCommentBottom = 21, kCommentRight = 78;
constexpr int kCommentLine = 74;
// How far the dates of a record may be moved from today.
constexpr int kWrittenDaysBack = 300, kFollowUpDaysAhead = 500;
constexpr int kHelpRow = 23, kHelpCol = 31;
constexpr std::string_view kHelpText = "   F1 pour Aide   ";
constexpr std::string_view kCreationTitle = "CREATION ";

Date DateOf(store::WorkArea& t, std::string_view field) { return t.FieldGet(field).date(); }

bool SameText(std::string_view a, std::string_view b) { return TrimRight(a) == TrimRight(b); }

// The number of the order of `area` keyed on `key`, 0 when none is.
int OrderOn(const store::WorkArea& area, std::string_view key) {
  for (int n = 1; n <= area.OrderCount(); ++n)
    if (SameText(Trim(area.IndexKey(n)), key)) return n;
  return 0;
}

}  // namespace

CustomerDates DatesAfter(const CustomerDates& customer, const RecordDates& record) {
  CustomerDates after = customer;
  const bool late = record.written < customer.last_visit;
  const bool earlier = !record.follow_up.empty() && record.follow_up < customer.follow_up;
  if (late) {
    if (earlier) after.follow_up = record.follow_up;
    return after;
  }
  if (!record.follow_up_before) return {record.written, record.follow_up};
  if (record.written > customer.last_visit) after.last_visit = record.written;
  if (earlier)
    after.follow_up = record.follow_up;
  else if (record.follow_up.empty() && customer.follow_up == *record.follow_up_before)
    after.follow_up = Date();
  return after;
}

void MoveCustomerDates(Session& s, store::WorkArea& litige, std::optional<Date> follow_up_before) {
  store::WorkArea& client = records::ClientArea(s);
  const CustomerDates before{DateOf(client, "DERNVISIT"), DateOf(client, "RELANCE")};
  const CustomerDates after = DatesAfter(before, {DateOf(litige, "D_ECR"), DateOf(litige, "A_DATE"), follow_up_before});
  if (after.last_visit == before.last_visit && after.follow_up == before.follow_up) return;
  client.FieldPut("DERNVISIT", Value::Dat(after.last_visit));
  client.FieldPut("RELANCE", Value::Dat(after.follow_up));
  records::MarkChangedForHeadOffice(client);
}

namespace {

// Writes the record again into its event: the EVENT record of the same
// customer whose BONREF is the record's code (once the counter has wrapped
// another customer's older record may share the code), found through the
// index on BONREF, or by reading the table when none is open. EVENT keeps
// its order and position.
void RefillEvent(Session& s, store::WorkArea& litige) {
  store::WorkArea& event = toolkit::OpenArea(s, toolkit::Table::kEvent);
  const int order = event.IndexOrd();
  const int64_t at = event.RecNo();
  const ScopeExit back([&event, order, at] {
    event.SetOrder(order);
    event.Goto(at);
  });
  const int by_code = OrderOn(event, "BONREF");
  const std::string code(TrimRight(litige.FieldGet("CODE").str()));
  const std::string client = litige.FieldGet("CLIENT").str();
  event.SetOrder(by_code);
  if (by_code != 0)
    event.Seek(Value::Str(code));
  else
    event.GoTop();
  for (; !event.Eof(); event.Skip()) {
    const std::string bonref = event.FieldGet("BONREF").str();
    if (SameText(bonref, code) && SameText(event.FieldGet("REFCLI").str(), client)) {
      s.ws.Select(event.number());
      const toolkit::RecordLock lock(s);
      records::STORE_EVENT(s);
      return;
    }
    if (by_code != 0 && bonref.compare(0, code.size(), code) != 0) return;
  }
}

// Whether a date the user typed into a field stays: unchanged, or within
// [first, last].
bool DateAllowed(Date typed, Date before, Date first, Date last) {
  return typed == before || (typed >= first && typed <= last);
}

// The comment as the form shows it before it is edited.
void DrawComment(Session& s, store::WorkArea& litige) {
  s.con.Box(kCommentRow + 1, 1, kCommentRow + 1, 10, console::Console::kSingle);
  console::MemoDraw(s.con, litige.FieldGet("COMMENTAIR").str(), kCommentTop, kCommentLeft, kCommentBottom,
                    kCommentRight, {.edit = false, .line_length = kCommentLine});
}

// An input field on a field of the current LITIGE record.
console::Get& Entry(Session& s, store::WorkArea& litige, int row, int col, std::string field,
                    std::string_view picture = {}) {
  return s.GetList.Add(
      row, col, [&litige, field] { return litige.FieldGet(field); },
      [&litige, field](const Value& v) { litige.FieldPut(field, v); }, picture);
}

}  // namespace

std::string AmountPicture(const store::WorkArea& litige) {
  const int pos = litige.FieldPos("MONTANT");
  if (pos < 0) return {};
  const store::FieldDef& f = litige.Fields()[size_t(pos)];
  return console::NumberMask(f.len, f.dec);
}

std::vector<RecordCell> RecordCells(Session& s, store::WorkArea& litige) {
  std::vector<RecordCell> cells;
  auto add = [&cells](int row, int col, Value value, bool highlighted = false, std::string picture = {}) {
    cells.push_back({row, col, std::move(value), std::move(picture), highlighted});
  };
  auto label = [](std::string_view text) { return Value::Str(std::string(text)); };
  auto field = [&litige](std::string_view name) { return litige.FieldGet(name); };
  add(kDateRow, 2, label("DATE   : "), true);
  add(kDateRow, kWrittenCol, field("D_ECR"), true);
  add(kDateRow, 40, label("ACTION AVANT LE :"), true);
  add(kDateRow, kFollowUpCol, field("A_DATE"));
  add(4, 2, label("CLIENT :"));
  add(4, 11, field("CLIENT"));
  if (!Trim(field("CLIENT").str()).empty()) {
    store::WorkArea& client = records::ClientArea(s);
    add(4, 23, Value::Str(client.FieldGet("CLIABV").str() + " " + client.FieldGet("CLINOM").str()));
  }
  add(6, 2, label("VRP    :"));
  add(6, 11, field("REGION"));
  add(6, 17, label("CODE :"));
  add(6, 24, field("CODE"));
  add(6, 32, label("TYPE :"));
  add(6, 39, field("TYPE"));
  if (IsDispute(field("TYPE").str())) {
    add(kInvoiceRow, 2, label("FACTURE:"));
    add(kInvoiceRow, kInvoiceCol, field("FACTURE"));
    add(kInvoiceRow, 22, label("MONTANT:"));
    add(kInvoiceRow, kAmountCol, field("MONTANT"), false, AmountPicture(litige));
  }
  add(kCommentRow, 1, label("COMMENTAIRE :"));
  return cells;
}

void LECRAN(Session& s) {
  store::WorkArea& litige = LitigeArea(s);
  const console::ColorGuard colour(s.con);
  const std::string standard = s.con.Color();
  for (const RecordCell& c : RecordCells(s, litige)) {
    s.con.SetColor(standard);
    if (c.highlighted) toolkit::HLON(s);
    s.con.Say(c.row, c.col, console::Transform(c.value, c.picture));
  }
}

void LITFMT(Session& s, RecordForm control) {
  const AreaGuard area(s);
  const console::ColorGuard colour(s.con);
  store::WorkArea& litige = LitigeArea(s);
  s.ws.Select(litige.number());
  if (control == RecordForm::kDisplay) {
    // Only drawn, so no lock: another station opening this customer's card
    // or recording a contact meanwhile never waits on this one.
    LECRAN(s);
    DrawComment(s, litige);
    return;
  }
  const toolkit::RecordLock lock(s);

  std::optional<console::Screen::Saved> under;
  const ScopeExit close_window([&s, &under] {
    if (under) toolkit::WOUT(s, 0, 0, 23, 79, *under);
  });
  if (control == RecordForm::kCreate) {
    under.emplace();
    const std::string type(Trim(litige.FieldGet("TYPE").str()));
    toolkit::WIN(s, 0, 0, 23, 79, *under, std::string(kCreationTitle) + type);
  }
  LECRAN(s);
  DrawComment(s, litige);

  const Date today = s.Today();
  const Date written = DateOf(litige, "D_ECR"), follow_up = DateOf(litige, "A_DATE");
  Entry(s, litige, kDateRow, kWrittenCol, "D_ECR").Valid([&] {
    return DateAllowed(DateOf(litige, "D_ECR"), written, today - kWrittenDaysBack, today);
  });
  Entry(s, litige, kDateRow, kFollowUpCol, "A_DATE").Valid([&] {
    return DateAllowed(DateOf(litige, "A_DATE"), follow_up, today, today + kFollowUpDaysAhead);
  });
  if (IsDispute(litige.FieldGet("TYPE").str())) {
    Entry(s, litige, kInvoiceRow, kInvoiceCol, "FACTURE");
    Entry(s, litige, kInvoiceRow, kAmountCol, "MONTANT", AmountPicture(litige));
  }
  const bool changed = s.GetList.Read();
  // Whatever key ended the form, a field it stored moves the customer's
  // dates and the event with it: the history and the record never disagree.
  // A new record gets its event and moves the customer's dates from its
  // creation once the form is done (a backdated one moves neither).
  const auto follow = [&] {
    if (control != RecordForm::kChange) return;
    records::ChangeCustomer(
        s, [&s, &litige, follow_up](records::CustomerChange&) { MoveCustomerDates(s, litige, follow_up); });
    RefillEvent(s, litige);
  };
  if (s.con.LastKey() == console::key::kEsc) {
    if (changed) follow();
    return;
  }

  s.con.Clear(kCommentRow, 18, kCommentBottom, kCommentRight);
  {
    const console::ColorGuard bright(s.con);
    toolkit::HLON(s);
    s.con.Say(kHelpRow, kHelpCol, kHelpText);
  }
  records::ED_MEMO(s);
  // A comment alone moves neither the customer's dates nor the event.
  if (changed) follow();
}

}  // namespace veldor::disputes
