// The printed sector analysis: one sheet for the sales manager, the
// counters of the result screen as text and beside each a horizontal bar,
// the customers' and the prospects' side by side for each activity.
//
//   row  1  title
//   row  3  sector, date, potential, customers and prospects
//   row  6  ACTIVITE  CLIENTS  %  PROSPECTS  %    | bars (legend above)
//   rows 7-18  one per activity                   | customer bar over prospect bar
//   row 21  ANNEE COMMANDES (clients)             | one bar per class
//   row 28  ANNEE VISITES                         | one bar per class

#include <algorithm>
#include <string>

#include "analyses/analyses.h"
#include "analyses/screen.h"
#include "platform/printer/printer.h"

namespace veldor::analyses {
namespace {

// Where the bars stand: from kBarCol, kBarWidth columns for the largest
// count of their chart.
constexpr double kBarCol = 48, kBarWidth = 34;
// Greys of the bars: customers dark, prospects light.
constexpr double kCustomerGrey = 0.25, kProspectGrey = 0.75;
constexpr int kActivityHead = 6, kOrderHead = 21, kVisitHead = 28;

// A bar of `count` on a scale whose largest count is `largest`, within the
// band [top, bottom] of rows; a zero count draws nothing.
void Bar(printer::PrintJob& job, double top, double bottom, int64_t count, int64_t largest, double grey) {
  if (count <= 0 || largest <= 0) return;
  job.Box(top, kBarCol, bottom, kBarCol + kBarWidth * double(count) / double(largest), grey);
}

// The axis the bars of a chart start from, over `rows` rows from `first`.
void Axis(printer::PrintJob& job, int first, int rows) { job.Line(first, kBarCol, first + rows, kBarCol); }

void AgeChart(printer::PrintJob& job, int head, std::string_view title, const std::array<int64_t, kAgeClasses>& n) {
  job.AtSay(head, 0, title);
  const int64_t largest = *std::max_element(n.begin(), n.end());
  for (int i = 1; i <= kAgeClasses; ++i) {
    const int row = head + i;
    const std::string label = i < kAgeClasses ? std::to_string(i - 1) + " - " + std::to_string(i) + " ans"
                                              : std::to_string(i - 1) + " ans et plus";
    job.AtSay(row, 2, label);
    job.AtSay(row, 20, Str(double(n[size_t(i - 1)]), 8));
    Bar(job, row + 0.15, row + 0.85, n[size_t(i - 1)], largest, kCustomerGrey);
  }
  Axis(job, head + 1, kAgeClasses);
}

}  // namespace

void PRINT_SECTEUR(Session& s, const SectorAnalysis& a) {
  printer::PrintJob& job = printer::DC_PRINTERON(s.printer, s.con, {"", "analyse-secteur"});
  if (!job.lActive()) return;
  const SectorCounts& n = a.counts;
  job.AtSay(1, 0, kSectorTitle);
  job.AtSay(3, 0, "NUMERO SECTEUR:  " + (a.sector.empty() ? std::string("(tous)") : a.sector));
  job.AtSay(3, 40, "Date : " + s.Today().Dmy());
  job.AtSay(4, 0,
            "Potentiel : " + Str(double(n.records), 8) + "   Clients : " + Str(double(n.customers()), 8) +
                "   Prosp. : " + Str(double(n.prospects), 8));

  job.AtSay(kActivityHead, 0, "ACTIVITE  CLIENTS      %   PROSPECTS      %");
  job.Box(kActivityHead + 0.2, kBarCol, kActivityHead + 0.6, kBarCol + 2, kCustomerGrey);
  job.AtSay(kActivityHead, int(kBarCol) + 3, "clients");
  job.Box(kActivityHead + 0.2, kBarCol + 12, kActivityHead + 0.6, kBarCol + 14, kProspectGrey);
  job.AtSay(kActivityHead, int(kBarCol) + 15, "prospects");
  int64_t largest = 0;
  for (int i = 0; i < kActivities; ++i)
    largest = std::max({largest, n.customers_by_activity[size_t(i)], n.prospects_by_activity[size_t(i)]});
  for (int i = 0; i < kActivities; ++i) {
    const int row = kActivityHead + 1 + i;
    const int64_t customers = n.customers_by_activity[size_t(i)], prospects = n.prospects_by_activity[size_t(i)];
    job.AtSay(row, 0, ActivityCode(i + 1));
    job.AtSay(row, 8,
              Str(double(customers), 8) + " " + Str(Percent(customers, n.records), 6, 1) + "  " +
                  Str(double(prospects), 8) + " " + Str(Percent(prospects, n.records), 6, 1));
    Bar(job, row + 0.1, row + 0.5, customers, largest, kCustomerGrey);
    Bar(job, row + 0.5, row + 0.9, prospects, largest, kProspectGrey);
  }
  Axis(job, kActivityHead + 1, kActivities);

  AgeChart(job, kOrderHead, "ANNEE COMMANDES (clients)", n.order_age);
  AgeChart(job, kVisitHead, "ANNEE VISITES", n.visit_age);
  printer::DC_PRINTEROFF(s.printer, s.con);
}

}  // namespace veldor::analyses
