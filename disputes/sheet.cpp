// The printed sheet of a contact or dispute: the record at the positions of
// its screen, then the comment, with page breaks.

#include <string>
#include <vector>

#include "disputes/disputes.h"
#include "disputes/layout.h"
#include "platform/common/scope_exit.h"
#include "platform/printer/printer.h"
#include "records/records.h"

namespace veldor::disputes {
namespace {

constexpr int kCommentWidth = 62, kTabWidth = 4, kCommentCol = 4;
constexpr int kLastRow = 53;  // a line printed below this row ends the page
constexpr std::string_view kDocument = "fiche-contact";

}  // namespace

void PRINT_L(Session& s) {
  printer::PrintJob& job = printer::DC_PRINTEROBJECT(s.printer);
  for (const RecordCell& c : RecordCells(s, LitigeArea(s))) job.AtSay(c.row, c.col, printer::DC_XTOC(c.value));
}

void PrintRecordSheet(Session& s) {
  printer::PrintJob& job = printer::DC_PRINTERON(s.printer, s.con, {"", std::string(kDocument)});
  // A failure half way leaves the job unwritten rather than open.
  const ScopeExit abandon([&s] { s.printer.object() = printer::PrintJob(); });
  if (job.lActive()) {
    PRINT_L(s);
    job.Qout();
    const std::string comment = LitigeArea(s).FieldGet("COMMENTAIR").str();
    for (const std::string& line : records::PrintedLines(comment, kCommentWidth, kTabWidth)) {
      job.AtSay(job.Row() + 1, kCommentCol, line);
      if (job.Row() > kLastRow) job.Eject();
    }
    job.Eject();
  }
  printer::DC_PRINTEROFF(s.printer, s.con);
}

}  // namespace veldor::disputes
