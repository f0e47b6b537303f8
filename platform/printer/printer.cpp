#include "platform/printer/printer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/common/cp850.h"
#include "platform/console/guards.h"
#include "platform/console/picklist.h"
#include "platform/printer/page_writers.h"
#include "platform/printer/print_files.h"

namespace veldor::printer {
namespace {

constexpr int kChoiceMinWidth = 24;  // inside the frame
constexpr int kChoiceMaxRows = 15;   // printers listed at once; more scroll
constexpr int kNoticeTop = 21, kNoticeBottom = 23;

// The notice within width: the label whole, then the rest cut in its
// folder ("/home/.../print/2026-12-12_14-03-27_fiche-client.pdf"). `kept` ends the rest and is never
// cut while it fits beside the label: a file's name, whose date and time
// tell one printout from another; the folder before it gives way.
std::string FitNotice(const std::string& label, const std::string& rest, size_t width, size_t kept = 0) {
  if (label.size() + rest.size() <= width) return label + rest;
  if (label.size() + 3 >= width) return (label + rest).substr(0, width);
  const size_t room = width - label.size() - 3;
  kept = std::min(kept, rest.size());
  if (kept >= room) return label + "..." + rest.substr(rest.size() - room);
  const size_t cut = rest.size() - kept;  // the part that may be shortened
  const size_t free = room - kept;
  const size_t head = std::min(cut, (free + 1) / 2);
  const size_t tail = free - head;
  return label + rest.substr(0, head) + "..." + rest.substr(cut - tail);
}

// Shows the printer choice; returns the chosen entry (1-based) or 0 on Esc.
int ChooseDestination(console::Console& con, const std::string& title, const std::vector<std::string>& entries) {
  size_t widest = title.size() + 2;
  for (const std::string& e : entries) widest = std::max(widest, e.size());
  const int inner = std::clamp(int(widest) + 2, kChoiceMinWidth, console::Screen::kCols - 2);
  const int rows = std::min(int(entries.size()), kChoiceMaxRows);
  const int top = (console::Screen::kRows - (rows + 2)) / 2;
  const int left = (console::Screen::kCols - (inner + 2)) / 2;
  const int bottom = top + rows + 1, right = left + inner + 1;

  const console::Screen::Saved under = con.Save(top, left, bottom, right);
  {
    const console::BurstGuard burst(con);
    con.Box(top, left, bottom, right, std::string(console::Console::kDouble) + " ");
    std::string caption = " ";  // appended: a prefixed temporary trips GCC 12's overlap check at -O3
    caption.append(title, 0, size_t(inner - 2)).append(" ");
    con.Say(top, left + 1 + (inner - int(caption.size())) / 2, caption);
  }
  const console::CursorGuard hidden(con, false);
  std::vector<std::string> items;
  for (const std::string& e : entries) items.push_back(" " + e);
  const int choice = console::PickList(con, top + 1, left + 1, bottom - 1, right - 1, items);
  con.Restore(under);
  return choice;
}

// Frames a one-line notice on rows 21-23 until a key or the time-out.
void ShowNotice(console::Console& con, const std::string& label, const std::string& rest, size_t kept, double seconds) {
  const int width = console::Screen::kCols;
  const console::Screen::Saved under = con.Save(kNoticeTop, 0, kNoticeBottom, width - 1);
  {
    const console::BurstGuard burst(con);
    con.Box(kNoticeTop, 0, kNoticeBottom, width - 1, std::string(console::Console::kSingle) + " ");
    con.Say(kNoticeTop + 1, 2, FitNotice(label, rest, size_t(width - 4), kept));
  }
  // A zero or negative time would wait for ever; the notice never blocks
  // a program that asked for no wait.
  if (seconds > 0) con.InKey(seconds);
  con.Restore(under);
}

std::string NumberText(double v, int decimals) {
  decimals = std::clamp(decimals, 0, 15);
  if (!std::isfinite(v)) return v != v ? "NaN" : (v > 0 ? "Inf" : "-Inf");
  const double scale = std::pow(10.0, decimals);
  double rounded = std::round(v * scale) / scale;
  if (rounded == 0) rounded = 0;  // no "-0.00"
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, rounded);
  return buf;
}

}  // namespace

