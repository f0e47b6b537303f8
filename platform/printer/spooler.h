#pragma once
// The system's print spooler: its printers, and handing a file to one.

#include <filesystem>
#include <string>
#include <vector>

namespace veldor::printer {

// A print spooler. The printer choice lists its printers, and a job printed
// to one of them is handed over as a finished PDF file.
class Spooler {
 public:
  virtual ~Spooler() = default;
  // The printers the spooler knows, by name; empty when there is no spooler.
  virtual std::vector<std::string> Printers() = 0;
  // Queues file on printer. Returns "" on success, else what went wrong in
  // one line.
  virtual std::string Send(const std::string& printer, const std::filesystem::path& file) = 0;
};

// The spooler of the usual Unix print system, through its commands "lpstat"
// (listing) and "lp" (queueing), run directly without a shell. When the
// commands are not installed it knows no printers.
class CommandSpooler : public Spooler {
 public:
  std::vector<std::string> Printers() override;
  std::string Send(const std::string& printer, const std::filesystem::path& file) override;
};

// A spooler without printers, for machines that print only to files.
class NoSpooler : public Spooler {
 public:
  std::vector<std::string> Printers() override { return {}; }
  std::string Send(const std::string&, const std::filesystem::path&) override { return "no print spooler"; }
};

// Runs program (found through PATH) with args, without a shell, its input
// empty; returns its exit status (-1 when it cannot be started, 128 + signal
// when killed) and puts what it wrote on standard output and error in output.
int RunProgram(const std::vector<std::string>& argv, std::string* output);

}  // namespace veldor::printer
