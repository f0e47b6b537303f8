// The main customer loop: selection, result list, card under the key bar,
// and the one way out of the program, the "QUITTER" confirmation.
//
// A customer record is in clear only while its card is up, under this
// station's lock. Leaving the card by Esc scrambles and unlocks it before
// anything else is shown; should a failure end the run with a card up, the
// record is scrambled on the way out if it still can be, and otherwise the
// recovery of the next start-up finds it (the run marker stays).

#include <filesystem>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/help.h"
#include "app/key_bar.h"
#include "customers/customers.h"
#include "platform/common/blanks.h"
#include "platform/common/scope_exit.h"
#include "platform/console/keys.h"
#include "protection/protection.h"
#include "records/records.h"
#include "session/guards.h"
#include "toolkit/toolkit.h"

namespace veldor {
namespace {

namespace key = console::key;

using customers::SelectionResult;

// Where the loop writes what F1 does, and where the card parks the cursor
// while it waits for Esc.
constexpr int kHelpHintRow = 23, kHelpHintCol = 35;
constexpr std::string_view kHelpHint = "F1 : Aide";
constexpr int kCardCursorRow = 22, kCardCursorCol = 10;
constexpr int kQuitRow = 10;

using records::SelectClient;

void CloseList(Session& s) {
  if (const int area = s.ws.AreaOf("TEMPCLIN")) s.ws.Close(area);
}

// The card of the customer CLIENT stands on, from the lock to Esc. Built
// with the record locked; the destructor scrambles and unlocks whichever
// customer is shown by then (paging changes it), unless Close did.
class OpenCard {
 public:
  explicit OpenCard(Session& s) : s_(s) { records::OpenInClear(s_); }
  ~OpenCard() {
    if (!open_) return;
    try {
      Close();
    } catch (...) {
      // Already failing: the recovery at the next start scrambles it.
    }
  }
  OpenCard(const OpenCard&) = delete;
  OpenCard& operator=(const OpenCard&) = delete;

  // Shows the card and its bar and waits for Esc while the bound keys run.
  void Show() {
    customers::CLIENT(s_, customers::CardMode::kDisplay);
    // The card's keys go however the card is left, so that none of them
    // runs in the selection behind it.
    const ScopeExit keys_off([this] { toolkit::KEYSOFF(s_); });
    KON(s_);
    // Nothing is echoed by this wait, so the cursor is hidden out of the way.
    const console::CursorGuard hidden(s_.con, false);
    s_.con.SetPos(kCardCursorRow, kCardCursorCol);
    while (s_.con.WaitKey(0) != key::kEsc) {
    }
  }

  void Close() {
    open_ = false;
    records::CloseInClear(s_);
  }

 private:
  Session& s_;
  bool open_ = true;
};

class MainLoop {
 public:
  explicit MainLoop(Session& s) : s_(s) {}
  // F1's action points into this object: it must not outlive it.
  ~MainLoop() {
    toolkit::KEYSOFF(s_);
    s_.con.UnsetKey(key::kF1);
  }
  MainLoop(const MainLoop&) = delete;
  MainLoop& operator=(const MainLoop&) = delete;

  void Run() {
    for (;;) {
      Prepare();
      place_ = {"R_CLI", 5};
      SelectionResult result = SelectionResult::kNothingFound;
      // Giving up a wait in the selection starts it again.
      if (!toolkit::UnlessAbandoned([&] { result = customers::R_CLI(s_, true); })) continue;
      if (result == SelectionResult::kListed || result == SelectionResult::kCurrent) {
        Cards(result);
        continue;
      }
      CloseList(s_);
      if (result == SelectionResult::kNothingFound) continue;
      if (toolkit::CONFIRM(s_, kQuitRow, {}, "N", "QUITTER")) break;
    }
    s_.con.ClearScreen();
    s_.GetList.Clear();
    std::error_code ec;
    std::filesystem::remove(RunMarkerPath(s_), ec);
  }

 private:
  // The routine F1 asks help about, and the step of the loop it is in.
  struct Place {
    std::string_view routine;
    int step;
  };

  void Prepare() {
    s_.con.SetKey(key::kF1, [this] { HELP_ME(s_, place_.routine, place_.step, ""); });
    s_.con.SetMouse(true);
    toolkit::HLOFF(s_, s_.pub.LCD);
    s_.con.ClearScreen();
    s_.GetList.Clear();
    store::WorkArea& client = SelectClient(s_);
    client.GoTop();
    records::SetClientOrder(client, records::ClientOrder::kReference);
    client.ClearFilter();
    toolkit::HLON(s_);
    s_.con.Say(kHelpHintRow, kHelpHintCol, kHelpHint);
    toolkit::HLOFF(s_, s_.pub.LCD);
  }

  // The cards of a selection: after each card the list again, until Esc in
  // the list; a customer found by reference has its card only.
  void Cards(SelectionResult result) {
    for (;;) {
      if (result == SelectionResult::kListed) {
        place_ = {"R_CLI2", 7};
        s_.pub.fref = customers::R_CLI2(s_);
        if (IsBlank(s_.pub.fref)) {
          CloseList(s_);
          return;
        }
      } else {
        // No list belongs to this card, so paging from it finds none.
        CloseList(s_);
        s_.pub.fref = SelectClient(s_).FieldGet("CLIREF").str();
      }
      s_.con.ClearScreen();
      s_.GetList.Clear();
      SelectClient(s_);
      place_ = {"CLIENT", 7};
      // Giving up a wait (the customer locked by another station, or a
      // table held by one of the card's screens) goes back to the list.
      toolkit::UnlessAbandoned([this] {
        OpenCard card(s_);
        card.Show();
        card.Close();
      });
      if (result == SelectionResult::kCurrent) return;
    }
  }

  Session& s_;
  Place place_{"MAIN_LOOP", 1};
};

}  // namespace

void MAIN_LOOP(Session& s) { MainLoop(s).Run(); }

}  // namespace veldor
