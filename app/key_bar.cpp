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

// Binds the keys the two bars share. Enter is left unbound, so on the card
// it is read and ignored by the main loop's wait.
void BindPaging(Session& s) {
  s.con.SetKey(key::kF6, [] { toolkit::Pending("IMP_FICHE"); });
  s.con.SetKey(key::kF9, [&s] { PG_UP(s); });
  s.con.SetKey(key::kF10, [&s] { PG_DN(s); });
  s.con.UnsetKey(key::kEnter);
}

// One row back (step -1) or forward (step 1) in the selection list; the
// relation puts CLIENT on that row's customer.
void Page(Session& s, int step) {
  if (s.ws.AreaOf("TEMPCLIN") == 0) {
    // Reached by reference or by contact: there is no list to page in. The
    // same customer stays shown, locked and in clear, until Esc leaves it.
    s.con.Tone(kEndTone, 0);
    return;
  }
  store::WorkArea& client = records::SelectClient(s);
  SCRAM_CLI(s, s.pub.SEED);
  client.Unlock();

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

  records::SelectClient(s);
  // The second request finds the lock held and reads the record again, so
  // the card shows what another station may have written meanwhile.
  toolkit::REC_LOCK(s);
  toolkit::REC_LOCK(s);
  UNSCRAM_CLI(s, s.pub.SEED);
  s.pub.fref = client.FieldGet("CLIREF").str();
  customers::CLIENT(s, customers::CardMode::kDisplay);
  KON(s);
}

}  // namespace

void KON(Session& s) {
  toolkit::KEYSOFF(s);
  s.con.SetKey(key::kF2, [&s] { customers::CLMENU(s, [&s] { KON(s); }); });
  s.con.SetKey(key::kF5, [&s] { articles::ST(s, [&s] { KON(s); }); });
  BindPaging(s);
  DrawBar(s, kCardKeyBar);
}

void P_KON(Session& s) {
  toolkit::KEYSOFF(s);
  BindPaging(s);
  DrawBar(s, kRouteKeyBar);
}

void PG_UP(Session& s) { Page(s, -1); }
void PG_DN(Session& s) { Page(s, 1); }

void NONE(Session& s, int top, int left, int bottom, int right, console::Screen::Saved& buffer) {
  toolkit::HLON(s);
  toolkit::WIN(s, top, left, bottom, right, buffer, "VIDE");
  while (s.con.InKey(0) != key::kEsc) {
  }
  toolkit::HLOFF(s, s.pub.LCD);
  toolkit::WOUT(s, top, left, bottom, right, buffer);
}

}  // namespace veldor
