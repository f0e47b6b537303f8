// The last-visit panel of the customer card: the date of the last visit,
// the follow-up date as the card's last entry, and the comment written at
// the most recent visit or call.
//
// Visits and calls are events of EVENT whose BONREF begins with the code of
// the LITIGE record holding their comment; several LITIGE records may share
// a code (the counter wraps), so the customer's reference tells them apart.

#include <string>
#include <string_view>

#include "customers/customers.h"
#include "disputes/disputes.h"
#include "events/events.h"
#include "platform/common/blanks.h"
#include "platform/console/memoedit.h"
#include "session/guards.h"
#include "toolkit/tables.h"
#include "toolkit/toolkit.h"

namespace veldor::customers {
namespace {

// The comment area's bottom-right corner on the card.
constexpr int kCommentBottom = 22, kCommentRight = 74;
// Event types that are visits or calls are the words of this text, so
// "TEL" counts as well as "TELEPHONE".
constexpr std::string_view kVisitTypes = "VISITETELEPHONE";
constexpr std::string_view kMissingComment = "ERREUR SYSTEME 01 ";

// Text equality of two fields, trailing blanks ignored.
bool SameText(std::string_view a, std::string_view b) { return TrimRight(a) == TrimRight(b); }

bool IsVisitOrCall(std::string_view type) { return kVisitTypes.find(Trim(type)) != std::string_view::npos; }

// Draws the date line and adds the follow-up date entry to the card's form.
void DrawDates(Session& s, int ro) {
  store::WorkArea& client = records::ClientArea(s);
  s.con.Say(ro, 1, "DERNIERE VISITE : ");
  s.con.Say(s.con.Row(), s.con.Col(), client.FieldGet("DERNVISIT").date().Dmy());
  s.con.Say(s.con.Row(), s.con.Col() + 3, "ACTION AVANT LE : ");
  const int client_area = client.number();
  s.GetList.Add(
      s.con.Row(), s.con.Col(), [&s, client_area] { return s.ws.Area(client_area)->FieldGet("RELANCE"); },
      [&s, client_area](const Value& v) { s.ws.Area(client_area)->FieldPut("RELANCE", v); });
}

// The record number of the customer's most recent visit or call in EVENT
// (ordered newest first within each customer), 0 when there is none.
int64_t LatestVisit(store::WorkArea& event, std::string_view ref) {
  if (!event.Seek(Value::Str(std::string(ref)))) return 0;
  for (; !event.Eof() && SameText(event.FieldGet("REFCLI").str(), ref); event.Skip())
    if (IsVisitOrCall(event.FieldGet("TYPE").str())) return event.RecNo();
  return 0;
}

}  // namespace

std::string LAST_VISIT(Session& s, int ro, int co, bool print) {
  const AreaGuard home(s);
  if (!print) DrawDates(s, ro);
  const std::string ref = records::ClientArea(s).FieldGet("CLIREF").str();

  std::string result;
  const toolkit::TableGuard event_open(s, toolkit::Table::kEvent);
  store::WorkArea& event = event_open.area();
  if (const int64_t visit = LatestVisit(event, ref); visit != 0) {
    event.Goto(visit);
    const std::string refcli = event.FieldGet("REFCLI").str();
    const std::string bonref = event.FieldGet("BONREF").str();
    const disputes::RecordTables tables(s);
    store::WorkArea& litige = s.ws.Current();
    const size_t code_len = size_t(litige.Fields()[size_t(litige.FieldPos("CODE"))].len);
    const std::string code = bonref.substr(0, std::min(code_len, bonref.size()));
    bool located = false;
    if (litige.Seek(Value::Str(code))) {
      for (; !litige.Eof() && SameText(litige.FieldGet("CODE").str(), code); litige.Skip()) {
        if (SameText(litige.FieldGet("CLIENT").str(), refcli)) {
          located = true;
          break;
        }
      }
    }
    if (print) {
      if (located) result = litige.FieldGet("COMMENTAIR").str();
    } else if (!located) {
      toolkit::ALARM(s, std::string(kMissingComment) + litige.FieldGet("CLIENT").str() + " " + refcli);
    } else {
      console::MemoDraw(s.con, litige.FieldGet("COMMENTAIR").str(), ro + 1, co, kCommentBottom, kCommentRight);
    }
  }
  return result;
}

}  // namespace veldor::customers
