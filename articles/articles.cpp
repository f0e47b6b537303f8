// The article list and the article reference entry.

#include "articles/articles.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/common/cp850.h"
#include "platform/console/keys.h"
#include "platform/printer/find_browse.h"
#include "platform/store/error.h"
#include "session/guards.h"
#include "toolkit/tables.h"
#include "toolkit/toolkit.h"

namespace veldor::articles {
namespace {

namespace key = console::key;

// The list's frame: the full width, twenty rows.
constexpr printer::FindBrowseSize kListSize{89, 20};
// The header-sort setting the list runs under, given back afterwards.
const std::vector<int> kHeaderSort = {0, 3, 0, 8, 7507, 7508};
// The shortest reference and label columns; head office's wider fields
// widen them.
constexpr int kRefWidth = 5, kLabelWidth = 25, kNumberWidth = 7;

// Selects STOCK's area and returns it; the selected area stays changed, so callers hold an
// AreaGuard to get theirs back.
store::WorkArea& SelectStock(Session& s) { return toolkit::SelectArea(s, toolkit::Table::kStock); }

// A field missing from STOCK's layout (pos < 0) gives at_least; otherwise the wider of the two, so
// a six-wide STCOMMREF with at_least 5 gives 6.
int FieldWidth(store::WorkArea& stock, std::string_view field, int at_least) {
  const int pos = stock.FieldPos(field);
  return pos < 0 ? at_least : std::max(at_least, stock.Fields()[size_t(pos)].len);
}

// Only the reference and label columns name an order and a footer text, so they are the only two
// the list can sort and seek on.
std::vector<printer::FindColumn> Columns(store::WorkArea& stock) {
  auto text = [](std::string_view cp850) { return std::string(cp850); };
  return {
      {"STOCK->STCOMMREF", text("Réf"_cp850), FieldWidth(stock, "STCOMMREF", kRefWidth), "STCREF",
       text("Référence"_cp850)},
      {"STOCK->STLIB", text("Libellé"_cp850), FieldWidth(stock, "STLIB", kLabelWidth), "STRLIB", text("Libellé"_cp850)},
      {"STOCK->STPRIXVTR", "Prix Tarif", kNumberWidth, "", ""},
      {"STOCK->STCESSTR", "Cession", kNumberWidth, "", ""},
      {"STOCK->POIDS", "Poids", kNumberWidth, "", ""},
  };
}

// The header-sort setting for the length of the list.
class HeaderSortGuard {
 public:
  // DC_FINDBROWSESORT hands back the setting it replaces; the destructor puts that back, even when
  // the list throws, and the deleted copies keep it from being restored twice.
  explicit HeaderSortGuard(Session& s) : s_(s), before_(printer::DC_FINDBROWSESORT(s.printer, kHeaderSort)) {}
  ~HeaderSortGuard() { printer::DC_FINDBROWSESORT(s_.printer, before_); }
  HeaderSortGuard(const HeaderSortGuard&) = delete;
  HeaderSortGuard& operator=(const HeaderSortGuard&) = delete;

 private:
  Session& s_;
  std::vector<int> before_;
};

// F2-F10 and Enter released for a scope, each given back afterwards.
class KeysReleased {
 public:
  explicit KeysReleased(Session& s) {
    for (int n = 2; n <= 10; ++n) Release(s, key::F(n));
    Release(s, key::kEnter);
  }

 private:
  // The guard is made while the caller's binding still stands, before the key is unset; the guards
  // go with this object, which gives the keys back.
  void Release(Session& s, int k) {
    guards_.push_back(std::make_unique<console::KeyGuard>(s.con, k));
    s.con.UnsetKey(k);
  }
  std::vector<std::unique_ptr<console::KeyGuard>> guards_;
};

// A numeric reference with its leading zeros; any other as it is.
std::string Completed(const std::string& ref, int width) {
  // A blank or empty reference comes back as it is. For "10101 " at width 6 the core "10101" is
  // all digits and not all zeros, so it is padded to "010101"; "0     " has only zeros and stays.
  const size_t first = ref.find_first_not_of(' ');
  if (first == std::string::npos) return ref;
  const std::string_view core = std::string_view(ref).substr(first, ref.find_last_not_of(' ') - first + 1);
  const bool digits = std::all_of(core.begin(), core.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (digits && core.find_first_not_of('0') != std::string_view::npos) return toolkit::PAD(core, width);
  return ref;
}

}  // namespace

bool ST(Session& s, const std::function<void()>& key_bar) {
  bool chosen = false;
  {
    const KeysReleased released(s);
    const AreaGuard home(s);
    store::WorkArea& stock = SelectStock(s);
    // The list opens on the first article of STOCK's controlling order.
    stock.GoTop();
    const HeaderSortGuard sort(s);
    printer::FindBrowseOptions options;
    options.texts = {"Tri : ", "Recherche : ", "Tab : autre tri"};
    chosen = printer::DC_FINDBROWSE(s.con, s.ws, Columns(stock), kListSize, kListTitle, options);
  }
  if (key_bar) key_bar();
  return chosen;
}

void ZRART(Session& s, console::GetList& entry, Value& MART) {
  // The entry is ended first, so it stops once F5's list returns.
  entry.Terminate();
  const AreaGuard home(s);
  ST(s);
  // After Esc, MART keeps its value; otherwise STOCK stands on the chosen article, and the guard
  // restores the area this selection changes.
  if (s.con.LastKey() != key::kEsc) MART = SelectStock(s).FieldGet("STCOMMREF");
}

std::string R_ART(Session& s, int row, int col, std::optional<std::string> initial) {
  const AreaGuard home(s);
  // A width of 0 means STOCK has no STCOMMREF field.
  const int width = FieldWidth(SelectStock(s), "STCOMMREF", 0);
  Value mart = Value::Str(initial ? std::move(*initial) : std::string(size_t(width), ' '));
  {
    console::GetList entry(s.con);
    const console::KeyGuard f5(s.con, key::kF5, [&s, &entry, &mart] { ZRART(s, entry, mart); });
    entry.AddVar(row, col, mart);
    entry.Read();
  }
  // A value that is not a string gives an empty reference, which Completed returns unchanged.
  return Completed(mart.is_str() ? mart.str() : std::string(), width);
}

}  // namespace veldor::articles
