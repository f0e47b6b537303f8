#include "platform/console/terminal.h"

#include <stdexcept>

namespace veldor::console {

struct TerminalBackend::Curses {};

TerminalGuard::TerminalGuard() {}
TerminalGuard::~TerminalGuard() {}

TerminalBackend::TerminalBackend() : TerminalBackend(Options{}) {}
TerminalBackend::TerminalBackend(Options options) : options_(std::move(options)) {
  throw std::runtime_error("terminal back end not ready yet");
}
TerminalBackend::~TerminalBackend() = default;
void TerminalBackend::Present(const Screen& s) { last_ = s; }
int TerminalBackend::ReadKey(int) { return 0; }
void TerminalBackend::Tone(double, double) {}
bool TerminalBackend::IsColor() const { return false; }
void TerminalBackend::EnableMouse(bool) {}
void TerminalBackend::Invalidate() { shown_valid_ = false; }

}  // namespace veldor::console
