// Fuzz target: the bytes a terminal sends, read as keys by the terminal
// back end on one of the terminal types representatives have (the first
// byte chooses it).

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fuzz/fuzz.h"
#include "platform/console/key_reader.h"
#include "platform/console/terminal.h"

using namespace veldor;

namespace {
constexpr const char* kTerms[] = {"xterm", "rxvt", "linux", "screen", "tmux", "vt100"};
constexpr size_t kMaxBytes = 4096;  // within a pipe's buffer: written whole before the read

// A FILE over a pipe holding `bytes`, its writing end closed.
FILE* PipeOf(std::string_view bytes) {
  int fds[2];
  if (::pipe(fds) != 0) fuzz::Fault("no pipe");
  if (!bytes.empty() && ::write(fds[1], bytes.data(), bytes.size()) != ssize_t(bytes.size())) fuzz::Fault("pipe write");
  ::close(fds[1]);
  FILE* in = ::fdopen(fds[0], "r");
  if (!in) fuzz::Fault("fdopen");
  return in;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > kMaxBytes) return 0;
  FILE* in = PipeOf(fuzz::Text(data + 1, size - 1));
  FILE* out = std::fopen("/dev/null", "w");
  if (!out) fuzz::Fault("no /dev/null");
  {
    console::TerminalBackend::Options o;
    o.in = in;
    o.out = out;
    o.term = kTerms[data[0] % std::size(kTerms)];
    o.esc_delay_ms = 0;
    o.signal_guard = false;
    console::TerminalBackend backend(o);
    // Each byte makes at most one key: more reads than bytes is a loop.
    // The end of the bytes is the end of the input, as a terminal gone.
    try {
      for (size_t n = 0; n <= size; ++n)
        if (backend.ReadKey(0) == 0) break;
    } catch (const console::InputClosed&) {
    }
  }
  std::fclose(out);
  std::fclose(in);
  return 0;
}
