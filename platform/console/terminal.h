#pragma once
// The console device of a real terminal, through ncursesw.

#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "platform/console/backend.h"

namespace veldor::console {

// Restores the terminal when the process dies of a fatal signal (SIGSEGV,
// SIGABRT, SIGTERM, SIGINT, SIGBUS, SIGFPE, SIGHUP): the handler ends curses
// mode, then the signal is raised again with its default action.  The
// previous handlers come back when the guard goes.
class TerminalGuard {
 public:
  TerminalGuard();
  ~TerminalGuard();
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;

 private:
  std::map<int, struct sigaction> previous_;  // signal -> handler before ours
};

// A back end on a terminal: code page 850 shown as Unicode, 16 colours and
// blink, keys and mouse turned into the codes of keys.h.
class TerminalBackend : public Backend {
 public:
  struct Options {
    FILE* out = nullptr;       // the terminal written to; nullptr = standard output
    FILE* in = nullptr;        // where keys are read; nullptr = standard input
    std::string term;          // terminal type; empty = $TERM
    int esc_delay_ms = 25;     // how long Esc waits for the rest of a key sequence
    bool signal_guard = true;  // install a TerminalGuard
    // Shown instead of the screen while the terminal is smaller than 80 x 25.
    std::string too_small_message = "The screen needs 80 x 25 cells. Enlarge the window, or press Esc.";
  };

  // Starts curses mode on the terminal.  Throws std::runtime_error when the
  // terminal cannot be used (no such terminal type, not a terminal).
  explicit TerminalBackend(Options options);
  TerminalBackend();
  // Leaves curses mode: the terminal is as it was before.
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  void Present(const Screen& s) override;
  // While the terminal is smaller than 80 x 25 only a resize or Esc is
  // taken (Esc is returned).
  int ReadKey(int timeout_ms) override;
  // The terminal bell; frequency and duration cannot be honoured.
  void Tone(double frequency, double duration) override;
  bool IsColor() const override;
  int MouseRow() const override { return mouse_row_; }
  int MouseCol() const override { return mouse_col_; }
  void EnableMouse(bool on) override;

  // Forgets what the terminal shows, so that the next Present draws every cell.
  void Invalidate();

 private:
  struct Curses;  // the curses screen and what was learnt of the terminal
  bool TooSmall() const;
  void ShowTooSmall();
  void Draw(const Screen& s, bool all);
  int Translate(int result, unsigned int ch);

  Options options_;
  std::unique_ptr<TerminalGuard> guard_;
  std::unique_ptr<Curses> curses_;
  Screen shown_;              // what the terminal shows now
  bool shown_valid_ = false;  // false: shown_ is unknown, draw every cell
  Screen last_;               // the last model presented (drawn again after a resize)
  int mouse_row_ = -1, mouse_col_ = -1;
};

}  // namespace veldor::console
