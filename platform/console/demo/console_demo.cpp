// A small program on the terminal back end: a framed window with a light-bar
// line, a line of typed text and the name of the last key.  Up and Down move
// the bar, F1 opens a help box (a key binding), Esc or F10 ends.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "platform/common/cp850.h"
#include "platform/console/console.h"
#include "platform/console/terminal.h"

namespace {

using veldor::console::Console;
namespace key = veldor::console::key;

void Run() {
  Console con(std::make_unique<veldor::console::TerminalBackend>());
  con.SetColor("W/B,N/W,,,W/B");
  con.ClearScreen();
  con.Box(2, 10, 12, 69, Console::kDouble);
  con.Say(3, 33, "Console demo");
  con.Say(24, 0, "F1 Help   Up/Down Move   F10 Quit", 0x70);

  const std::string lines[] = {" First line           ", " Second line          "};
  int bar = 0;
  std::string typed;
  con.SetKey(key::kF1, [&con] {
    const auto saved = con.Save(14, 20, 18, 59);
    con.Box(14, 20, 18, 59, Console::kSingle);
    con.Clear(15, 21, 17, 58);
    con.Say(16, 22, "Help: type text, Esc to close");
    while (con.WaitKey(0) != key::kEsc) {
    }
    con.Restore(saved);
  });

  for (;;) {
    con.DispBegin();
    for (int i = 0; i < 2; ++i) con.Say(5 + i, 12, lines[i], i == bar ? con.Enhanced() : con.Standard());
    con.Say(8, 12, "Text: ");
    con.Say(8, 18, typed + std::string(50 - std::min<size_t>(typed.size(), 50), ' '));
    con.Say(10, 12, "Last key: " + veldor::cp850::FromUtf8(veldor::console::KeyName(con.LastKey())) + "          ");
    con.SetPos(8, 18 + int(typed.size()));
    con.DispEnd();
    const int k = con.WaitKey(0);
    if (k == key::kEsc || k == key::kF10) break;
    if (k == key::kUp || k == key::kDown)
      bar = 1 - bar;
    else if (k == key::kBackspace && !typed.empty())
      typed.pop_back();
    else if (k >= 32 && k <= 255 && typed.size() < 50)
      typed += char(k);
  }
}

}  // namespace

int main() {
  try {
    Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "console_demo: %s\n", e.what());
    return 1;
  }
  return 0;
}
