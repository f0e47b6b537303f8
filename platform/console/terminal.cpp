#include "platform/console/terminal.h"

// Wide-character curses; the X/Open names must be visible.
#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#include <langinfo.h>
#include <unistd.h>
#include <ncursesw/curses.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/common/cp850.h"
#include "platform/console/attr.h"
#include "platform/console/keys.h"

namespace veldor::console {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGTERM, SIGINT, SIGBUS, SIGFPE, SIGHUP};

extern "C" void RestoreTerminalAndDie(int sig) {
  // The disposition is back to the default (SA_RESETHAND): raising again
  // ends the process the way the signal meant to, with the terminal usable.
  endwin();
  raise(sig);
}

// Curses colour number of each text-mode colour (the two orders differ:
// text mode counts blue as 1, curses counts red as 1).
constexpr short kCursesColor[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

bool CodesetIsUtf8() {
  const char* cs = nl_langinfo(CODESET);
  return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

TerminalGuard::TerminalGuard() {
  for (int sig : kFatalSignals) {
    struct sigaction action {};
    action.sa_handler = RestoreTerminalAndDie;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    struct sigaction old {};
    if (sigaction(sig, &action, &old) == 0) previous_[sig] = old;
  }
}

TerminalGuard::~TerminalGuard() {
  for (const auto& [sig, old] : previous_) sigaction(sig, &old, nullptr);
}

struct TerminalBackend::Curses {
  SCREEN* screen = nullptr;
  bool color = false;    // the terminal shows colours
  bool sixteen = false;  // bright colours are colours 8..15 (else shown bold)
  int cursor = -1;       // cursor visibility last set (-1 unknown)
  bool too_small_shown = false;
  std::map<int, int> extra_keys;  // curses code of Ctrl+arrow-like keys -> key code

  ~Curses() {
    if (screen) {
      endwin();
      delscreen(screen);
    }
  }

  // The curses attributes and colour pair of a cell attribute.
  void Convert(uint8_t a, attr_t& attrs, short& pair) const {
    const int fg = attr::Fore(a), bg = attr::Back(a);
    attrs = attr::Blinks(a) ? A_BLINK : A_NORMAL;
    pair = 0;
    if (color) {
      if (sixteen) {
        pair = short(1 + bg * 16 + fg);
      } else {
        pair = short(1 + bg * 8 + (fg & 7));
        if (fg & attr::kBright) attrs |= A_BOLD;
      }
      return;
    }
    // Monochrome: light on dark stays plain, a light background is reverse
    // video, blue on black is the classic underline.
    if (bg != 0) attrs |= A_REVERSE;
    if (fg & attr::kBright) attrs |= A_BOLD;
    if ((fg & 7) == attr::kBlue && bg == 0) attrs |= A_UNDERLINE;
  }
};

TerminalBackend::TerminalBackend() : TerminalBackend(Options{}) {}

TerminalBackend::TerminalBackend(Options options) : options_(std::move(options)), curses_(std::make_unique<Curses>()) {
  if (!CodesetIsUtf8()) {
    if (!std::setlocale(LC_CTYPE, "") || !CodesetIsUtf8()) std::setlocale(LC_CTYPE, "C.UTF-8");
  }
  std::string term = options_.term;
  if (term.empty()) {
    const char* env = std::getenv("TERM");
    if (!env || !*env) throw std::runtime_error("cannot start the screen: TERM is not set");
    term = env;
  }
  FILE* out = options_.out ? options_.out : stdout;
  FILE* in = options_.in ? options_.in : stdin;
  curses_->screen = newterm(term.c_str(), out, in);
  if (!curses_->screen) throw std::runtime_error("cannot start the screen on terminal type \"" + term + "\"");
  set_term(curses_->screen);
  // Output that is not a terminal (a file, a pipe) has no size of its own:
  // it gets the model's, instead of the terminal type's default.
  if (!isatty(fileno(out))) resizeterm(Screen::kRows, Screen::kCols);
  if (options_.signal_guard) guard_ = std::make_unique<TerminalGuard>();

  raw();  // Ctrl-C, Ctrl-S, Ctrl-Z... are keys of the system, not signals
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  set_escdelay(options_.esc_delay_ms);
  mouseinterval(0);

  if (has_colors() && start_color() == OK) {
    curses_->color = true;
    curses_->sixteen = COLORS >= 16 && COLOR_PAIRS >= 1 + 8 * 16;
    const int fgs = curses_->sixteen ? 16 : 8;
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < fgs; ++fg)
        init_pair(short(1 + bg * fgs + fg), short(kCursesColor[fg & 7] + (fg & 8)), kCursesColor[bg]);
  }

  // Ctrl with the cursor keys has no standard key code; terminals that know
  // them describe them under these extended names.
  const std::pair<const char*, int> kExtended[] = {{"kLFT5", key::kCtrlLeft}, {"kRIT5", key::kCtrlRight},
                                                   {"kHOM5", key::kCtrlHome}, {"kEND5", key::kCtrlEnd},
                                                   {"kPRV5", key::kCtrlPgUp}, {"kNXT5", key::kCtrlPgDn}};
  for (const auto& [name, code] : kExtended) {
    char* seq = tigetstr(const_cast<char*>(name));
    if (seq == nullptr || seq == reinterpret_cast<char*>(-1)) continue;
    const int curses_code = key_defined(seq);
    if (curses_code > 0) curses_->extra_keys[curses_code] = code;
  }
  // Terminals disagree on Home and End (and multiplexers answer with yet
  // another form): teach curses the usual sequences its description lacks.
  const std::pair<const char*, int> kAliases[] = {{"\033[1~", KEY_HOME}, {"\033[7~", KEY_HOME}, {"\033[H", KEY_HOME},
                                                  {"\033OH", KEY_HOME},  {"\033[4~", KEY_END},  {"\033[8~", KEY_END},
                                                  {"\033[F", KEY_END},   {"\033OF", KEY_END}};
  for (const auto& [seq, code] : kAliases)
    if (key_defined(seq) == 0) define_key(seq, code);
  erase();
  refresh();
}

TerminalBackend::~TerminalBackend() {
  if (curses_ && curses_->screen) {
    set_term(curses_->screen);
    mousemask(0, nullptr);
    curs_set(1);
  }
  curses_.reset();  // ends curses mode before the signal handlers go
  guard_.reset();
}

bool TerminalBackend::TooSmall() const {
  int rows = 0, cols = 0;
  getmaxyx(stdscr, rows, cols);
  return rows < Screen::kRows || cols < Screen::kCols;
}

void TerminalBackend::ShowTooSmall() {
  int rows = 0, cols = 0;
  getmaxyx(stdscr, rows, cols);
  attrset(A_NORMAL);
  erase();
  const std::string text =
      options_.too_small_message + " (" + std::to_string(cols) + " x " + std::to_string(rows) + ")";
  // Wrapped at word ends to the width there is.
  int row = 0;
  size_t pos = 0;
  const size_t width = size_t(std::max(cols, 1));
  while (pos < text.size() && row < rows) {
    size_t len = std::min(width, text.size() - pos);
    if (pos + len < text.size()) {
      const size_t space = text.rfind(' ', pos + len);
      if (space != std::string::npos && space > pos) len = space - pos;
    }
    mvaddnstr(row++, 0, text.c_str() + pos, int(len));
    pos += len;
    while (pos < text.size() && text[pos] == ' ') ++pos;
  }
  curs_set(0);
  curses_->cursor = 0;
  refresh();
  shown_valid_ = false;
  curses_->too_small_shown = true;
}

void TerminalBackend::Invalidate() { shown_valid_ = false; }

void TerminalBackend::Draw(const Screen& s, bool all) {
  if (all) {
    attrset(A_NORMAL);
    erase();
  }
  cchar_t cc;
  wchar_t text[2] = {0, 0};
  for (int r = 0; r < Screen::kRows; ++r) {
    for (int c = 0; c < Screen::kCols; ++c) {
      const Cell& cell = s.at(r, c);
      if (!all && cell == shown_.at(r, c)) continue;
      attr_t attrs;
      short pair;
      curses_->Convert(cell.attr, attrs, pair);
      text[0] = cell.ch == 0 ? L' ' : wchar_t(cp850::ToGlyph(cell.ch));
      setcchar(&cc, text, attrs, pair, nullptr);
      // The bottom-right cell reports an error (the cursor cannot move past
      // it) yet is drawn.
      mvadd_wch(r, c, &cc);
    }
  }
  const int want_cursor = s.cursor_visible ? 1 : 0;
  if (want_cursor != curses_->cursor) {
    curs_set(want_cursor);
    curses_->cursor = want_cursor;
  }
  move(std::clamp(s.cursor_row, 0, Screen::kRows - 1), std::clamp(s.cursor_col, 0, Screen::kCols - 1));
  refresh();
  shown_ = s;
  shown_valid_ = true;
}

void TerminalBackend::Present(const Screen& s) {
  last_ = s;
  if (TooSmall()) {
    if (!curses_->too_small_shown) ShowTooSmall();
    return;
  }
  curses_->too_small_shown = false;
  Draw(s, !shown_valid_);
}

int TerminalBackend::ReadKey(int timeout_ms) {
  const int64_t deadline = timeout_ms < 0 ? 0 : NowMs() + timeout_ms;
  for (;;) {
    if (TooSmall() && !curses_->too_small_shown) ShowTooSmall();
    int wait = -1;
    if (timeout_ms >= 0) wait = int(std::max<int64_t>(0, deadline - NowMs()));
    wtimeout(stdscr, wait);
    wint_t ch = 0;
    const int result = wget_wch(stdscr, &ch);
    if (result == ERR) {
      if (timeout_ms >= 0 && NowMs() >= deadline) return 0;
      continue;  // interrupted: wait again for what is left
    }
    if (result == KEY_CODE_YES && ch == KEY_RESIZE) {
      if (!TooSmall()) {
        curses_->too_small_shown = false;
        shown_valid_ = false;
        Draw(last_, true);
      } else {
        ShowTooSmall();
      }
      continue;
    }
    const int k = Translate(result, ch);
    if (curses_->too_small_shown) {
      if (k == key::kEsc) return k;
      continue;
    }
    if (k != 0) return k;
  }
}

int TerminalBackend::Translate(int result, unsigned int ch) {
  if (result == OK) {
    switch (ch) {
      case '\r':
      case '\n': return key::kEnter;
      case 127: return key::kBackspace;  // what most terminals send for Backspace
      case 0: return 0;
      default: break;
    }
    if (ch < 128) return int(ch);
    const int b = cp850::FromUnicode(char32_t(ch));
    return b >= 128 ? b : 0;  // characters code page 850 lacks are ignored
  }
  switch (ch) {
    case KEY_UP: return key::kUp;
    case KEY_DOWN: return key::kDown;
    case KEY_LEFT: return key::kLeft;
    case KEY_RIGHT: return key::kRight;
    case KEY_HOME:
    case KEY_A1:
    case KEY_FIND: return key::kHome;
    case KEY_END:
    case KEY_C1:
    case KEY_LL:
    case KEY_SELECT: return key::kEnd;
    case KEY_PPAGE:
    case KEY_A3: return key::kPgUp;
    case KEY_NPAGE:
    case KEY_C3: return key::kPgDn;
    case KEY_IC: return key::kIns;
    case KEY_DC: return key::kDel;
    case KEY_BACKSPACE: return key::kBackspace;
    case KEY_ENTER: return key::kEnter;
    case KEY_BTAB: return key::kShiftTab;
    case KEY_MOUSE: {
      MEVENT ev;
      if (getmouse(&ev) != OK) return 0;
      int k = 0;
      if (ev.bstate & (BUTTON1_PRESSED | BUTTON1_CLICKED))
        k = key::kLeftClick;
      else if (ev.bstate & (BUTTON3_PRESSED | BUTTON3_CLICKED))
        k = key::kRightClick;
      if (k != 0) {
        mouse_row_ = ev.y;
        mouse_col_ = ev.x;
      }
      return k;
    }
    default: break;
  }
  for (int n = 1; n <= 10; ++n)
    if (ch == unsigned(KEY_F(n))) return key::F(n);
  const auto it = curses_->extra_keys.find(int(ch));
  return it == curses_->extra_keys.end() ? 0 : it->second;
}

void TerminalBackend::Tone(double, double) { beep(); }

bool TerminalBackend::IsColor() const { return curses_->color; }

void TerminalBackend::EnableMouse(bool on) {
  mousemask(on ? (BUTTON1_PRESSED | BUTTON1_CLICKED | BUTTON3_PRESSED | BUTTON3_CLICKED) : 0, nullptr);
}

}  // namespace veldor::console
