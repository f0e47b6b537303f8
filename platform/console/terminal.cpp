#include "platform/console/terminal.h"

// Wide-character curses; the X/Open names must be visible.
#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <ncursesw/curses.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "platform/common/cp850.h"
#include "platform/console/attr.h"
#include "platform/console/keys.h"

namespace veldor::console {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGTERM, SIGINT, SIGBUS, SIGFPE};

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

// The key strings of a terminal description and the keys they are; a
// string the common sequences read otherwise is read as the description
// says.
constexpr std::pair<const char*, int> kDescribedKeys[] = {
    {"kcuu1", key::kUp},
    {"kcud1", key::kDown},
    {"kcub1", key::kLeft},
    {"kcuf1", key::kRight},
    {"khome", key::kHome},
    {"kend", key::kEnd},
    {"kpp", key::kPgUp},
    {"knp", key::kPgDn},
    {"kich1", key::kIns},
    {"kdch1", key::kDel},
    {"kcbt", key::kShiftTab},
    {"kent", key::kEnter},
    {"ka1", key::kHome},
    {"kc1", key::kEnd},
    {"ka3", key::kPgUp},
    {"kc3", key::kPgDn},
    {"kfnd", key::kHome},
    {"kslt", key::kEnd},
    {"kb2", 0},
    {"kf1", key::kF1},
    {"kf2", key::kF2},
    {"kf3", key::kF3},
    {"kf4", key::kF4},
    {"kf5", key::kF5},
    {"kf6", key::kF6},
    {"kf7", key::kF7},
    {"kf8", key::kF8},
    {"kf9", key::kF9},
    {"kf10", key::kF10},
    {"kLFT5", key::kCtrlLeft},
    {"kRIT5", key::kCtrlRight},
    {"kHOM5", key::kCtrlHome},
    {"kEND5", key::kCtrlEnd},
    {"kPRV5", key::kCtrlPgUp},
    {"kNXT5", key::kCtrlPgDn},
};

// The escape sequences the current terminal's description gives its keys.
std::map<std::string, int> DescribedKeys() {
  std::map<std::string, int> out;
  for (const auto& [name, code] : kDescribedKeys) {
    const char* seq = tigetstr(const_cast<char*>(name));
    if (seq == nullptr || seq == reinterpret_cast<char*>(-1) || seq[0] != '\033' || seq[1] == 0) continue;
    out.emplace(seq, code);  // the first name of a string wins
  }
  return out;
}

}  // namespace

// The terminal's bytes, read as they come (curses reads none of them):
// waits are cut into short slices, so that a change of the window's size
// is followed while a key is awaited.
class TerminalBackend::Input : public ByteSource {
 public:
  Input(int fd, std::function<void()> on_wait) : fd_(fd), on_wait_(std::move(on_wait)) {}

  int Next(int timeout_ms) override {
    if (pos_ < len_) return buf_[pos_++];
    const int64_t deadline = timeout_ms < 0 ? 0 : NowMs() + timeout_ms;
    for (;;) {
      int slice = kSliceMs;
      if (timeout_ms >= 0) slice = int(std::clamp<int64_t>(deadline - NowMs(), 0, kSliceMs));
      pollfd p{fd_, POLLIN, 0};
      const int ready = poll(&p, 1, slice);
      if (ready < 0 && errno != EINTR) throw InputClosed();
      if (ready > 0) {
        const ssize_t n = read(fd_, buf_, sizeof buf_);
        if (n > 0) {
          len_ = size_t(n);
          pos_ = 0;
          return buf_[pos_++];
        }
        // End of file, or a terminal that went away (EIO), or no input at all.
        if (n == 0 || (errno != EINTR && errno != EAGAIN)) throw InputClosed();
      }
      if (on_wait_) on_wait_();
      if (timeout_ms >= 0 && NowMs() >= deadline) return kNone;
    }
  }

 private:
  static constexpr int kSliceMs = 100;
  int fd_;
  std::function<void()> on_wait_;
  unsigned char buf_[256];
  size_t len_ = 0, pos_ = 0;
};

