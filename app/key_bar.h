#pragma once
// The function-key bars of the customer card, paging between the customers
// of a selection from the card, and the empty-list window.

#include <string_view>

#include "platform/console/screen.h"
#include "session/session.h"

namespace veldor {

// The texts of the two bars, centred on row 24.
inline constexpr std::string_view kCardKeyBar =
    "F1-AIDE   F2-MENU   F5-TARIF   F6-IMPRIME   F9-PRECEDENT   F10-SUIVANT";
inline constexpr std::string_view kRouteKeyBar = "F1-AIDE   F6-IMPRIME   F9-PRECEDENT   F10-SUIVANT";
// The row the bars stand on.
inline constexpr int kKeyBarRow = 24;
// The tone of a move past either end of the selection (Hz; duration 0, the
// shortest the console gives).
inline constexpr double kEndTone = 125;

// The bar of the card: releases F2-F10 and Enter, binds F2 to the customer
// menu (which is handed KON to put the bar back), F5 to the price list, F6
// to the card printout, F9 to PG_UP and F10 to PG_DN, leaves Enter without
// action, and writes kCardKeyBar centred on row 24 in the brightened
// colour. The colours are the screens' (HLOFF) afterwards.
void KON(Session& s);

// The reduced bar of the route preparation: F6, F9, F10 as KON (paging
// puts this bar back with the card), Enter without action, kRouteKeyBar.
void P_KON(Session& s);

// The previous (PG_UP) or next (PG_DN) customer of the selection list, from
// the card under KON: scrambles and unlocks the customer shown, moves one row in
// TEMPCLIN (past either end: kEndTone and the end row again), locks and
// unscrambles the customer of that row, sets pub.fref and shows its card
// and the bar. The customer shown afterwards is locked and in clear.
// Without a list (the card was reached by reference or contact) the tone
// sounds and the customer shown stays as it is.
void PG_UP(Session& s);
void PG_DN(Session& s);

// The empty-result notice NONE is the toolkit's (toolkit/toolkit.h): the
// lists of every subsystem show it.

}  // namespace veldor
