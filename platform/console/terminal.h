#pragma once
// The console device of a real terminal, through ncursesw.

#include <csignal>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <memory>
#include <string>

#include "platform/console/backend.h"
#include "platform/console/key_reader.h"

namespace veldor::console {

// Restores the terminal when the process dies of a fatal signal (SIGSEGV,
// SIGABRT, SIGTERM, SIGINT, SIGBUS, SIGFPE): the handler ends curses mode,
// then the signal is raised again with its default action. SIGHUP (the
// terminal gone) is ignored: the key wait then meets the input's end
// (InputClosed). The previous handlers come back when the guard goes.
class TerminalGuard {
 public:
  TerminalGuard();
  ~TerminalGuard();
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;

 private:
  std::map<int, struct sigaction> previous_;  // signal -> handler before ours
};

// Why the terminal cannot be used; thrown by TerminalBackend's constructor.
class TerminalUnusable : public std::runtime_error {
 public:
  enum class Reason {
    kNoType,       // TERM is not set
    kUnknownType,  // no description of the terminal type on this system
  };
  TerminalUnusable(Reason reason, std::string type)
      : std::runtime_error(reason == Reason::kNoType ? "cannot start the screen: TERM is not set"
                                                     : "cannot start the screen on terminal type \"" + type + "\""),
        reason_(reason),
        type_(std::move(type)) {}
  Reason reason() const { return reason_; }
  const std::string& type() const { return type_; }  // the type asked for ("" when none)

 private:
  Reason reason_;
  std::string type_;
};

// A back end on a terminal: code page 850 shown as Unicode, 16 colours and
// blink, keys and mouse turned into the codes of keys.h.
class TerminalBackend : public Backend {
 public:
  struct Options {
    FILE* out = nullptr;       // the terminal written to; nullptr = standard output
    FILE* in = nullptr;        // where keys are read; nullptr = standard input
    std::string term;          // terminal type; empty = $TERM
    int esc_delay_ms = 25;     // how long Esc, and each byte of a key sequence, waits for the next
    bool signal_guard = true;  // install a TerminalGuard
    // A terminal smaller than 80 x 25 at the start is asked to take that
    // size (the window-size request of xterm-like terminals).
    bool ask_for_size = true;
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
  // taken (Esc is returned). Ctrl-L draws the whole screen again and is no
  // key; a character code page 850 cannot hold is refused with a beep.
  // Throws InputClosed when the input has ended.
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
  class Input;    // the bytes of the terminal
  bool TooSmall() const;
  void ShowTooSmall();
  void Draw(const Screen& s, bool all);
  // Follows a change of the terminal's size: the screen drawn again.
  void CheckSize();
  // The whole screen drawn again, the terminal cleared first.
  void Redraw();

  Options options_;
  std::unique_ptr<TerminalGuard> guard_;
  std::unique_ptr<Curses> curses_;
  std::unique_ptr<Input> input_;
  std::unique_ptr<KeyReader> reader_;
  Screen shown_;              // what the terminal shows now
  bool shown_valid_ = false;  // false: shown_ is unknown, draw every cell
  Screen last_;               // the last model presented (drawn again after a resize)
  int mouse_row_ = -1, mouse_col_ = -1;
};

}  // namespace veldor::console
