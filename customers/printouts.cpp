// The customer printouts: the card of the customer on screen, and the
// selection of the result list as a summary by activity or as detailed
// cards two to a page.
//
// A printed customer is in clear only between its lock and its unlock:
// every customer of a selection is scrambled again before the next is
// read, whatever ends the printout.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "customers/customers.h"
#include "platform/common/cp850.h"
#include "platform/common/scope_exit.h"
#include "platform/console/memoedit.h"
#include "platform/console/menu.h"
#include "platform/console/picture.h"
#include "platform/printer/printer.h"
#include "platform/store/error.h"
#include "protection/protection.h"
#include "session/guards.h"
#include "toolkit/tables.h"
#include "toolkit/toolkit.h"

namespace veldor::customers {
namespace {

using printer::PrintJob;

// The card layout's printer rows are counted from its start row; its
// columns are the sheet's.
constexpr int kCardStartRow = 2;
constexpr int kCommentOffset = 12;  // rows from the start to the comment
constexpr int kMemoCol = 4;
// The selection's printouts use a smaller font than the single card.
constexpr std::string_view kListFont = "8.Lucida Console";
// Detailed cards: a second card on a sheet starts on kSecondCardRow when
// the first ended above kSecondCardLimit, below a separator on kSeparatorRow.
constexpr int kSecondCardLimit = 30, kSeparatorRow = 31, kSecondCardRow = 33, kSeparatorCol = 1;
constexpr int kSeparatorWidth = 78;
// Summary: a new group starts a new sheet below kGroupLimit, a line below
// kLineLimit.
constexpr int kGroupLimit = 48, kLineLimit = 55;
constexpr std::string_view kNoActivity = "<><><>";
constexpr size_t kSummaryName = 28;
// The temporary activity order of the summary, on the local drive like
// the list it orders.
constexpr std::string_view kActivityIndex = "C:TEMP";

// The print choice.
constexpr int kChoiceBottom = 18, kChoiceLeft = 18, kChoiceWidth = 15;
constexpr std::string_view kChoiceCodes = " SD";

// A memo text with no printable character: blanks and line breaks only.
bool NothingToPrint(std::string_view text) { return text.find_first_not_of(" \r\n\x8D") == std::string_view::npos; }

// A field of the current CLIENT record as printed text: blanks for a field
// the table lacks and for an empty date.
std::string PrintedText(store::WorkArea& client, std::string_view field) {
  if (client.FieldPos(field) < 0) return {};
  const Value v = client.FieldGet(field);
  if (v.is_date() && v.date().empty()) return {};
  return printer::DC_XTOC(v);
}

// The current CLIENT record in clear for a scope when it is stored
// scrambled (records::ClearCustomer); a customer already in clear (the
// card's) is printed as it is.
class InClear {
 public:
  InClear(Session& s, bool scrambled) {
    if (scrambled) clear_.emplace(s);
  }

 private:
  std::optional<records::ClearCustomer> clear_;
};

// A print job open for a scope: ended (written, with its notice) by End();
// abandoned unwritten when a failure leaves the scope first.
class Job {
 public:
  Job(Session& s, std::string_view font, std::string_view document)
      : s_(s), job_(printer::DC_PRINTERON(s.printer, s.con, {std::string(font), std::string(document)})) {}
  ~Job() {
    if (!ended_) s_.printer.object() = PrintJob();
  }
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  PrintJob& operator*() { return job_; }
  PrintJob* operator->() { return &job_; }
  void End() {
    ended_ = true;
    printer::DC_PRINTEROFF(s_.printer, s_.con);
  }

