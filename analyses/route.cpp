// The route preparation: the postal codes of a day of visits, every live
// customer and prospect of those codes gathered into "C:TEMPCLIN" in
// postal-code order, and the cards walked one by one.
//
// While the codes are typed, CLIENT's only order is the temporary unique
// index TEMP (one entry per postal code and town), which the postal-code
// list of F1 reads; TEMP is removed and the three customer orders given
// back however the typing ends. As in the main loop, a customer record is
// in clear only while its card is up, under this station's lock.

#include <algorithm>
#include <filesystem>
#include <cctype>
#include <string>
#include <vector>

#include "analyses/analyses.h"
#include "analyses/screen.h"
#include "customers/customers.h"
#include "platform/common/blanks.h"
#include "platform/common/cp850.h"
#include "platform/common/scope_exit.h"
#include "platform/console/keys.h"
#include "platform/store/dbf.h"
#include "protection/protection.h"
#include "records/records.h"
#include "session/guards.h"
#include "toolkit/catalogue.h"
#include "toolkit/toolkit.h"

namespace veldor::analyses {
namespace {

using namespace veldor::literals;
namespace key = console::key;

// The station's own drive, like the list: two stations preparing routes at
// once each have theirs, and a killed run leaves it where nobody else looks.
constexpr std::string_view kTempIndex = "C:TEMP";
constexpr std::string_view kTempKey = "CLICP+SUBSTR(CLIVILLE,1,5)";
constexpr std::string_view kListFile = toolkit::kSelectionListFile;
constexpr std::string_view kListKey = "CLIENT->CLICP";
constexpr int kListArea = 99;
constexpr int kSpeedoRow = 8;
constexpr char kCodeEnd = ';';

constexpr int kSortRow = 5, kSortCol = 5;
constexpr int kCodeRow = 5, kCodeCol = 5, kTourRow = 7, kTourCol = 5, kDoneRow = 8, kHintRow = 10;
constexpr std::string_view kCodePrompt = "Code Postale (Entrée pour finir la sélection) :"_cp850;
constexpr std::string_view kHint = "F1 pour choisir dans une liste";
constexpr std::string_view kDone = "Définition terminée ?"_cp850;
constexpr std::string_view kNoCustomer = "Pas de Client dans ce(s) CP(s)";
constexpr int kCardCursorRow = 22, kCardCursorCol = 10;
constexpr int kCodeLength = 5;

// Gives CLIENT its three orders back after the temporary index, which is
// removed: record order, first record.
void GiveBackOrders(Session& s, store::WorkArea& client, const std::filesystem::path& temp) {
  client.ClearIndexes();
  std::error_code ec;
  std::filesystem::remove(temp, ec);
  for (const toolkit::IndexDef& ix : toolkit::Def(toolkit::Table::kClient).indexes)
    client.SetIndex(s.paths.File(ix.tag, ".NTX").string());
  records::SetClientOrder(client, records::ClientOrder::kNatural);
  client.GoTop();
}

// The postal codes, typed or picked with F1, each followed by ";", until a
// blank code and "OUI" to the confirmation. CLIENT is on the temporary
// index, which the list of F1 reads.
std::string AskPostalCodes(Session& s) {
  customers::SelectionVars& vars = s.Vars<customers::SelectionVars>();
  // F1 lists the codes of the temporary index; a code chosen there ends the
  // read as if typed, Esc in the list goes back to the entry.
  const console::KeyGuard f1(s.con, key::kF1, [&s, &vars] {
    customers::BROWSE_CP(s, vars.MCP);
    if (!IsBlank(TextOf(vars.MCP))) s.GetList.Terminate();
  });
  s.con.Clear(kCodeRow, 0, console::Screen::kRows - 1, console::Screen::kCols - 1);
  std::string tour;
  for (;;) {
    vars.MCP = Value::Str(std::string(kCodeLength, ' '));
    s.con.Say(kCodeRow, kCodeCol, kCodePrompt);
    s.GetList.AddVar(kCodeRow, s.con.Col() + 1, vars.MCP, "99999");
    s.con.Say(kHintRow, kCodeCol, kHint);
    s.GetList.Read();
    const std::string code = TextOf(vars.MCP);
    if (IsBlank(code)) {
      if (toolkit::CONFIRM(s, kDoneRow, {}, "O", kDone)) return tour;
      continue;
    }
    tour += code;
    tour += kCodeEnd;
    s.con.Say(kTourRow, kTourCol, tour);
  }
}

// The card of the customer CLIENT stands on, locked and in clear while it
// is shown under the route's bar, until Esc; then whichever customer is
// shown by then (paging moves it) is scrambled and unlocked, also when a
// failure unwinds through the card.
void ShowCard(Session& s, const std::function<void()>& key_bar) {
  const records::ClearCustomer shown(s);  // waits with its notice while another station holds it
  customers::CLIENT(s, customers::CardMode::kDisplay);
  const console::CursorGuard hidden(s.con, false);
  const console::KeyGuard help(s.con, key::kF1, [&s] { s.Help("PREP_TOUR", 10, ""); });
  const ScopeExit released([&s] { toolkit::KEYSOFF(s); });
  s.con.SetPos(kCardCursorRow, kCardCursorCol);
  key_bar();
  while (s.con.WaitKey(0) != key::kEsc) {
  }
}

}  // namespace

int64_t CopyRoute(Session& s, std::string_view tour) {
  store::WorkArea& c = records::SelectClient(s);
  const int ref = c.FieldPos("CLIREF"), cp = c.FieldPos("CLICP");
  const size_t cp_width = size_t(c.Fields()[size_t(cp)].len);
  const int64_t total = c.LastRec();

  // The distinct codes in order, each as the field holds it; a code longer
  // than the field is nobody's.
  std::vector<std::string> codes;
  for (size_t at = 0; at < tour.size();) {
    size_t end = tour.find(kCodeEnd, at);
    if (end == std::string_view::npos) end = tour.size();
    std::string code(tour.substr(at, end - at));
    code.erase(code.find_last_not_of(' ') + 1);
    if (code.size() <= cp_width) codes.push_back(code + std::string(cp_width - code.size(), ' '));
    at = end + 1;
  }
  std::sort(codes.begin(), codes.end());
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());

