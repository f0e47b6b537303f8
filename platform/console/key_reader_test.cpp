// The terminal back end's key reader on a pseudo-terminal: the bytes each
// terminal type sends for its keys, written to the terminal's other side,
// read back through TerminalBackend::ReadKey.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/console/keys.h"
#include "platform/console/terminal.h"

namespace veldor::console {
namespace {

using namespace std::chrono_literals;

// A terminal back end on a pseudo-terminal of `rows` x `cols`: what it
// writes is collected, keys are typed on the other side.
class PtyTerminal {
 public:
  // openpty either gives both ends with the requested size or throws before any thread starts.
  // signal_guard is off, so no process-wide handlers are installed.
  explicit PtyTerminal(const std::string& term, int rows = 25, int cols = 80) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("no pseudo-terminal");
    // Started before the back end exists, so whatever the constructor writes, such as a size
    // request, is collected for the first Written.
    drain_ = std::thread([this] { Drain(); });
    // Each FILE gets its own duplicate descriptor, so each fclose closes only its own; slave_ is
    // closed separately.
    out_ = fdopen(dup(slave_), "w");
    in_ = fdopen(dup(slave_), "r");
    TerminalBackend::Options options;
    options.out = out_;
    options.in = in_;
    options.term = term;
    options.signal_guard = false;
    options.too_small_message = "TOO SMALL";
    backend = std::make_unique<TerminalBackend>(options);
  }
  ~PtyTerminal() {
    // The back end goes first, while the drain thread still reads master_, so its last output is
    // not left unread. Only then is the thread stopped and the descriptors closed. master_ is -1
    // after HangUp.
    backend.reset();
    stop_ = true;
    drain_.join();
    std::fclose(out_);
    std::fclose(in_);
    close(slave_);
    if (master_ >= 0) close(master_);
  }
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  void Type(const std::string& bytes) {
    // Bytes written to the master side arrive as input on the slave side, where the back end reads
    // them. A short write throws.
    if (write(master_, bytes.data(), bytes.size()) != ssize_t(bytes.size())) throw std::runtime_error("type");
  }
  // Types `first`, and `then` a while later, as the program waits for keys.
  std::thread TypeWithPause(const std::string& first, const std::string& then) {
    Type(first);
    return std::thread([this, then] {
      std::this_thread::sleep_for(100ms);
      Type(then);
    });
  }
  // The keys read until `end` comes (not included), each waited for at most a second.
  std::vector<int> KeysUntil(int end) {
    std::vector<int> keys;
    for (int i = 0; i < 20; ++i) {
      const int k = backend->ReadKey(1000);
      if (k == end || k == 0) break;
      keys.push_back(k);
    }
    return keys;
  }
  // What the back end wrote since the last call.
  std::string Written() {
    // The pause lets the drain thread collect output still on its way. exchange empties the
    // buffer, so a call made only to discard earlier output makes the next one return just what
    // followed.
    std::this_thread::sleep_for(50ms);
    const std::lock_guard lock(mutex_);
    return std::exchange(written_, {});
  }
  void Resize(int rows, int cols) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    // Sets the size seen on the slave side; the result is not checked. The tests then call ReadKey
    // so the back end can take in the new size.
    ioctl(master_, TIOCSWINSZ, &size);
  }
  // The drain thread is stopped before master_ closes, so it never polls a closed descriptor. The
  // empty thread keeps the destructor's join valid, and -1 keeps the destructor from closing
  // master_ twice. With the master closed, the slave's input ends.
  void HangUp() {
    stop_ = true;
    drain_.join();
    drain_ = std::thread([] {});
    close(master_);
    master_ = -1;
  }

  std::unique_ptr<TerminalBackend> backend;

 private:
  // The 20 ms poll bounds how long stop_ takes to be seen. Failed or empty reads are ignored. The
  // mutex is shared with Written.
  void Drain() {
    char buf[4096];
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) continue;
      const std::lock_guard lock(mutex_);
      written_.append(buf, size_t(n));
    }
  }

  int master_ = -1, slave_ = -1;
  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
  std::thread drain_;
  // Written by the test thread in the destructor and HangUp, and read by the drain thread.
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string written_;
};

struct Case {
  const char* what;
  std::string bytes;
  std::vector<int> keys;  // what the program gets; empty: nothing (dropped)
};

// The Esc byte that starts every sequence.
const std::string E = "\x1b";

