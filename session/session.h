#pragma once
// The Session: everything a running application shares, passed to every
// routine as its first argument.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>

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

// Whether two variable names are the same name (letters compared without
// case, as the expression language does).
bool SameVariableName(std::string_view a, std::string_view b);

// A public variable that a subsystem declares: its name, as expressions
// write it, and how to read it from the subsystem's struct of variables.
template <class T>
struct PublicVariable {
  std::string_view name;
  Value (*get)(const T&);
};

// The public state that the whole application shares, under the names the
// routines use. A subsystem's own public variables are a struct of its
// own, reached through Session::Vars.

// "Empty" values are nil Values.
struct PublicState {
  std::string fref;        // CLIREF of the customer whose card is shown
  std::string MENUCLR;     // colour of menu frames
  std::string PICKCLR;     // colours of pick lists and browses
  bool New_Tarif = false;  // the order entry applies the new price list
  Date MDAT_MAX;           // latest working date (ATTACH->DATE_MAX)
  Value M_Reg;             // representative's number (ATTACH->REGION)
  Value M_Resp;            // representative's code (ATTACH->OWNER)
  std::string F_Ran;       // the five-character fixed pad
  std::string V_Ran;       // last per-record pad computed for a field
  double SEED = 0;         // key derived from the password
  std::string M_Control;   // password check value (ATTACH->PCON)
  bool LCD = false;        // monochrome flat screen (ATTACH->LCD_SCREEN)
  std::string MT;          // title of the running screen set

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

  console::Console con;           // the text console
  store::Workspace ws;            // the table store's work areas
  PublicState pub;                // the public variables
  console::GetList GetList{con};  // the pending input fields of the current screen
  printer::Printer printer;       // the print job in progress (oPrinter) and where jobs go
  Paths paths;                    // data folder and local drive "C:"

  // Today's date by the session's clock.
  Date Today() const { return today_(); }
  void SetToday(std::function<Date()> today);

  // The public variables of one subsystem: the session's one T, made
  // value-initialised on first use. From then on expressions see each
  // variable that T::Public() lists (a static member function returning a
  // span of PublicVariable<T>), so a subsystem declares its variables
  // where it declares their struct and the session keeps no list of them.
  template <class T>
  T& Vars();

  // The help screens reached by F1 wherever a screen offers it. They live
  // in app/, above every screen, which sets this at start-up; while it is
  // empty F1 shows nothing. (routine, line, variable) say where help was
  // asked; the answer is true after a help text or an editor command.
  std::function<bool(Session&, std::string_view routine, int line, std::string_view variable)> help;
  bool Help(std::string_view routine, int line, std::string_view variable) {
    return help ? help(*this, routine, line, variable) : false;
  }

  // The value of the public variable `name` as expressions see it: the
  // shared state first, then each subsystem's variables made so far.
  std::optional<Value> LookupVariable(std::string_view name) const;

 private:
  struct VarsSlot {
    virtual ~VarsSlot() = default;
    virtual std::optional<Value> Lookup(std::string_view name) const = 0;
  };
  template <class T>
  struct VarsOf final : VarsSlot {
    T vars{};
    std::optional<Value> Lookup(std::string_view name) const override {
      for (const PublicVariable<T>& v : T::Public())
        if (SameVariableName(v.name, name)) return v.get(vars);
      return std::nullopt;
    }
  };

  std::function<Date()> today_;
  std::map<std::type_index, std::unique_ptr<VarsSlot>> vars_;  // one per subsystem struct
};

template <class T>
T& Session::Vars() {
  std::unique_ptr<VarsSlot>& slot = vars_[std::type_index(typeid(T))];
  if (!slot) slot = std::make_unique<VarsOf<T>>();
  return static_cast<VarsOf<T>&>(*slot).vars;
}

}  // namespace veldor
