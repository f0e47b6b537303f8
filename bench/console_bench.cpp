// How long presenting a full screen of changed cells takes: through the
// terminal back end (curses on a null device, so only the program's own work
// and the escape sequences are measured) and through the headless one.

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/bench_util.h"
#include "platform/console/attr.h"
#include "platform/console/headless.h"
#include "platform/console/screen.h"
#include "platform/console/terminal.h"

namespace {

using veldor::console::Backend;
using veldor::console::Screen;

// Two screens that differ in every cell, in character and in colour, with
// frames and accented letters among them.
void MakeScreens(Screen& a, Screen& b) {
  const std::string sample =
      "\xC9\xCD\xBB Caf\x82 \xB0\xB2\xDB r\x82"
      "f\x82rence \x85 \x87";
  for (int r = 0; r < Screen::kRows; ++r)
    for (int c = 0; c < Screen::kCols; ++c) {
      const auto ch = static_cast<uint8_t>(sample[size_t(r * Screen::kCols + c) % sample.size()]);
      a.at(r, c) = {ch, veldor::console::attr::Make((r + c) % 16, r % 8)};
      b.at(r, c) = {static_cast<uint8_t>(ch == 'x' ? 'y' : 'x'),
                    veldor::console::attr::Make((r + c + 5) % 16, (r + 3) % 8)};
    }
}

// Microseconds per Present, alternating the two screens.
double Measure(Backend& backend, const Screen& a, const Screen& b, int rounds) {
  backend.Present(a);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) backend.Present(i % 2 ? a : b);
  const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / rounds;
}

}  // namespace

int main() {
  Screen a, b;
  MakeScreens(a, b);

  FILE* out = std::fopen("/dev/null", "w");
  FILE* in = std::fopen("/dev/null", "r");
  if (!out || !in) {
    std::fprintf(stderr, "console_bench: cannot open the null device\n");
    return 1;
  }
  double terminal_us = -1;
  try {
    veldor::console::TerminalBackend::Options options;
    options.out = out;
    options.in = in;
    options.term = "xterm-256color";
    options.signal_guard = false;
    veldor::console::TerminalBackend terminal(options);
    terminal_us = Measure(terminal, a, b, 2000);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "console_bench: terminal back end unavailable: %s\n", e.what());
  }
  std::fclose(out);
  std::fclose(in);

  veldor::console::HeadlessBackend headless;
  const double headless_us = Measure(headless, a, b, 200000);

  const double peak = veldor::bench::PeakMemoryMb();
  if (terminal_us >= 0) std::printf("bench console-redraw: %.1f us per full screen, peak %.1f MB\n", terminal_us, peak);
  std::printf("bench console-redraw-headless: %.2f us per full screen, peak %.1f MB\n", headless_us, peak);
  return 0;
}