TerminalGuard::TerminalGuard() {
  for (int sig : kFatalSignals) {
    struct sigaction action {};
    action.sa_handler = RestoreTerminalAndDie;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    struct sigaction old {};
    if (sigaction(sig, &action, &old) == 0) previous_[sig] = old;
  }
  // A terminal that goes away (a closed window, a dropped connection) ends
  // the input: the next key wait reads that end and the program ends as
  // cleanly as at any other failure, instead of dying where it stands.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction old {};
  if (sigaction(SIGHUP, &ignore, &old) == 0) previous_[SIGHUP] = old;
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
  int out_fd = -1;  // the terminal written to, when it is one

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
    if (!env || !*env) throw TerminalUnusable(TerminalUnusable::Reason::kNoType, "");
    term = env;
  }
  FILE* out = options_.out ? options_.out : stdout;
  FILE* in = options_.in ? options_.in : stdin;
  curses_->screen = newterm(term.c_str(), out, in);
  if (!curses_->screen) throw TerminalUnusable(TerminalUnusable::Reason::kUnknownType, term);
  set_term(curses_->screen);
  // Output that is not a terminal (a file, a pipe) has no size of its own:
  // it gets the model's, instead of the terminal type's default.
  if (!isatty(fileno(out)))
    resizeterm(Screen::kRows, Screen::kCols);
  else
    curses_->out_fd = fileno(out);
  if (options_.signal_guard) guard_ = std::make_unique<TerminalGuard>();

  raw();  // Ctrl-C, Ctrl-S, Ctrl-Z... are keys of the system, not signals
  noecho();
  nonl();
  keypad(stdscr, TRUE);  // the keypad in application mode: its keys are told from the digits
  meta(stdscr, TRUE);
  mouseinterval(0);
  typeahead(-1);  // every drawing goes out whole, keys waiting or not

  if (has_colors() && start_color() == OK) {
    curses_->color = true;
    curses_->sixteen = COLORS >= 16 && COLOR_PAIRS >= 1 + 8 * 16;
    const int fgs = curses_->sixteen ? 16 : 8;
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < fgs; ++fg)
        init_pair(short(1 + bg * fgs + fg), short(kCursesColor[fg & 7] + (fg & 8)), kCursesColor[bg]);
  }

  input_ = std::make_unique<Input>(fileno(in), [this] { CheckSize(); });
  reader_ = std::make_unique<KeyReader>(*input_, DescribedKeys(), options_.esc_delay_ms);
  erase();
  refresh();
  // Windows open at 80 x 24 more often than not: an xterm-like terminal
  // takes the size it is asked for, and the resize that follows draws the
  // screen; the Linux console has no such request.
  if (options_.ask_for_size && curses_->out_fd >= 0 && TooSmall() && term.rfind("linux", 0) != 0) {
    const std::string ask = "\033[8;" + std::to_string(std::max(LINES, int(Screen::kRows))) + ";" +
                            std::to_string(std::max(COLS, int(Screen::kCols))) + "t";
    if (write(curses_->out_fd, ask.data(), ask.size()) < 0) {
      // The message about the size stays; nothing else to do.
    }
  }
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

void TerminalBackend::CheckSize() {
  if (curses_->out_fd < 0) return;
  winsize size{};
  if (ioctl(curses_->out_fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
  if (size.ws_row == LINES && size.ws_col == COLS) return;
  resizeterm(size.ws_row, size.ws_col);
  if (!TooSmall()) {
    curses_->too_small_shown = false;
    shown_valid_ = false;
    Draw(last_, true);
  } else {
    ShowTooSmall();
  }
}

void TerminalBackend::Redraw() {
  clearok(curscr, TRUE);  // whatever another program wrote goes too
  if (TooSmall()) {
    ShowTooSmall();
    return;
  }
  curses_->too_small_shown = false;
  Draw(last_, true);
}

int TerminalBackend::ReadKey(int timeout_ms) {
  constexpr int kRedrawKey = key::Ctrl('L');
  const int64_t deadline = timeout_ms < 0 ? 0 : NowMs() + timeout_ms;
  for (;;) {
    CheckSize();
    if (TooSmall() && !curses_->too_small_shown) ShowTooSmall();
    int wait = -1;
    if (timeout_ms >= 0) wait = int(std::max<int64_t>(0, deadline - NowMs()));
    const KeyReader::Kind kind = reader_->Read(wait);
    if (kind == KeyReader::Kind::kTimeout) {
      if (timeout_ms >= 0 && NowMs() >= deadline) return 0;
      continue;
    }
    if (kind == KeyReader::Kind::kRefused) {
      beep();  // a character the tables cannot hold: typed in vain, and heard so
      continue;
    }
    const int k = reader_->key();
    if (k == kRedrawKey) {
      Redraw();
      continue;
    }
    if (curses_->too_small_shown) {
      if (k == key::kEsc) return k;
      continue;
    }
    if (k == key::kLeftClick || k == key::kRightClick) {
      mouse_row_ = reader_->mouse_row();
      mouse_col_ = reader_->mouse_col();
    }
    return k;
  }
}

void TerminalBackend::Tone(double, double) { beep(); }

bool TerminalBackend::IsColor() const { return curses_->color; }

void TerminalBackend::EnableMouse(bool on) {
  mousemask(on ? (BUTTON1_PRESSED | BUTTON1_CLICKED | BUTTON3_PRESSED | BUTTON3_CLICKED) : 0, nullptr);
}

}  // namespace veldor::console
