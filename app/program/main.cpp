// The veldor program: the customer application on the terminal, over the
// tables of the current directory.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "platform/console/key_reader.h"
#include "platform/console/terminal.h"

namespace {

// Exit status when the program stops on an error rather than by its own
// decision.
constexpr int kFailureExit = 2;

// The terminal back end as the program uses it: its one text of its own in
// French like every other (UTF-8, since curses writes it as it stands).
// A window of 80 x 24 is asked to take 25 rows first.
std::unique_ptr<veldor::console::TerminalBackend> FrenchTerminal() {
  veldor::console::TerminalBackend::Options options;
  options.too_small_message =
      "L'\u00e9cran doit avoir 80 x 25 cases. Agrandissez la fen\u00eatre, ou appuyez sur Echap.";
  return std::make_unique<veldor::console::TerminalBackend>(std::move(options));
}

// What `veldor --help` prints (UTF-8). Any other argument starts the
// analyses mode, so this one word is kept for the usage.
constexpr const char* kUsage =
    "Usage : veldor [ARGUMENT]\n"
    "\n"
    "  veldor            le poste commercial : sélection des clients et prospects,\n"
    "                    fiches, commandes, historique\n"
    "  veldor analyses   le mode analyses (tout autre argument aussi) : analyse\n"
    "                    d'un secteur, préparation d'une tournée de visites\n"
    "  veldor --help     affiche cette aide\n"
    "\n"
    "Les tables sont celles du répertoire courant. Le mot de passe est demandé\n"
    "au démarrage dans les deux modes.\n";

// After the keyboard's input ended: the screens were left as after any
// failure (the customer shown scrambled again and unlocked on the way out),
// and with nothing half done, since the run ended waiting for a key, the
// run marker goes as at a normal end. Only the marker this run wrote: one
// left by an earlier run still waits for its repair.
void RemoveOwnRunMarker(const veldor::Session& session, std::filesystem::file_time_type started) {
  std::error_code ec;
  const std::filesystem::path marker = veldor::RunMarkerPath(session);
  const auto written = std::filesystem::last_write_time(marker, ec);
  if (!ec && written >= started) std::filesystem::remove(marker, ec);
}

// Standard input, output and error closed at the start are opened on the
// null device: otherwise the first file the program opens would take their
// number, and be read as keys or written over with the screen. A closed
// input so reads as one at its end.
void OpenClosedStandardFiles() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  OpenClosedStandardFiles();
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::string failure;
  int code = 0;
  // A run marker older than this is an earlier run's.
  const auto started = std::filesystem::file_time_type::clock::now();
  try {
    // The session lives only inside this block: whatever ends the run, the
    // terminal is given back before anything is written to it.
    auto session = std::make_unique<veldor::Session>(FrenchTerminal(), veldor::Paths::FromEnvironment());
    try {
      code = veldor::MAIN(*session, args);
    } catch (const veldor::ProgramEnd& end) {
      code = end.code;
    } catch (const veldor::console::InputClosed& closed) {
      RemoveOwnRunMarker(*session, started);
      failure = veldor::FailureLine(closed);
    }
  } catch (const std::exception& e) {
    failure = veldor::FailureLine(e);
  } catch (...) {
    failure = veldor::FailureLine(std::runtime_error("unknown"));
  }
  if (!failure.empty()) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    return kFailureExit;
  }
  return code;
}
