#pragma once
// Scoped guards over the console: each takes note of one piece of the
// console's state when it is made and puts it back when it goes out of
// scope, however the scope ends (a return, an exception, a key script used
// up in a test). A screen that changes the colour, the cursor, a setting,
// a key binding or opens a display burst holds one of these rather than a
// hand-written save and restore pair, which an exception would skip.

#include <optional>
#include <string>

#include "platform/console/console.h"

namespace veldor::console {

// The colour string in force.
class ColorGuard {
 public:
  explicit ColorGuard(Console& con) : con_(con), colour_(con.Color()) {}
  ~ColorGuard() { con_.SetColor(colour_); }
  ColorGuard(const ColorGuard&) = delete;
  ColorGuard& operator=(const ColorGuard&) = delete;

 private:
  Console& con_;
  std::string colour_;  // all five pairs, as Color() gives them
};

// Whether the cursor is shown.
class CursorGuard {
 public:
  explicit CursorGuard(Console& con) : con_(con), on_(con.CursorOn()) {}
  // Takes note, then shows or hides the cursor for the scope.
  CursorGuard(Console& con, bool on) : CursorGuard(con) { con.SetCursor(on); }
  ~CursorGuard() { con_.SetCursor(on_); }
  CursorGuard(const CursorGuard&) = delete;
  CursorGuard& operator=(const CursorGuard&) = delete;

 private:
  Console& con_;
  bool on_;
};

// Where the cursor stands.
class PositionGuard {
 public:
  explicit PositionGuard(Console& con) : con_(con), row_(con.Row()), col_(con.Col()) {}
  ~PositionGuard() { con_.SetPos(row_, col_); }
  PositionGuard(const PositionGuard&) = delete;
  PositionGuard& operator=(const PositionGuard&) = delete;

 private:
  Console& con_;
  int row_, col_;
};

// A display burst: begun when made, ended when the scope ends, so the
// burst depth is balanced on every path.
class BurstGuard {
 public:
  explicit BurstGuard(Console& con) : con_(con) { con_.DispBegin(); }
  ~BurstGuard() { con_.DispEnd(); }
  BurstGuard(const BurstGuard&) = delete;
  BurstGuard& operator=(const BurstGuard&) = delete;

 private:
  Console& con_;
};

// One of the widgets' settings (&Console::Settings::wrap, ::intensity...).
// Made with a value, it sets the setting to it for the scope.
class SettingGuard {
 public:
  using Setting = bool Console::Settings::*;
  SettingGuard(Console& con, Setting setting) : con_(con), setting_(setting), value_(con.settings().*setting) {}
  SettingGuard(Console& con, Setting setting, bool value) : SettingGuard(con, setting) {
    con.settings().*setting = value;
  }
  ~SettingGuard() { con_.settings().*setting_ = value_; }
  SettingGuard(const SettingGuard&) = delete;
  SettingGuard& operator=(const SettingGuard&) = delete;

 private:
  Console& con_;
  Setting setting_;
  bool value_;  // the setting before
};

// The binding of one key: given back as it was, or unbound when it was not
// bound. Made with an action, it binds that action for the scope.
class KeyGuard {
 public:
  KeyGuard(Console& con, int key) : con_(con), key_(key), action_(con.TakeBinding(key)) {}
  KeyGuard(Console& con, int key, Console::Action action) : KeyGuard(con, key) { con.SetKey(key, std::move(action)); }
  ~KeyGuard() { con_.Rebind(key_, std::move(action_)); }
  KeyGuard(const KeyGuard&) = delete;
  KeyGuard& operator=(const KeyGuard&) = delete;

 private:
  Console& con_;
  int key_;
  Console::Binding action_;  // the binding before (the same action), or null
};

}  // namespace veldor::console