  // Per code, (record, reference) of its customers in record order. The
  // live-customer filter and the deleted records are left out by the area
  // as set.
  std::vector<std::vector<std::pair<int64_t, std::string>>> listed(codes.size());
  const ScopeExit by_reference([&c] { records::SetClientOrder(c, records::ClientOrder::kReference); });
  ProgressMark progress(s, kSpeedoRow, total);
  std::string key = c.OrderCount() >= int(records::ClientOrder::kPostalCode)
                        ? c.IndexKey(int(records::ClientOrder::kPostalCode))
                        : std::string();
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char ch) { return char(std::toupper(ch)); });
  if (key == "CLICP" || key.starts_with("CLICP+")) {
    // Each code's records through the postal-code order, read a batch at a
    // time in file order: a route takes a few codes, and their records
    // alone cost less to read than the whole table.
    records::SetClientOrder(c, records::ClientOrder::kPostalCode);
    for (size_t i = 0; i < codes.size(); ++i) {
      auto& mine = listed[i];
      c.EvalKeyRange(Value::Str(codes[i]), [&] { mine.emplace_back(c.RecNo(), TextOf(c.FieldGet(ref))); });
      std::sort(mine.begin(), mine.end());
      progress.Reach(total * int64_t(i + 1) / int64_t(codes.size()));
    }
  } else {
    // Head office's postal-code order is on another key: the whole table,
    // in record order.
    records::SetClientOrder(c, records::ClientOrder::kNatural);
    c.Eval([&] {
      progress();
      const std::string code = TextOf(c.FieldGet(cp));
      const auto at = std::lower_bound(codes.begin(), codes.end(), code);
      if (at != codes.end() && *at == code)
        listed[size_t(at - codes.begin())].emplace_back(c.RecNo(), TextOf(c.FieldGet(ref)));
    });
  }
  progress.Reach(total);

  const int width = c.Fields()[size_t(ref)].len;
  const size_t len = size_t(width) + 1;
  std::string recs;
  int64_t n = 0;
  for (const auto& mine : listed)
    for (const auto& [recno, reference] : mine) {
      recs += ' ';
      recs += reference.substr(0, size_t(width));
      recs.resize(size_t(++n) * len, ' ');
    }
  store::DbfFile out;
  out.Create(s.paths.File(kListFile, ".DBF").string(), {{"CLIREF", 'C', width, 0}}, s.Today());
  out.AppendRecords(0, recs.data(), n, s.Today());
  out.Close();
  return n;
}

bool PREP_TOUR(Session& s, const std::function<void()>& key_bar) {
  s.con.ClearScreen();
  s.GetList.Clear();
  FramedTitle(s, kRouteTitle);
  store::WorkArea& client = records::SelectClient(s);
  client.SetFilter(records::kLiveFilter);
  client.GoTop();
  std::string tour;
  {
    s.con.Say(kSortRow, kSortCol, "TRI... Patience !");
    s.con.Refresh();
    const std::filesystem::path temp = s.paths.File(kTempIndex, ".NTX");
    const ScopeExit given_back([&] { GiveBackOrders(s, client, temp); });
    // Unique keys keep the first record of each code and town: only live
    // records are offered, or a code whose first record is gone or inactive
    // would vanish from the list under the filter.
    client.CreateIndex(temp.string(), kTempKey, true, false, "!DELETED() .AND. " + std::string(records::kLiveFilter));
    client.GoTop();
    tour = AskPostalCodes(s);
  }

  if (const int open = s.ws.AreaOf("TEMPCLIN")) s.ws.Close(open);
  CopyRoute(s, tour);
  const CloseGuard list_closed(s, kListArea);
  {
    const AreaGuard home(s);
    toolkit::NET_USE(s, kListArea, kListFile, true, "");
  }
  store::WorkArea& list = *s.ws.Area("TEMPCLIN");
  if (list.LastRec() == 0) {
    toolkit::ALARM(s, kNoCustomer);
    records::SelectClient(s);
    return true;
  }
  customers::SelectionVars& vars = s.Vars<customers::SelectionVars>();
  int64_t customers = 0;
  list.Eval([&] { customers += records::IsProspect(TextOf(list.FieldGet(0))) ? 0 : 1; });
  vars.N_Cli = Value::Num(double(customers));
  vars.N_Rec = Value::Num(double(list.LastRec()));
  list.GoTop();
  list.SetRelation(client.number(), "CLIREF");
  list.CreateIndex(s.paths.File(kListFile, ".NTX").string(), kListKey);

  for (;;) {
    s.pub.fref = customers::R_CLI2(s);
    records::SelectClient(s);
    if (IsBlank(s.pub.fref)) break;
    s.con.ClearScreen();
    s.GetList.Clear();
    // Giving up the wait for a customer another station holds comes back
    // to the list.
    toolkit::UnlessAbandoned([&] { ShowCard(s, key_bar); });
  }
  records::SelectClient(s);
  return true;
}

}  // namespace veldor::analyses