// What xterm-like terminals send, which every terminal type may meet (a
// multiplexer passes the outer terminal's keys on).
std::vector<Case> CommonCases() {
  // An empty key list means the bytes must be swallowed whole, leaving nothing before the
  // sentinel. Modifiers that have no code of their own are dropped and the key is kept, as with
  // Shift-Up. A press report followed by its release yields one click key.
  return {
      {"Up, application mode", E + "OA", {key::kUp}},
      {"Down, normal mode", E + "[B", {key::kDown}},
      {"Right", E + "OC", {key::kRight}},
      {"Left", E + "[D", {key::kLeft}},
      {"Home", E + "OH", {key::kHome}},
      {"Home, vt220 form", E + "[1~", {key::kHome}},
      {"End", E + "[F", {key::kEnd}},
      {"End, vt220 form", E + "[4~", {key::kEnd}},
      {"Ins", E + "[2~", {key::kIns}},
      {"Del", E + "[3~", {key::kDel}},
      {"PgUp", E + "[5~", {key::kPgUp}},
      {"PgDn", E + "[6~", {key::kPgDn}},
      {"F1", E + "OP", {key::kF1}},
      {"F4", E + "OS", {key::kF4}},
      {"F5", E + "[15~", {key::kF5}},
      {"F6", E + "[17~", {key::kF6}},
      {"F10", E + "[21~", {key::kF10}},
      {"F11, no key of the table", E + "[23~", {}},
      {"F12, no key of the table", E + "[24~", {}},
      {"Shift-F2, no key of the table", E + "[1;2Q", {}},
      {"Ctrl-F5, no key of the table", E + "[15;5~", {}},
      {"Ctrl-Left", E + "[1;5D", {key::kCtrlLeft}},
      {"Ctrl-Right", E + "[1;5C", {key::kCtrlRight}},
      {"Ctrl-Home", E + "[1;5H", {key::kCtrlHome}},
      {"Ctrl-End", E + "[1;5F", {key::kCtrlEnd}},
      {"Ctrl-PgUp", E + "[5;5~", {key::kCtrlPgUp}},
      {"Ctrl-PgDn", E + "[6;5~", {key::kCtrlPgDn}},
      {"Shift-Up", E + "[1;2A", {key::kUp}},
      {"Alt-Left", E + "[1;3D", {key::kLeft}},
      {"Ctrl-Shift-Right", E + "[1;6C", {key::kCtrlRight}},
      {"Shift-Del", E + "[3;2~", {key::kDel}},
      {"Shift-Tab", E + "[Z", {key::kShiftTab}},
      {"keypad Enter", E + "OM", {key::kEnter}},
      {"keypad minus", E + "Om", {'-'}},
      {"keypad 5 without NumLock", E + "[E", {}},
      {"Enter, Backspace, Tab", "\r\x7f\t", {key::kEnter, key::kBackspace, key::kTab}},
      {"Ctrl-C and Ctrl-Z keep the table's meanings", "\x03\x1a", {key::kPgDn, key::kCtrlLeft}},
      {"accented letters", "\xc3\xa9\xc3\xa0", {0x82, 0x85}},
      {"an unknown sequence", E + "[99x", {}},
      {"a terminal's answer", E + "[?1;2c", {}},
      {"focus in", E + "[I", {}},
      {"Alt with a letter", E + "x", {}},
      {"Alt-Enter", E + "\r", {}},
      {"a click report", E + "[<0;5;3M" + E + "[<0;5;3m", {key::kLeftClick}},
      {"a wheel turn", E + "[<64;5;3M", {}},
      {"a click, oldest form", E + "[M" + "\x22\x25\x23" + E + "[M" + "\x23\x25\x23", {key::kRightClick}},
      {"a key after a sequence reads as itself", E + "[6;5~DUPONT", {key::kCtrlPgDn, 'D', 'U', 'P', 'O', 'N', 'T'}},
      {"a sequence broken by a control byte", E + "[1;\r", {key::kEnter}},
      {"a sequence broken by another", E + "[1;" + E + "[A", {key::kUp}},
  };
}