Printer::Printer() : Printer(Config{}) {}

Printer::Printer(Config config) : config_(std::move(config)) {
  if (config_.folder.empty()) config_.folder = DefaultPrintFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  if (!config_.spooler) config_.spooler = std::make_unique<CommandSpooler>();
  if (!config_.clock)
    config_.clock = [] { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); };
}

PrintJob& DC_PRINTERON(Printer& printer, console::Console& con, const PrintOptions& options) {
  if (printer.job_.lActive()) DC_PRINTEROFF(printer, con);
  const PrinterTexts& t = printer.config_.texts;
  const std::vector<std::string> spooled = printer.config_.spooler->Printers();
  std::vector<std::string> entries{t.pdf};
  for (const std::string& name : spooled) entries.push_back(cp850::FromUtf8(name));
  entries.push_back(t.text_file);

  const int choice = ChooseDestination(con, t.choice_title, entries);
  const PageGeometry geometry = A4Geometry(FontSize(options.font));
  printer.options_ = options;
  printer.spool_printer_.clear();
  if (choice == 0) {
    printer.job_ = PrintJob(geometry, false);
    return printer.job_;
  }
  if (choice == 1) {
    printer.destination_ = Destination::kPdfFile;
  } else if (choice == int(entries.size())) {
    printer.destination_ = Destination::kTextFile;
  } else {
    printer.destination_ = Destination::kSpooler;
    printer.spool_printer_ = spooled[size_t(choice - 2)];
  }
  printer.job_ = PrintJob(geometry, true);
  return printer.job_;
}

PrintJob& DC_PRINTEROBJECT(Printer& printer) { return printer.object(); }

int DC_PRINTERROW(const Printer& printer) { return printer.object().Row(); }

std::filesystem::path DC_PRINTEROFF(Printer& printer, console::Console& con) {
  printer.last_file_.clear();
  printer.last_notice_.clear();
  PrintJob job = std::move(printer.job_);
  printer.job_ = PrintJob();
  if (!job.lActive()) return {};

  const Printer::Config& config = printer.config_;
  const PrinterTexts& t = config.texts;
  const bool text = printer.destination_ == Destination::kTextFile;
  std::string label, rest;  // the notice: its label, then a path or a reason
  size_t kept = 0;          // the end of rest the notice never cuts: the file's name
  try {
    const std::vector<Page> pages = job.Pages();
    const std::string bytes = text ? RenderText(pages) : RenderPdf(pages, job.geometry(), printer.options_.document);
    const std::string name = PrintFileName(config.clock(), printer.options_.document, text ? ".txt" : ".pdf");
    printer.last_file_ = WritePrivateFile(config.folder, name, bytes);
    const std::string shown = cp850::FromUtf8(printer.last_file_.string());
    label = t.written;
    rest = shown;
    kept = cp850::FromUtf8(printer.last_file_.filename().string()).size() + 1;  // with its separator
    if (printer.destination_ == Destination::kSpooler) {
      const std::string why = config.spooler->Send(printer.spool_printer_, printer.last_file_);
      label = why.empty() ? t.sent + printer.spool_printer_ + ": " : t.failed + cp850::FromUtf8(why) + " - ";
    }
  } catch (const std::exception& e) {
    printer.last_file_.clear();
    label = t.failed;
    rest = cp850::FromUtf8(e.what());
    kept = 0;
  }
  printer.last_notice_ = label + rest;
  ShowNotice(con, label, rest, kept, config.notice_seconds);
  return printer.last_file_;
}

std::string DC_XTOC(const Value& value) {
  switch (value.type()) {
    case ValueType::kNil: return {};
    case ValueType::kCharacter: return value.str();
    case ValueType::kNumeric: return NumberText(value.num(), value.decimals());
    case ValueType::kDate: return value.date().Dmy();
    case ValueType::kLogical: return value.logical() ? ".T." : ".F.";
  }
  return {};
}

}  // namespace veldor::printer
