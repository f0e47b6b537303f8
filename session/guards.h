#pragma once
// Scoped guards over the session's work areas; the console's own guards
// (colour, cursor, settings, key bindings, display bursts) are in
// platform/console/guards.h, included here so that a screen includes one
// header for all of them.

#include <exception>

#include "platform/console/guards.h"
#include "session/session.h"

namespace veldor {

// The selected work area: selected again when the scope ends.
class AreaGuard {
 public:
  explicit AreaGuard(Session& s) : s_(s), area_(s.ws.Selected()) {}
  ~AreaGuard() { s_.ws.Select(area_); }
  AreaGuard(const AreaGuard&) = delete;
  AreaGuard& operator=(const AreaGuard&) = delete;

 private:
  Session& s_;
  int area_;
};

// Whether Esc ends the form read (GetList::escape): set for the scope and
// given back afterwards.
class EscapeGuard {
 public:
  EscapeGuard(Session& s, bool allowed) : s_(s), allowed_(s.GetList.escape()) { s.GetList.set_escape(allowed); }
  ~EscapeGuard() { s_.GetList.set_escape(allowed_); }
  EscapeGuard(const EscapeGuard&) = delete;
  EscapeGuard& operator=(const EscapeGuard&) = delete;

 private:
  Session& s_;
  bool allowed_;  // the setting before
};

// A work area opened for the length of a scope: closed when the scope ends.
// Closing writes the record buffer back; should that fail on the normal
// path the error goes on to the caller, while during an unwinding it is
// dropped in favour of the error already on its way (the area is closed
// all the same).
class CloseGuard {
 public:
  CloseGuard(Session& s, int area) : s_(s), area_(area), unwinding_(std::uncaught_exceptions()) {}
  ~CloseGuard() noexcept(false) {
    if (std::uncaught_exceptions() > unwinding_) {
      try {
        s_.ws.Close(area_);
      } catch (...) {
      }
      return;
    }
    s_.ws.Close(area_);
  }
  CloseGuard(const CloseGuard&) = delete;
  CloseGuard& operator=(const CloseGuard&) = delete;

 private:
  Session& s_;
  int area_;
  int unwinding_;  // exceptions in flight when the guard was made
};

}  // namespace veldor
