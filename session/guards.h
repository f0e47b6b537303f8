#pragma once
// Scoped guards over the session's work areas; the console's own guards
// (colour, cursor, settings, key bindings, display bursts) are in
// platform/console/guards.h, included here so that a screen includes one
// header for all of them.

#include "platform/common/scope_exit.h"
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

// A work area opened for the length of a scope: closed when the scope ends
// (closing writes the record buffer back; see ScopeExit for a failure).
class CloseGuard : ScopeExit {
 public:
  CloseGuard(Session& s, int area) : ScopeExit([&s, area] { s.ws.Close(area); }) {}
};

}  // namespace veldor
