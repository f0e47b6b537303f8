#pragma once
// The Session: everything a running application shares, passed to every
// routine as its first argument.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/common/date.h"
#include "platform/common/value.h"
#include "platform/console/backend.h"
#include "platform/console/console.h"
#include "platform/console/get.h"
#include "platform/printer/printer.h"
#include "platform/store/workspace.h"
#include "session/paths.h"

namespace veldor {

// Ends the program from however deep inside the screens: main() catches it
// after restoring the terminal and exits with `code`.
struct ProgramEnd {
  int code = 0;
};

// The public state of the application, under the names the routines use.
// "Empty" values are nil Values.
struct PublicState {
  std::optional<console::Screen::Saved> mbuff;  // screen saved by the order history for NONE
  std::string fref;              // CLIREF of the customer whose card is shown
  std::string MENUCLR;           // colour of menu frames
  std::string PICKCLR;           // colours of pick lists and browses
  bool New_Tarif = false;        // the order entry applies the new price list
  Date MDAT_MAX;                 // latest working date (ATTACH->DATE_MAX)
  Value M_Reg;                   // representative's number (ATTACH->REGION)
  Value M_Resp;                  // representative's code (ATTACH->OWNER)
  Value MCLI, MRCODE, HCODE;     // customer and codes handed to the dispute entry
  std::string F_Ran;             // the five-character fixed pad
  std::string V_Ran;             // last per-record pad computed for a field
  double SEED = 0;               // key derived from the password
  std::string M_Control;         // password check value (ATTACH->PCON)
  bool LCD = false;              // monochrome flat screen (ATTACH->LCD_SCREEN)
  std::string M_FILTER;          // filter expression built by the customer selection
  Value N_Cli, N_Rec;            // customer and record counters of a selection
  // Criteria typed in the customer selection screen.
  Value M_CLIC, M_TEL, M_ACT, CLIN, MCP, M_CLIP, T_Min, M_Dat1, M_Dat2, M_R_S, M_R_E;
  std::string MT;                // title of the running screen set

  // The value of the public variable `name` (case-insensitive) as
  // expressions see it; nullopt for a name that is not public. Only the
  // variables that hold plain values are visible.
  std::optional<Value> Lookup(std::string_view name) const;
};

// Everything a running application shares. Tests build one over the
// headless console, a data folder of their own and a fixed date.
class Session {
 public:
  // `today` gives the date of the day; empty = the system clock.
  Session(std::unique_ptr<console::Backend> backend, Paths paths, std::function<Date()> today = {});
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  console::Console con;     // the text console
  store::Workspace ws;      // the table store's work areas
  PublicState pub;          // the public variables
  console::GetList GetList{con};  // the pending input fields of the current screen
  printer::Printer printer;  // the print job in progress (oPrinter) and where jobs go
  Paths paths;              // data folder and local drive "C:"

  // Today's date by the session's clock.
  Date Today() const { return today_(); }
  void SetToday(std::function<Date()> today);

 private:
  std::function<Date()> today_;
};

}  // namespace veldor