// Each terminal type's own strings, as its description gives them.
std::vector<Case> OwnCases(const std::string& term) {
  // The xterm, screen and tmux types reach the last line and get its two cases.
  if (term == "linux")
    return {{"F1", E + "[[A", {key::kF1}},
            {"F5", E + "[[E", {key::kF5}},
            {"Home", E + "[1~", {key::kHome}},
            {"Up", E + "[A", {key::kUp}}};
  if (term == "vt100")
    return {{"F5 of the description", E + "Ot", {key::kF5}},
            {"F10 of the description", E + "Ox", {key::kF10}},
            {"keypad Enter", E + "OM", {key::kEnter}}};
  if (term == "rxvt-unicode")
    return {{"Home", E + "[7~", {key::kHome}},
            {"End", E + "[8~", {key::kEnd}},
            {"F1", E + "[11~", {key::kF1}},
            {"Ctrl-Left", E + "Od", {key::kCtrlLeft}},
            {"Ctrl-Right", E + "Oc", {key::kCtrlRight}},
            {"Ctrl-Up", E + "Oa", {key::kUp}},
            {"Shift-Down", E + "[b", {key::kDown}},
            {"Ctrl-PgDn", E + "[6^", {key::kCtrlPgDn}},
            {"Ctrl-Home", E + "[7^", {key::kCtrlHome}},
            {"Shift-Ins", E + "[2$", {key::kIns}},
            {"Ctrl-Shift-End", E + "[8@", {key::kCtrlEnd}},
            {"Alt-Left", E + E + "[D", {key::kLeft}}};
  return {{"Up of the description", E + "OA", {key::kUp}}, {"F1 of the description", E + "OP", {key::kF1}}};
}

class KeyReaderPerTerm : public ::testing::TestWithParam<std::string> {};

// Every type meets both the common cases and its own, each followed by '#', so any leftover bytes
// or a stray Esc show up as extra keys.
TEST_P(KeyReaderPerTerm, EveryKeyArrivesAsItselfAndNoSequenceReadsAsEsc) {
  PtyTerminal t(GetParam());
  std::vector<Case> cases = CommonCases();
  for (Case& c : OwnCases(GetParam())) cases.push_back(std::move(c));
  for (const Case& c : cases) {
    // The sentinel right behind: what a sequence leaves over shows before it.
    t.Type(c.bytes + "#");
    EXPECT_EQ(t.KeysUntil('#'), c.keys) << c.what;
  }
}

