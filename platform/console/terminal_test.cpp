/*
 * Tests the terminal back end three ways. In-process, it presents models to a temporary file as an
 * xterm-256color terminal and checks the bytes sent. In a forked child killed by SIGTERM, it
 * checks that the terminal is restored. Finally, it runs the demo program in a private tmux
 * server, sending keys and reading the pane back.
 */
#include "platform/console/terminal.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>

#include "platform/console/attr.h"
#include "platform/console/console.h"
#include "platform/testing/testutil.h"

namespace veldor::console {
namespace {

// A terminal back end writing to a temporary file, reading keys from nowhere.
struct FileTerminal {
  // A temporary file is no terminal, so the back end sizes curses to 80 x 25 and never checks or
  // asks for a window size.
  FILE* out = std::tmpfile();
  // Reading /dev/null gives end of file at once, so these tests present screens but never read
  // keys.
  FILE* in = std::fopen("/dev/null", "r");
  std::unique_ptr<TerminalBackend> backend;

  FileTerminal() {
    TerminalBackend::Options options;
    options.out = out;
    options.in = in;
    options.term = "xterm-256color";
    // Leaves the test process's own signal handlers alone.
    options.signal_guard = false;
    backend = std::make_unique<TerminalBackend>(options);
  }
  ~FileTerminal() {
    // The back end goes first, because leaving curses mode still writes to out.
    backend.reset();
    std::fclose(out);
    std::fclose(in);
  }
  // Bytes written since the last call.
  std::string Written() {
    std::fflush(out);
    const long end = std::ftell(out);
    std::string text(size_t(end - mark), '\0');
    // The stream is left at its end again, since curses keeps appending there and a read must be
    // followed by a seek before the next write.
    std::fseek(out, mark, SEEK_SET);
    const size_t got = std::fread(text.data(), 1, text.size(), out);
    text.resize(got);
    std::fseek(out, end, SEEK_SET);
    mark = end;
    return text;
  }
  long mark = 0;
};

TEST(TerminalTest, ShowsCodePage850AsUnicodeAndRedrawsOnlyChangedCells) {
  FileTerminal t;
  // Drops what the constructor sent (its erase and refresh), so only the Present below is
  // measured.
  t.Written();
  Screen s;
  s.Fill(0, 0, 24, 79, 'x', attr::Make(attr::kWhite | attr::kBright, attr::kBlue));
  s.Write(3, 5, "\xC9\xCD\xBB Caf\x82 \xB0\xB2\xDB\x18\x19\x1F \xDD", 0x1F);
  t.backend->Present(s);
  const std::string full = t.Written();
  EXPECT_NE(full.find("╔═╗ Café ░▓█↑↓▼ ¦"), std::string::npos);  // 221 is not a block
  // A first Present draws all 2000 cells, at least one byte each, plus colour changes.
  EXPECT_GT(full.size(), 2000u);

  // Every cell equals what was shown, so Draw skips them all and only the cursor move and refresh
  // remain.
  t.backend->Present(s);
  EXPECT_LT(t.Written().size(), 16u) << "nothing changed: (almost) nothing sent";

  s.Write(20, 40, "\x85", 0x1F);
  t.backend->Present(s);
  const std::string one = t.Written();
  EXPECT_NE(one.find("à"), std::string::npos);
  EXPECT_LT(one.size(), 64u) << "one changed cell: moves, colours and a character: " << one;
  EXPECT_TRUE(t.backend->IsColor());
}

TEST(TerminalTest, AFatalSignalLeavesTheTerminalRestored) {
  FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  // The child's fatal signal must not end the test process; the shared temporary file lets the
  // parent read what the child wrote.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FILE* in = std::fopen("/dev/null", "r");
    TerminalBackend::Options options;
    options.out = out;
    options.in = in;
    options.term = "xterm-256color";
    TerminalBackend backend(options);
    Screen s;
    s.Write(0, 0, "crashing", 0x07);
    backend.Present(s);
    std::fflush(out);
    // With the guard installed, the handler ends curses mode and raises SIGTERM again with its
    // default action, so the child ends by that signal.
    raise(SIGTERM);
    _exit(0);  // not reached
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  if (WIFSIGNALED(status)) {
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
  }
  std::fflush(out);
  // The file offset is shared with the child, which left it at the end.
  std::rewind(out);
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;) text.append(buf, n);
  std::fclose(out);
  const size_t drawn = text.find("crashing");
  ASSERT_NE(drawn, std::string::npos);
  // The search starts after the drawing, so only a leave sequence sent after it counts.
  EXPECT_NE(text.find("\x1b[?1049l", drawn), std::string::npos) << "the alternate screen was left";
}

// ---- the demo program on a real terminal, inside a terminal multiplexer

using test::CommandOutput;
using test::ShellQuote;

// A multiplexer server of its own (its own socket), killed in every case.
class Multiplexer {
 public:
  // A socket named after the process id keeps concurrent runs on separate servers; -u and C.UTF-8
  // let the pane hold box characters.
  Multiplexer() : prefix_("LC_ALL=C.UTF-8 tmux -u -L veldor-console-" + std::to_string(getpid()) + " ") {}
  // Runs whether the test passes or an assertion returns early.
  ~Multiplexer() { CommandOutput(prefix_ + "kill-server 2>/dev/null"); }
  std::string Do(const std::string& args) { return CommandOutput(prefix_ + args + " 2>&1"); }
  // Starts the demo in a session "demo" of width x height cells; when it
  // ends, the pane shows its exit status and whether line mode and echo are on.
  void StartDemo(int width, int height) {
    // The demo path is quoted inside the sh -c script, and the script is quoted as one argument.
    // grep -x keeps only the flags that are on (stty prints "-icanon" when off). sleep keeps the
    // pane open to be captured.
    const std::string command =
        "env TERM=xterm-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 sh -c " +
        ShellQuote(ShellQuote(VELDOR_CONSOLE_DEMO) +
                   "; echo EXIT=$?; stty -a | tr ' ;' '\\n\\n' | grep -x -e icanon -e echo | tr '\\n' ' '; "
                   "echo; sleep 30");
    Do("new-session -d -x " + std::to_string(width) + " -y " + std::to_string(height) + " -s demo " +
       ShellQuote(command));
  }
  // The pane's rows (with escapes when styled) once pred accepts them,
  // or the last capture after about five seconds.
  template <class Pred>
  std::string WaitFor(Pred pred, bool styled = false) {
    std::string pane;
    // 100 captures 50 ms apart: about five seconds.
    for (int i = 0; i < 100; ++i) {
      pane = Do(std::string("capture-pane -p ") + (styled ? "-e " : "") + "-t demo");
      if (pred(pane)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return pane;
  }

 private:
  std::string prefix_;
};

// The text between the row-th and next newline; empty when the pane has fewer rows.
std::string Row(const std::string& pane, int row) {
  size_t start = 0;
  for (int r = 0; r < row && start != std::string::npos; ++r) {
    start = pane.find('\n', start);
    if (start != std::string::npos) ++start;
  }
  if (start == std::string::npos) return "";
  return pane.substr(start, pane.find('\n', start) - start);
}

bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

TEST(TerminalTest, DemoProgramShowsFramesAccentsAndAHighlightedLineThenRestores) {
  // These tests need tmux itself.
  if (CommandOutput("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  Multiplexer tmux;
  tmux.StartDemo(80, 25);

  std::string pane = tmux.WaitFor([](const std::string& p) { return Contains(p, "Console demo"); });
  ASSERT_TRUE(Contains(pane, "Console demo")) << pane;
  // Box characters take 3 UTF-8 bytes each, so ten blanks and "╔══" take 10 + 3 * 3 bytes.
  EXPECT_EQ(Row(pane, 2).substr(0, 10 + 3 * 3), std::string(10, ' ') + "╔══");
  EXPECT_TRUE(Contains(Row(pane, 12), "╚")) << pane;

  tmux.Do("send-keys -t demo -l 'Café où'");
  pane = tmux.WaitFor([](const std::string& p) { return Contains(Row(p, 8), "Text: Café où"); });
  EXPECT_TRUE(Contains(Row(pane, 8), "║ Text: Café où")) << pane;

  tmux.Do("send-keys -t demo F2");
  pane = tmux.WaitFor([](const std::string& p) { return Contains(Row(p, 10), "Last key: F2"); });
  EXPECT_TRUE(Contains(Row(pane, 10), "Last key: F2")) << pane;

  // The bar starts on the first line; Down moves it to the second.
  const std::regex on_white("\x1b\\[[0-9;]*47m(\x1b\\[[0-9;]*m)* Second line");
  tmux.Do("send-keys -t demo Down");
  pane = tmux.WaitFor([&](const std::string& p) { return std::regex_search(Row(p, 6), on_white); }, true);
  EXPECT_TRUE(std::regex_search(Row(pane, 6), on_white)) << Row(pane, 6);
  EXPECT_FALSE(std::regex_search(Row(pane, 5), std::regex("47m(\x1b\\[[0-9;]*m)* First line"))) << Row(pane, 5);

  tmux.Do("send-keys -t demo F10");
  pane = tmux.WaitFor([](const std::string& p) { return Contains(p, "EXIT=") && Contains(p, "icanon"); });
  EXPECT_TRUE(Contains(pane, "EXIT=0")) << pane;
  // Only flags that are on are listed, so both back mean curses mode ended.
  EXPECT_TRUE(Contains(pane, "icanon echo")) << "line mode and echo are back: " << pane;
  EXPECT_FALSE(Contains(pane, "╔")) << "the program's screen is gone: " << pane;
}

TEST(TerminalTest, DemoProgramWaitsForABigEnoughTerminalAndReadsSpecialKeys) {
  if (CommandOutput("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  Multiplexer tmux;
  tmux.StartDemo(60, 20);
  std::string pane = tmux.WaitFor([](const std::string& p) { return Contains(p, "80 x 25"); });
  // The too-small message gives the terminal's own size in parentheses, and the program's screen
  // is not drawn.
  EXPECT_TRUE(Contains(pane, "(60 x 20)")) << pane;
  EXPECT_FALSE(Contains(pane, "Console demo")) << pane;

  // A resize is seen while the key wait polls in short slices, and the last model is drawn again.
  tmux.Do("resize-window -t demo -x 80 -y 25");
  pane = tmux.WaitFor([](const std::string& p) { return Contains(p, "Console demo"); });
  ASSERT_TRUE(Contains(Row(pane, 3), "Console demo")) << pane;

  // Each tmux key name with the name the demo shows for it. Under raw mode, C-c arrives as a key,
  // not as SIGINT.
  const std::pair<const char*, const char*> keys[] = {
      {"Home", "Home"},
      {"End", "End"},
      {"PageUp", "PgUp"},
      {"NPage", "PgDn"},
      {"IC", "Ins"},
      {"DC", "Del"},
      {"BSpace", "Backspace"},
      {"BTab", "ShiftTab"},
      {"C-Left", "CtrlLeft"},
      {"C-Right", "CtrlRight"},
      {"C-Home", "CtrlHome"},
      {"C-PageDown", "CtrlPgDn"},
      {"C-n", "CtrlN"},
      {"C-c", "PgDn"},
      {"F9", "F9"},
      {"Up", "Up"},
      {"Enter", "Enter"},
      {"Tab", "Tab"},
  };
  for (const auto& [sent, name] : keys) {
    tmux.Do(std::string("send-keys -t demo ") + sent);
    // The trailing blank requires the whole name, so a shorter name cannot match the start of a
    // longer one.
    const std::string want = "Last key: " + std::string(name) + " ";
    pane = tmux.WaitFor([&](const std::string& p) { return Contains(Row(p, 10), want); });
    EXPECT_TRUE(Contains(Row(pane, 10), want)) << sent << ": " << Row(pane, 10);
  }
  // While the screen is shown, Escape ends the demo normally.
  tmux.Do("send-keys -t demo Escape");
  pane = tmux.WaitFor([](const std::string& p) { return Contains(p, "EXIT="); });
  EXPECT_TRUE(Contains(pane, "EXIT=0")) << pane;
}

}  // namespace
}  // namespace veldor::console
