// The event that mirrors a contact or dispute record, and the editing of a
// record's comment: shared by the record screens and the event history,
// which stand beside each other and reach these rules here.

#include <algorithm>
#include <string>
#include <vector>

#include "platform/console/guards.h"
#include "platform/console/keys.h"
#include "platform/console/memoedit.h"
#include "platform/store/error.h"
#include "records/records.h"
#include "toolkit/tables.h"

namespace veldor::records {

std::vector<std::string> PrintedLines(std::string_view text, int width, int tab_width) {
  // Paragraphs whole: the editor's soft breaks joined, its tabs expanded.
  constexpr int kWhole = 1 << 24;
  width = std::max(width, 1);
  std::vector<std::string> out;
  for (std::string rest : console::MemoLines(text, kWhole, tab_width)) {
    while (int(rest.size()) > width) {
      const size_t blank = rest.rfind(' ', size_t(width));
      if (blank != std::string::npos && blank > 0) {
        out.push_back(rest.substr(0, blank));
        rest.erase(0, blank + 1);
      } else {
        out.push_back(rest.substr(0, size_t(width)));
        rest.erase(0, size_t(width));
        if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
      }
    }
    out.push_back(std::move(rest));
  }
  return out;
}

bool STORE_EVENT(Session& s) {
  store::WorkArea& litige = toolkit::OpenArea(s, toolkit::Table::kLitige);
  store::WorkArea& event = toolkit::OpenArea(s, toolkit::Table::kEvent);
  event.FieldPut("REFCLI", litige.FieldGet("CLIENT"));
  event.FieldPut("D_CRE", litige.FieldGet("D_ECR"));
  event.FieldPut("TYPE", litige.FieldGet("TYPE"));
  event.FieldPut("BONREF", litige.FieldGet("CODE"));
  return true;
}

bool ED_MEMO(Session& s) {
  constexpr int kTop = 13, kLeft = 1, kBottom = 21, kRight = 78;
  const console::KeyGuard f1(s.con, console::key::kF1, [&s] { s.Help("ED_MEMO", 0, "COMMENTAIR"); });
  store::WorkArea& table = s.ws.Current();
  const std::string before = table.FieldGet("COMMENTAIR").str();
  const std::string after = console::MemoEdit(s.con, before, kTop, kLeft, kBottom, kRight);
  // A text saved unchanged is not written again, so head office's bytes
  // (and the memo block) stay as they came.
  if (after != before) table.FieldPut("COMMENTAIR", Value::Str(after));
  return true;
}

}  // namespace veldor::records