// The '-' to '_' change is needed because test names may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Terminals, KeyReaderPerTerm,
                         ::testing::Values("xterm", "xterm-256color", "screen-256color", "tmux-256color", "linux",
                                           "vt100", "rxvt-unicode"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// The 1000 ms limit is longer than the reader's short wait, so a lone Esc must still come back as
// kEsc. Two Esc bytes give two keys.
TEST(KeyReaderTest, ALoneEscAndSequencesCutByTheTimeOut) {
  PtyTerminal t("screen-256color");
  t.Type(E);
  EXPECT_EQ(t.backend->ReadKey(1000), key::kEsc) << "Esc alone, after the short wait";
  t.Type(E + E);
  EXPECT_EQ(t.backend->ReadKey(1000), key::kEsc);
  EXPECT_EQ(t.backend->ReadKey(1000), key::kEsc) << "Esc twice";

  // A click report cut short, then a name typed: the name whole.
  std::thread typing = t.TypeWithPause(E + "[<0;0", "DUPONT#");
  EXPECT_EQ(t.KeysUntil('#'), (std::vector<int>{'D', 'U', 'P', 'O', 'N', 'T'}));
  typing.join();
  // The same with no pause between.
  t.Type(E + "[<0;0DUPONT#");
  EXPECT_EQ(t.KeysUntil('#'), (std::vector<int>{'D', 'U', 'P', 'O', 'N', 'T'}));

  // Any sequence cut by the time-out is dropped, the next key read as itself.
  for (const std::string& cut : {E + "[6;5", E + "O", E + "[", E + "[[", E + "[M\x20"}) {
    typing = t.TypeWithPause(cut, "O#");
    EXPECT_EQ(t.KeysUntil('#'), std::vector<int>{'O'}) << cut.substr(1);
    typing.join();
  }
}

TEST(KeyReaderTest, ACharacterCodePage850CannotHoldIsRefusedWithABeep) {
  PtyTerminal t("xterm-256color");
  // Discards the start-up output so that only the beeps are counted.
  t.Written();
  t.Type("\xc5\x93uvre \xe2\x82\xac \xf0\x9f\x98\x80 \xe2\x98\xba \xff#");  // œuvre € 😀 ☺ and a stray byte
  // Only the plain letters and the four blanks reach the program. œ, €, the emoji, ☺ and the stray
  // 0xFF byte, five characters, are each dropped with a beep.
  EXPECT_EQ(t.KeysUntil('#'), (std::vector<int>{'u', 'v', 'r', 'e', ' ', ' ', ' ', ' '}));
  const std::string written = t.Written();
  EXPECT_EQ(std::count(written.begin(), written.end(), '\a'), 5) << "one beep per refused character";
}

TEST(KeyReaderTest, ClicksReachTheProgramWithTheirCell) {
  for (const std::string& term : std::vector<std::string>{"xterm-256color", "screen-256color"}) {
    PtyTerminal t(term);
    t.Written();
    t.backend->EnableMouse(true);
    // Present sends the click-report request enabled just before; the test looks only for its
    // "1000h" part.
    t.backend->Present(Screen{});
    EXPECT_NE(t.Written().find("1000h"), std::string::npos) << term << ": the terminal is asked to report clicks";
    t.Type(E + "[<2;41;6M" + E + "[<2;41;6m");
    EXPECT_EQ(t.backend->ReadKey(1000), key::kRightClick) << term;
    // The SGR report counts from 1 and MouseRow and MouseCol count from 0, so column 41, row 6
    // gives row 5, column 40.
    EXPECT_EQ(t.backend->MouseRow(), 5);
    EXPECT_EQ(t.backend->MouseCol(), 40);
    t.Type(E + "[M" + "\x20\x2a\x23");
    EXPECT_EQ(t.backend->ReadKey(1000), key::kLeftClick) << term;
    EXPECT_EQ(t.backend->MouseRow(), 2);
    EXPECT_EQ(t.backend->MouseCol(), 9);
  }
}

// Ctrl-L is taken by the reader: nothing reaches the program, and the screen model is cleared and
// drawn again.
TEST(KeyReaderTest, CtrlLDrawsTheWholeScreenAgain) {
  PtyTerminal t("xterm-256color");
  Screen s;
  s.Write(3, 5, "FICHE CLIENT", 0x1F);
  t.backend->Present(s);
  t.Written();
  t.Type("\x0c#");
  EXPECT_EQ(t.KeysUntil('#'), std::vector<int>{}) << "Ctrl-L is no key";
  const std::string written = t.Written();
  EXPECT_NE(written.find("\x1b[H\x1b[2J"), std::string::npos) << "the terminal is cleared first";
  EXPECT_NE(written.find("FICHE CLIENT"), std::string::npos) << "then drawn from the model";
}

// A 24-row window gets a request for 25 rows at the start, and the back end shows its too-small
// message instead of the screen. Once the window is resized, a timed ReadKey returns 0 and the
// screen is drawn. A 30x100 window gets no request at all.
TEST(KeyReaderTest, AWindowOf24RowsIsAskedFor25AndDrawnWhenItTakesThem) {
  PtyTerminal t("xterm-256color", 24, 80);
  const std::string start = t.Written();
  EXPECT_NE(start.find("\x1b[8;25;80t"), std::string::npos);
  Screen s;
  s.Write(3, 5, "FICHE CLIENT", 0x1F);
  t.backend->Present(s);
  t.backend->ReadKey(200);
  EXPECT_EQ(t.Written().find("FICHE CLIENT"), std::string::npos) << "the message stays until the size is taken";

  t.Resize(25, 80);
  EXPECT_EQ(t.backend->ReadKey(300), 0);
  EXPECT_NE(t.Written().find("FICHE CLIENT"), std::string::npos) << "drawn once the window is big enough";

  PtyTerminal big("xterm-256color", 30, 100);
  EXPECT_EQ(big.Written().find("\x1b[8;"), std::string::npos) << "a window big enough is left as it is";
}

// ReadKey(-1) waits with no limit, so only the end of input can end it. The one-second check shows
// it ends at once. The /dev/null half shows that immediate end of input throws as well, both
// untimed and with a time-out.
TEST(KeyReaderTest, TheEndOfTheInputEndsTheWaitAtOnce) {
  {
    PtyTerminal t("xterm-256color");
    t.HangUp();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(t.backend->ReadKey(-1), InputClosed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  }
  FILE* out = std::tmpfile();
  FILE* in = std::fopen("/dev/null", "r");
  {
    TerminalBackend::Options options;
    options.out = out;
    options.in = in;
    options.term = "xterm-256color";
    options.signal_guard = false;
    // Scoped so the back end is destroyed before both files close.
    TerminalBackend backend(options);
    EXPECT_THROW(backend.ReadKey(-1), InputClosed);
    EXPECT_THROW(backend.ReadKey(0), InputClosed) << "a timed wait too";
  }
  std::fclose(out);
  std::fclose(in);
}

// No in or out is set: the constructor must throw TerminalUnusable naming the type. FAIL is
// reached only if it does not throw.
TEST(KeyReaderTest, AnUnsetOrUnknownTerminalTypeSaysWhich) {
  TerminalBackend::Options options;
  options.term = "foo-term";
  options.signal_guard = false;
  try {
    TerminalBackend backend(options);
    FAIL() << "no such terminal type";
  } catch (const TerminalUnusable& e) {
    EXPECT_EQ(e.reason(), TerminalUnusable::Reason::kUnknownType);
    EXPECT_EQ(e.type(), "foo-term");
  }
}

}  // namespace
}  // namespace veldor::console
