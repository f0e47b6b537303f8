// The list of the customers a search found: one row per reference of
// "C:TEMPCLIN", each showing the CLIENT record the relation positions on it.
//
// Listed customers stay scrambled on disk; the name, town and telephone
// columns unscramble only the value they show.

#include <algorithm>
#include <cmath>
#include <string>

#include "customers/customers.h"
#include "platform/common/blanks.h"
#include "platform/common/cp850.h"
#include "platform/console/browse.h"
#include "platform/console/keys.h"
#include "platform/console/picture.h"
#include "protection/protection.h"
#include "session/guards.h"
#include "toolkit/toolkit.h"

namespace veldor::customers {
namespace {

constexpr std::string_view kHeadSep = "\x2D\xD1\x2D";  // -Ð-
constexpr std::string_view kColSep = "\x20\xDD\x20";   // " ¦ "
constexpr int kCellPair = 3, kCurrentCellPair = 4;     // colour pairs of the cells
constexpr int kCounterGap = 4;                         // blanks between two counters
constexpr std::string_view kCounterPicture = "99999";

// Where R_CLI2 puts the list.
constexpr int kListTop = 8, kListLeft = 1, kListBottom = 23;
constexpr int kListRight = console::Screen::kCols - 2;
constexpr int kFrozen = 2;  // reference and name stay when the list pans
// The stored town is wider than the column: its first 20 characters show.
constexpr size_t kTownShown = 20;

// Where the empty-result message goes.
constexpr int kEmptyTop = 18, kEmptyLeft = 1, kEmptyBottom = 20, kEmptyRight = 78;

double Number(const Value& v) { return v.is_num() ? v.num() : 0; }

std::string Counter(double n) { return console::Transform(Value::Num(std::round(n)), kCounterPicture); }

// The customer related to the list's current row.
store::WorkArea& Client(Session& s) { return records::ClientArea(s); }

// The seven columns: reference with its risk mark, then the clear name,
// postal code, clear town, clear office telephone, activity and
// abbreviation.
std::vector<toolkit::BrowseColumnDef> Columns(Session& s) {
  auto field = [&s](std::string_view name) { return Client(s).FieldGet(name); };
  auto text = [field](std::string_view name) {
    const Value v = field(name);
    return v.is_str() ? v.str() : std::string();
  };
  return {
      {" REF",
       [text] {
         std::string cell(1, IsBlank(text("CLIRISQUE")) ? ' ' : '*');
         cell += text("CLIREF");
         return Value::Str(std::move(cell));
       }},
      {"NOM", [&s, text] { return Value::Str(UNS_NOM(s, text("CLINOM"))); }},
      {"C.P.", [field] { return field("CLICP"); }},
      {"VILLE",
       [&s, text] {
         const std::string town = text("CLIVILLE");
         return Value::Str(UNS_NOM(s, std::string_view(town).substr(0, std::min(town.size(), kTownShown))));
       }},
      {"TEL", [&s, text] { return Value::Str(UNS_FIELD(s, text("CLIPHONE"))); }},
      {"PROF", [field] { return field("CLIPROFESS"); }},
      {"F.J.", [field] { return field("CLIABV"); }},
  };
}

}  // namespace

int64_t CL_BRWSWHL(Session& s, const std::vector<toolkit::BrowseColumnDef>& fields,
                   const toolkit::BrowseWhileLayout& layout) {
  store::WorkArea& t = s.ws.Current();
  const console::ColorGuard colour(s.con);
  const console::CursorGuard cursor(s.con);
  s.con.SetColor(layout.colours);
  const int top = layout.top, left = layout.left, bottom = layout.bottom, right = layout.right;

  console::Browse browse(s.con, top + 1, left + 1, bottom - 2, right - 1, toolkit::RecordOrderRows(t));
  browse.SetColors(layout.colours);
  browse.set_head_sep(std::string(kHeadSep));
  browse.set_col_sep(std::string(kColSep));
  for (const toolkit::BrowseColumnDef& f : fields) {
    console::BrowseColumn column;
    column.heading = f.heading;
    column.value = f.value;
    column.color_block = [](const Value&) { return std::pair<int, int>{kCellPair, kCurrentCellPair}; };
    browse.AddColumn(std::move(column));
  }
  browse.set_freeze(layout.frozen);

  console::Screen::Saved under;
  std::optional<std::string_view> foot;
  if (layout.bottom_text) foot = *layout.bottom_text;
  toolkit::WIN(s, top, left, bottom, right, under, layout.title, foot);

  const SelectionVars& vars = s.Vars<SelectionVars>();
  const double records = Number(vars.N_Rec), customers = Number(vars.N_Cli);
  s.con.Say(bottom - 1, left + 2, "Enregistrements : " + Counter(records));
  s.con.Say(bottom - 1, s.con.Col() + kCounterGap, "Clients : " + Counter(customers));
  s.con.Say(bottom - 1, s.con.Col() + kCounterGap, "Prospets : " + Counter(records - customers));

  toolkit::ScrollBar bar = toolkit::ScrollBarNew(top + 1, right, bottom - 1);
  toolkit::ScrollBarDisplay(s, bar);
  toolkit::ScrollBarUpdate(s, bar, t.RecNo(), t.LastRec(), true);
  s.con.SetCursor(false);

  int64_t answer = 0;
  bool vertical_move = false;  // an end hit sounds only after an up or down move
  for (;;) {
    const int k = toolkit::BrowseWaitKey(s, browse, bar, vertical_move, [&t] {
      return std::pair<long, long>(static_cast<long>(t.RecNo()), static_cast<long>(t.LastRec()));
    });
    switch (k) {
      case console::key::kDown: browse.Down(); break;
      case console::key::kUp: browse.Up(); break;
      case console::key::kPgDn: browse.PageDown(); break;
      case console::key::kPgUp: browse.PageUp(); break;
      case console::key::kCtrlPgUp: browse.GoTop(); break;
      case console::key::kCtrlPgDn: browse.GoBottom(); break;
      case console::key::kRight:
        browse.PanRight();
        browse.Home();
        break;
      case console::key::kLeft:
        browse.PanLeft();
        browse.Home();
        break;
      case console::key::kF1: s.con.RunBinding(k); break;  // the help, which no other list key reaches
      case console::key::kF6: PRINT_CLI(s); break;
      default: break;
    }
    vertical_move = k == console::key::kDown || k == console::key::kUp || k == console::key::kPgDn ||
                    k == console::key::kPgUp || k == console::key::kCtrlPgUp || k == console::key::kCtrlPgDn;
    if (k == console::key::kEsc) break;
    if (k == console::key::kEnter || k == console::key::kF9) {
      browse.ForceStable();  // the record under the bar is the current one
      answer = t.RecNo();
      break;
    }
  }

  toolkit::WOUT(s, top, left, bottom, right, under);
  return answer;
}

std::string DECODE_REPLY(Session& s, int64_t rec_sel) {
  if (rec_sel == 0) return {};
  if (rec_sel > 0) {
    const Value ref = Client(s).FieldGet("CLIREF");
    return ref.is_str() ? ref.str() : std::string();
  }
  toolkit::NONE(s, kEmptyTop, kEmptyLeft, kEmptyBottom, kEmptyRight);
  return {};
}

std::string R_CLI2(Session& s) {
  const AreaGuard home(s);
  store::WorkArea* list = s.ws.Select("TEMPCLIN") ? &s.ws.Current() : nullptr;
  if (list == nullptr || list->LastRec() == 0) return {};
  s.pub.F_Ran = RANDOM(s.pub.SEED, kFixedPadLength, kPadRange);
  const console::ColorGuard colour(s.con);
  const std::vector<toolkit::BrowseColumnDef> columns = Columns(s);
  s.ws.set_exact(false);
  s.ws.set_softseek(false);

  toolkit::BrowseWhileLayout layout;
  layout.frozen = kFrozen;
  if (!s.pub.PICKCLR.empty()) layout.colours = s.pub.PICKCLR;
  layout.top = kListTop;
  layout.left = kListLeft;
  layout.bottom = kListBottom;
  layout.right = kListRight;
  layout.title = "Entrée pour selectionner le client - F6 pour imprimer"_cp850;
  const std::string ref = DECODE_REPLY(s, CL_BRWSWHL(s, columns, layout));

  s.ws.set_exact(true);
  return ref;
}

}  // namespace veldor::customers
