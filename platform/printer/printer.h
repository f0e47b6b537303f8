#pragma once
// The printing state a program owns, and the printer routines it calls.

#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/common/value.h"
#include "platform/console/console.h"
#include "platform/printer/print_job.h"
#include "platform/printer/print_options.h"
#include "platform/printer/spooler.h"

namespace veldor::printer {

// The words of the printer screens, code page 850. The defaults are plain
// English; an application puts its own language here.
struct PrinterTexts {
  std::string choice_title = "Print to";
  std::string pdf = "PDF";               // the entry that keeps a PDF file
  std::string text_file = "Text file";   // the entry that keeps a plain-text file
  std::string written = "Printed to ";   // before the path of the file written
  std::string sent = "Sent to ";         // before the printer's name
  std::string failed = "Not printed: ";  // before the reason
};

// Where a finished job went.
enum class Destination { kPdfFile, kTextFile, kSpooler };

// Everything printing keeps between calls: the current printer object, the
// place where files go, the spooler and the header-sort setting of the
// find-browse. One object per running program, held by its session.
class Printer {
 public:
  struct Config {
    // Where print files go; empty = DefaultPrintFolder of the environment.
    std::filesystem::path folder;
    // The print spooler; null = the system's (CommandSpooler).
    std::unique_ptr<Spooler> spooler;
    // Local time for file names; empty = the system clock.
    std::function<std::time_t()> clock;
    PrinterTexts texts;
    // How long the notice that names the file waits for a key.
    double notice_seconds = 10;
  };

  Printer();
  explicit Printer(Config config);
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  // The current printer object; inactive when no job is open.
  PrintJob& object() { return job_; }
  const PrintJob& object() const { return job_; }
  const std::filesystem::path& folder() const { return config_.folder; }
  const PrinterTexts& texts() const { return config_.texts; }
  // The file the last finished job wrote; empty when it wrote none.
  const std::filesystem::path& last_file() const { return last_file_; }
  // The one-line notice the last finished job showed; empty when none.
  const std::string& last_notice() const { return last_notice_; }

  // The header-sort setting of the find-browse (kept as the caller gives it).
  std::vector<int>& header_sort() { return header_sort_; }

 private:
  friend PrintJob& DC_PRINTERON(Printer&, console::Console&, const PrintOptions&);
  friend std::filesystem::path DC_PRINTEROFF(Printer&, console::Console&);

  Config config_;
  PrintJob job_;
  Destination destination_ = Destination::kPdfFile;
  std::string spool_printer_;  // the spooler's printer, for kSpooler
  PrintOptions options_;       // of the open job
  std::filesystem::path last_file_;
  std::string last_notice_;
  std::vector<int> header_sort_;
};

// Opens a print job: shows the printer choice ("PDF", the spooler's
// printers, "Text file") in a small framed list in the middle of the screen,
// restored on leaving. Esc gives an inactive printer object (lActive false)
// and nothing will be written. A job still open is ended first
// (DC_PRINTEROFF). The object stays valid until the next DC_PRINTERON.
PrintJob& DC_PRINTERON(Printer& printer, console::Console& con, const PrintOptions& options = {});

// The current printer object.
PrintJob& DC_PRINTEROBJECT(Printer& printer);

// The current print row of the current printer object.
int DC_PRINTERROW(const Printer& printer);

// Ends the print job. An active one is written to the print folder as
// "<date>_<time>_<document>.pdf" (".txt" for a text file, UTF-8), mode 0600,
// and, when a printer of the spooler was chosen, the PDF is handed to it. A
// one-line notice framed on rows 21 to 23 names the file (or the printer, or
// what failed) and stays until a key or Printer::Config::notice_seconds;
// the screen under it is restored. Returns the file written, empty when
// nothing was (cancelled job, no job, or a failure shown in the notice).
std::filesystem::path DC_PRINTEROFF(Printer& printer, console::Console& con);

// The text form of any value: character as is, numbers with their decimals
// and no padding ("12.50", "-3"), dates "dd/mm/yy" ("  /  /  " when empty),
// logicals ".T." / ".F.", nil "".
std::string DC_XTOC(const Value& value);

}  // namespace veldor::printer
