#pragma once
// An action run when a scope ends, however it ends.

#include <exception>
#include <functional>
#include <utility>

namespace veldor {

// Runs its action when it goes out of scope: on a return as after an
// exception. Should the action fail on the normal path its error goes on to
// the caller; during an unwinding it gives way to the error already on its
// way, which says more of what went wrong.
class ScopeExit {
 public:
  explicit ScopeExit(std::function<void()> action)
      : action_(std::move(action)), unwinding_(std::uncaught_exceptions()) {}
  ~ScopeExit() noexcept(false) {
    if (std::uncaught_exceptions() > unwinding_) {
      try {
        action_();
      } catch (...) {
      }
      return;
    }
    action_();
  }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  std::function<void()> action_;
  int unwinding_;  // exceptions in flight when the scope began
};

}  // namespace veldor
