// The function-key bars of the card and the paging between the customers of
// a selection.
//
// Invariant kept here with the main loop: while a card is up exactly one
// customer record is in clear, the one CLIENT stands on, and this station
// holds its lock. Paging therefore scrambles and unlocks before it moves,
// and locks and unscrambles after.

#include "app/key_bar.h"

#include "articles/articles.h"
#include "customers/customers.h"
#include "platform/console/centre.h"
#include "platform/console/keys.h"
#include "protection/protection.h"
#include "records/records.h"
#include "toolkit/toolkit.h"

namespace veldor {
namespace {

namespace key = console::key;

// Writes a bar's text centred on its row in the brightened colour.
void DrawBar(Session& s, std::string_view text) {
  toolkit::HLON(s);
  s.con.Clear(kKeyBarRow, 0, kKeyBarRow, console::Screen::kCols - 1);
  s.con.Say(kKeyBarRow, console::CentredCol(int(text.size())), text);
  toolkit::HLOFF(s, s.pub.LCD);
}

// A bar: KON or P_KON.
using Bar = void (*)(Session&);

void Page(Session& s, int step, Bar bar);

// Binds the keys the two bars share; paging puts `bar` back with the card.
// Enter is left unbound, so on the card it is read and ignored by the
// wait of the main loop or of the route.
void BindPaging(Session& s, Bar bar) {
  s.con.SetKey(key::kF6, [&s] { customers::IMP_FICHE(s); });
  s.con.SetKey(key::kF9, [&s, bar] { Page(s, -1, bar); });
  s.con.SetKey(key::kF10, [&s, bar] { Page(s, 1, bar); });
  s.con.UnsetKey(key::kEnter);
}

// One row back (step -1) or forward (step 1) in the selection list; the
// relation puts CLIENT on that row's customer, whose card is shown under
// `bar`.
void Page(Session& s, int step, Bar bar) {
  if (s.ws.AreaOf("TEMPCLIN") == 0) {
    // Reached by reference or by contact: there is no list to page in. The
    // same customer stays shown, locked and in clear, until Esc leaves it.
    s.con.Tone(kEndTone, 0);
    return;
  }
  records::CloseInClear(s);

  s.ws.Select("TEMPCLIN");
  store::WorkArea& list = s.ws.Current();
  list.Skip(step);
  if (step < 0 && list.Bof()) {
    s.con.Tone(kEndTone, 0);
    list.GoTop();
  } else if (step > 0 && list.Eof()) {
    s.con.Tone(kEndTone, 0);
    list.GoBottom();
  }

  // The lock reads the record again, so the card shows what another
  // station may have written meanwhile.
  records::OpenInClear(s);
  s.pub.fref = records::ClientArea(s).FieldGet("CLIREF").str();
  customers::CLIENT(s, customers::CardMode::kDisplay);
  bar(s);
}

}  // namespace

void KON(Session& s) {
  toolkit::KEYSOFF(s);
  s.con.SetKey(key::kF2, [&s] { customers::CLMENU(s, [&s] { KON(s); }); });
  s.con.SetKey(key::kF5, [&s] { articles::ST(s, [&s] { KON(s); }); });
  BindPaging(s, KON);
  DrawBar(s, kCardKeyBar);
}

void P_KON(Session& s) {
  toolkit::KEYSOFF(s);
  BindPaging(s, P_KON);
  DrawBar(s, kRouteKeyBar);
}

void PG_UP(Session& s) { Page(s, -1, KON); }
void PG_DN(Session& s) { Page(s, 1, KON); }

}  // namespace veldor
