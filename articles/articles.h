#pragma once
// The articles: the searchable list of the article table STOCK with prices
// and weight, and the entry of an article reference that opens it on F5.
//
// This is the one header other folders include from articles/.

#include <functional>
#include <optional>
#include <string>

#include "platform/common/cp850.h"
#include "platform/console/get.h"
#include "session/session.h"

namespace veldor::articles {

// The list's title, the system's own words; Tab, which re-sorts the list as
// a right click on a heading does, is told in the footer.
inline constexpr std::string_view kListTitle = "A R T I C L E S (Cliquer Droit sur en-tête pour changer l'index)"_cp850;

// The article list over STOCK (open in its area with the orders STCREF and
// STLIB): "Réf", "Libellé", "Prix Tarif", "Cession", "Poids", opening on
// the first article of STOCK's controlling order. Typing seeks a prefix of
// the sorting column; a right click on the reference or label heading, or
// Tab, sorts on the other of the two. F2-F10 and Enter are released while
// the list is up and given back afterwards; key_bar, when given (from the
// card's key bar), is called once the list is closed to redraw the bar.
//
// Returns true when an article was chosen with Enter: STOCK then stands on
// it. Otherwise (Esc, or Enter on an empty table) false, and the console's
// LastKey() is Esc after Esc. The selected area, STOCK's controlling order,
// the colours, the cursor and the screen are as they were. Throws
// StoreError naming STOCK when the table is not open.
bool ST(Session& s, const std::function<void()>& key_bar = {});

// The entry of an article reference at (row, col), as the order lines ask
// for one: starts from `initial` (blanks the width of STOCK's STCOMMREF when
// none), edited without picture. F5 opens the article list (ZRART): a
// chosen article's STCOMMREF replaces the reference and ends the entry;
// Esc in the list ends the entry leaving the reference as it was before the
// entry. Returns the reference, STCOMMREF's width, with this rule for
// numeric references: one made only of digits, not all zeros, gets leading
// zeros up to that width ("10101" is "010101"); any other is kept as
// typed. The console's LastKey() tells how the entry ended (Esc: the user
// left it; after F5 it is the key that closed the list). The selected area
// and the key bindings are as they were. Throws StoreError naming STOCK
// when the table is not open.
std::string R_ART(Session& s, int row, int col, std::optional<std::string> initial = {});

// F5 during R_ART: ends the entry `entry` (its pending fields are dropped,
// the one being edited is not assigned), runs the list without key bar and,
// unless it was left with Esc, sets MART to the chosen article's STCOMMREF.
void ZRART(Session& s, console::GetList& entry, Value& MART);

}  // namespace veldor::articles