 private:
  Session& s_;
  PrintJob& job_;
  bool ended_ = false;
};

// Memo text as printed lines.
std::vector<std::string> MemoPrintLines(std::string_view text) {
  if (NothingToPrint(text)) return {};
  return console::MemoLines(text, kPrintWrapWidth, kPrintTabWidth);
}

void PrintLines(PrintJob& p, int row, const std::vector<std::string>& lines) {
  for (size_t i = 0; i < lines.size(); ++i) p.AtSay(row + int(i), kMemoCol, lines[i]);
}

// The card layout from printer row lin.
void PrintCard(Session& s, store::WorkArea& c, PrintJob& p, int lin) {
  auto at = [&](int row, int col, std::string_view text) { p.AtSay(row, col, text); };
  // A label and the field after it, built by appending (a prefixed
  // temporary trips GCC 12's overlap check at -O3).
  auto labelled = [&](int row, int col, std::string_view label, std::string_view field) {
    std::string text(label);
    at(row, col, text.append(PrintedText(c, field)));
  };
  at(lin, 4, PrintedText(c, "CLIREF"));
  // The name stops where the legal form begins.
  constexpr int kNameCol = 15, kFormCol = 46;
  at(lin, kNameCol, PrintedText(c, "CLINOM").substr(0, size_t(kFormCol - kNameCol)));
  at(lin, kFormCol, PrintedText(c, "CLIABV"));
  at(lin, 53, "Contact");
  at(lin, 61, PrintedText(c, "CLICONTACT"));
  at(lin + 2, 4, PrintedText(c, "CLIRUE"));
  at(lin + 2, 57, "BANQUE");
  at(lin + 3, 4, PrintedText(c, "CLIADS"));
  at(lin + 3, 51, PrintedText(c, "CLIBANK"));
  at(lin + 4, 4, PrintedText(c, "CLICP"));
  at(lin + 4, 11, PrintedText(c, "CLIVILLE"));
  at(lin + 4, 51, PrintedText(c, "CLIBCODE"));
  at(lin + 4, 57, PrintedText(c, "CLIBCGUI"));
  at(lin + 4, 63, PrintedText(c, "CLIBNCPT"));
  at(lin + 4, 75, PrintedText(c, "CLIBRIB"));
  labelled(lin + 6, 4, "Tél BUR  : "_cp850, "CLIPHONE");
  labelled(lin + 6, 40, "Dom   : ", "CLIPHONED");
  labelled(lin + 7, 4, "   Voit  : ", "CLIPHONEV");
  labelled(lin + 7, 40, "Fax   : ", "CLIFAX");
  labelled(lin + 8, 4, "e-mail: ", "CLIEMAIL");
  labelled(lin + 9, 4, "Activité : "_cp850, "CLIPROFESS");
  labelled(lin + 9, 40, "Siret : ", "CLISIRET");
  at(lin + 10, 4, "Dern. Cde:");
  at(lin + 10, 15, PrintedText(c, "DCANNEE"));
  labelled(lin + 10, 24, "TAILLE : ", "CLITAILLE");
  at(lin + 10, 41, "Date de Création (MMAA):"_cp850);
  if (c.FieldPos("DATE_CRE") >= 0) at(lin + 10, 66, console::Transform(c.FieldGet("DATE_CRE"), "9999"));

  lin += kCommentOffset;
  const std::vector<std::string> comment = MemoPrintLines(PrintedText(c, "COMMENTAIR"));
  if (!comment.empty()) {
    at(lin, 4, "COMMENTAIRE");
    PrintLines(p, lin + 1, comment);
    lin += int(comment.size()) + 3;
  } else {
    lin += 2;
  }
  at(lin, 4, "DERNIERE VISITE : ");
  at(lin, 22, PrintedText(c, "DERNVISIT"));
  at(lin, 35, "ACTION AVANT LE : ");
  at(lin, 53, PrintedText(c, "RELANCE"));
  PrintLines(p, lin + 1, MemoPrintLines(LAST_VISIT(s, 0, 0, true)));
}

store::WorkArea& SelectList(Session& s) { return toolkit::SelectArea(s, toolkit::Table::kSelectionList); }

// The summary line of the current customer.
std::string SummaryLine(store::WorkArea& c) {
  std::string name = PrintedText(c, "CLINOM");
  name.resize(kSummaryName, ' ');
  std::string line = PrintedText(c, "CLIREF");
  line.append(" ")
      .append(name)
      .append(" ")
      .append(PrintedText(c, "CLICP"))
      .append(" ")
      .append(PrintedText(c, "CLIVILLE"));
  line.append("  ").append(PrintedText(c, "CLIPHONE")).append(" ").append(PrintedText(c, "CLIPHONED"));
  return line;
}

// The activity order of the list for a scope: dropped and its file erased
// at the end of the scope.
class ActivityOrder {
 public:
  ActivityOrder(Session& s, store::WorkArea& list) : list_(list), path_(s.paths.File(kActivityIndex, ".NTX")) {
    list_.CreateIndex(path_.string(), "CLIENT->CLIPROFESS");
  }
  ~ActivityOrder() {
    try {
      list_.ClearIndexes();
    } catch (...) {
    }
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  ActivityOrder(const ActivityOrder&) = delete;
  ActivityOrder& operator=(const ActivityOrder&) = delete;

 private:
  store::WorkArea& list_;
  std::filesystem::path path_;
};

void PrintSummary(Session& s, store::WorkArea& list) {
  const ActivityOrder order(s, list);
  Job job(s, kListFont, "liste-clients");
  if (job->lActive()) {
    job->Qout(std::string("CLIENT").append(72, ' ').append("TELEPHONE"));
    std::string previous(kNoActivity);
    for (list.GoTop(); !list.Eof(); list.Skip()) {
      store::WorkArea& client = records::SelectClient(s);
      if (client.Eof()) continue;  // a reference no longer in the file
      {
        const InClear clear(s, true);
        const std::string activity = PrintedText(client, "CLIPROFESS");
        if (activity != previous) {
          if (job->Row() > kGroupLimit) job->Eject();
          job->Qout();
          job->Qout();
          job->Qout(std::string("ACTIVITE ").append(activity));
          job->Qout("-------------");
          previous = activity;
        }
        job->Qout(SummaryLine(client));
      }
      if (job->Row() > kLineLimit) job->Eject();
      s.ws.Select(list.number());
    }
    job->Eject();
  }
  job.End();
}

void PrintDetailed(Session& s, store::WorkArea& list) {
  Job job(s, kListFont, "fiches-clients");
  if (job->lActive()) {
    int lin = kCardStartRow;
    for (list.GoTop(); !list.Eof(); list.Skip()) {
      if (records::ClientArea(s).Eof()) continue;
      // The separator stands between two cards of a sheet, never after the last.
      if (lin == kSecondCardRow) job->AtSay(kSeparatorRow, kSeparatorCol, std::string(kSeparatorWidth, '-'));
      DET_OUT(s, lin, true);
      if (lin == kCardStartRow && job->Row() < kSecondCardLimit) {
        lin = kSecondCardRow;
      } else {
        job->Eject();
        lin = kCardStartRow;
      }
    }
  }
  job.End();
}

}  // namespace

bool DET_OUT(Session& s, int lin, bool scram) {
  const AreaGuard home(s);
  store::WorkArea& client = records::SelectClient(s);
  const InClear clear(s, scram);
  PrintCard(s, client, printer::DC_PRINTEROBJECT(s.printer), lin);
  return true;
}

void IMP_FICHE(Session& s) {
  Job job(s, "", "fiche-client");
  if (job->lActive()) {
    DET_OUT(s, kCardStartRow, false);
    job->Eject();
  }
  job.End();
}

bool INI_PRINT(Session& s, char& m_choice) {
  static const std::vector<std::string> entries = {"R E T O U R", "Sommaire ", std::string("Détaillée"_cp850)};
  const int top = kChoiceBottom - 3 - int(entries.size());
  const int right = kChoiceLeft + kChoiceWidth;
  const console::ColorGuard colour(s.con);
  if (!s.pub.MENUCLR.empty()) s.con.SetColor(s.pub.MENUCLR);
  console::Screen::Saved under;
  toolkit::WIN(s, top, kChoiceLeft, kChoiceBottom, right, under, "", "");
  s.con.Say(top + 1, kChoiceLeft + 3, "IMPRESSION");
  s.con.Say(top + 2, kChoiceLeft + 1, std::string(size_t(kChoiceWidth - 1), '\xCD'));
  std::vector<console::MenuPrompt> prompts;
  for (const std::string& e : entries) {
    std::string text = e;
    text.resize(size_t(kChoiceWidth - 3), ' ');
    prompts.push_back({top + 3 + int(prompts.size()), kChoiceLeft + 2, text, {}});
  }
  const int choice = console::MenuTo(s.con, prompts, 1);
  toolkit::WOUT(s, top, kChoiceLeft, kChoiceBottom, right, under);
  m_choice = choice > 0 ? kChoiceCodes[size_t(choice - 1)] : ' ';
  return m_choice != ' ';
}

bool PRINT_TEMP(Session& s, char r_type) {
  const AreaGuard home(s);
  console::Screen::Saved under;
  toolkit::WIN(s, 0, 0, console::Screen::kRows - 1, console::Screen::kCols - 1, under, "", "");
  store::WorkArea& list = SelectList(s);
  list.GoTop();
  s.con.ClearScreen();
  if (r_type == 'S')
    PrintSummary(s, list);
  else
    PrintDetailed(s, list);
  toolkit::WOUT(s, 0, 0, console::Screen::kRows - 1, console::Screen::kCols - 1, under);
  return true;
}

bool PRINT_CLI(Session& s) {
  const AreaGuard home(s);
  store::WorkArea& list = SelectList(s);
  const int64_t row = list.RecNo();
  for (char choice = ' '; INI_PRINT(s, choice);) PRINT_TEMP(s, choice);
  if (s.printer.object().lActive()) printer::DC_PRINTEROFF(s.printer, s.con);
  s.ws.set_exact(true);
  list.Goto(row);
  return true;
}

}  // namespace veldor::customers
