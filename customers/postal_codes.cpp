// The postal-code list: a postal code picked from the customer file rather
// than typed, for the screens that ask for one.

#include <string>

#include "customers/customers.h"
#include "platform/common/cp850.h"
#include "protection/protection.h"
#include "session/guards.h"
#include "toolkit/toolkit.h"

namespace veldor::customers {
namespace {

// Where the list stands: below the asking screen's entries, to the last
// column but one.
constexpr int kTop = 8, kLeft = 1, kBottom = 23, kRight = console::Screen::kCols - 2;
// The stored town's first characters, those a postal-code index keys on,
// are shown in clear.
constexpr size_t kTownShown = 20;
constexpr int kPostalCodeWidth = 5;

}  // namespace

bool BROWSE_CP(Session& s, Value& MCP) {
  const AreaGuard home(s);
  const console::ColorGuard colour(s.con);
  store::WorkArea& client = records::SelectClient(s);
  const Value start = client.FieldGet("CLICP");
  s.pub.F_Ran = RANDOM(s.pub.SEED, kFixedPadLength, kPadRange);
  s.ws.set_exact(false);
  s.ws.set_softseek(false);

  const std::vector<toolkit::BrowseColumnDef> columns = {
      {"C.P.", [&client] { return client.FieldGet("CLICP"); }},
      {"VILLE",
       [&s, &client] {
         const Value town = client.FieldGet("CLIVILLE");
         return Value::Str(UNS_NOM(s, town.is_str() ? town.str().substr(0, kTownShown) : std::string()));
       }},
  };
  toolkit::BrowseWhileLayout layout;
  if (!s.pub.PICKCLR.empty()) layout.colours = s.pub.PICKCLR;
  layout.top = kTop;
  layout.left = kLeft;
  layout.bottom = kBottom;
  layout.right = kRight;
  layout.title = "Entrée pour selectionner le CP"_cp850;
  // The list runs from the current customer's code to the end of the order.
  const int64_t chosen = toolkit::RA_BRWSWHL(
      s, columns, [] { return true; }, start, layout);
  MCP = chosen > 0 ? client.FieldGet("CLICP") : Value::Str(std::string(kPostalCodeWidth, ' '));
  return true;
}

}  // namespace veldor::customers
