// The sector analysis: a sector's customers and prospects counted by
// activity, by age of their last order and by age of their last visit, on
// one screen, and printed on one sheet with a bar per count.
//
// Counting reads no scrambled field, so no record is ever unscrambled here.

#include <algorithm>
#include <string>

#include "analyses/analyses.h"
#include "analyses/screen.h"
#include "platform/common/blanks.h"
#include "protection/protection.h"
#include "records/records.h"
#include "session/guards.h"
#include "toolkit/toolkit.h"

namespace veldor::analyses {
namespace {

// Each age period is 365 days with leap days ignored, so a date 365 days back is already in the
// second class.
constexpr int kDaysPerYear = 365;
constexpr int kSpeedoRow = 8;

// The sector's entry.
constexpr int kEntryRow = 5, kEntryCol = 5;
constexpr std::string_view kEntryLabel = "NUMERO SECTEUR: ";

// The result screen: heading rows, one row per activity from kActivityRow,
// and the two age tables from kAgeCol.
constexpr int kHeadRow = 5, kHeadCol = 5, kPotentialGap = 5;
constexpr int kSplitRow = 7, kSplitCol = 11;
constexpr int kActivityRow = 9, kActivityCol = 5;
constexpr int kAgeCol = 55, kOrderAgeRow = 9, kVisitAgeRow = 16, kAgeCountGap = 3;
constexpr std::string_view kPrintKey = "F6-IMPRIME";
constexpr int kKeyRow = 24;

// The label of age class i: "0 - 1" ... "3 - 4", then "4 +  ".
std::string AgeLabel(int i) {
  // The open last class keeps the five-character width of the other labels with two trailing
  // blanks, so the counts beside the labels line up.
  return i < kAgeClasses ? std::to_string(i - 1) + " - " + std::to_string(i) : std::to_string(i - 1) + " +  ";
}

// A position below zero gives an empty Value instead of reading the table.
Value Field(store::WorkArea& a, int pos) { return pos < 0 ? Value() : a.FieldGet(pos); }
// A non-date becomes an empty Date, which DFunc puts in the last class.
Date DateOf(const Value& v) { return v.is_date() ? v.date() : Date(); }

}  // namespace

// The class is one plus the whole 365-day periods back, clamped to 1..kAgeClasses. For example,
// 400 days gives 1 + 1, class 2; 9000 days gives 25, the last class; 400 days ahead gives 1 + -1 =
// 0, clamped to 1.
int DFunc(Date date, Date today) {
  if (date.empty()) return kAgeClasses;
  const int64_t periods = (today - date) / kDaysPerYear;  // truncated toward zero
  return int(std::clamp<int64_t>(1 + periods, 1, kAgeClasses));
}

// This is the inverse of ActivityIndex: row i from 2 is the four-letter code at offset (i - 2) * 5
// of the list, so row 2 reads offset 0 and row 12 reads offset 50.
std::string_view ActivityCode(int index) {
  return index <= 1 ? std::string_view("????") : records::kActivityCodes.substr(size_t(index - 2) * 5, 4);
}

// A code found with its comma at offset at gets row (at + 10) / 5, so offset 0 gives row 2 and
// offset 50 gives row 12. Blank or unlisted codes go to row 1.
int ActivityIndex(std::string_view code) {
  if (Trim(code).empty()) return 1;
  const size_t at = records::kActivityCodes.find(std::string(code) + ',');
  if (at == std::string_view::npos) return 1;
  return std::clamp(int(at + 1 + 9) / 5, 1, kActivities);
}

// Only records whose region starts with the sector count, so an empty sector takes every region. A
// reference starting with C is a customer and gets an order age; anything else is a prospect. Both
// get an activity row and a visit age.
void CountRecord(SectorCounts& counts, const SectorRecord& r, std::string_view sector, Date today) {
  if (!r.region.starts_with(sector) || !Live(r.status)) return;
  ++counts.records;
  const size_t activity = size_t(ActivityIndex(r.activity) - 1);
  if (!r.ref.starts_with('C')) {
    ++counts.prospects;
    ++counts.prospects_by_activity[activity];
  } else {
    ++counts.order_age[size_t(DFunc(r.last_order, today) - 1)];
    ++counts.customers_by_activity[activity];
  }
  ++counts.visit_age[size_t(DFunc(r.last_visit, today) - 1)];
}

SectorCounts CountSector(std::span<const SectorRecord> records, std::string_view sector, Date today) {
  SectorCounts counts;
  for (const SectorRecord& r : records) CountRecord(counts, r, sector, today);
  return counts;
}

// Scans CLIENT in natural order through the same CountRecord that CountSector uses, then puts the
// table back in its reference order.
SectorCounts CountClient(Session& s, std::string_view sector) {
  const AreaGuard home(s);
  store::WorkArea& c = records::SelectClient(s);
  records::SetClientOrder(c, records::ClientOrder::kNatural);
  s.pub.F_Ran = RANDOM(s.pub.SEED, kFixedPadLength, kPadRange);
  // Field positions are looked up once, before the scan.
  const int ref = c.FieldPos("CLIREF"), region = c.FieldPos("CLIREGION"), status = c.FieldPos("CLISTATUS"),
            activity = c.FieldPos("CLIPROFESS"), order = c.FieldPos("DCANNEE"), visit = c.FieldPos("DERNVISIT");
  ProgressMark progress(s, kSpeedoRow, c.LastRec());
  const Date today = s.Today();
  SectorCounts counts;
  c.Eval([&] {
    progress();
    const std::string r = TextOf(Field(c, ref)), g = TextOf(Field(c, region)), st = TextOf(Field(c, status)),
                      a = TextOf(Field(c, activity));
    CountRecord(counts, {r, g, st, a, DateOf(Field(c, order)), DateOf(Field(c, visit))}, sector, today);
  });
  records::SetClientOrder(c, records::ClientOrder::kReference);
  return counts;
}

SectorAnalysis ANAL_SECTEUR(Session& s) {
  s.con.ClearScreen();
  FramedTitle(s, kSectorTitle);
  // Offers the session's last response when it is a string, otherwise four blanks.
  Value sector = s.pub.M_Resp.is_str() ? s.pub.M_Resp : Value::Str(std::string(4, ' '));
  s.con.Say(kEntryRow, kEntryCol, kEntryLabel);
  s.GetList.AddVar(kEntryRow, s.con.Col() + 1, sector);
  s.GetList.Read();

  SectorAnalysis analysis;
  // Trimmed because a trailing blank would spoil the prefix match: "R07 " matches no region, while
  // "R07" matches R07A and R07B.
  analysis.sector = std::string(Trim(TextOf(sector)));
  analysis.counts = CountClient(s, analysis.sector);
  ShowSectorResult(s, analysis);
  return analysis;
}

void ShowSectorResult(Session& s, const SectorAnalysis& a) {
  const SectorCounts& n = a.counts;
  toolkit::HLOFF(s, s.pub.LCD);
  s.con.ClearScreen();
  FramedTitle(s, kSectorTitle);
  s.con.Say(kHeadRow, kHeadCol, "NUMERO SECTEUR:  " + a.sector);
  s.con.Say(kHeadRow, s.con.Col() + kPotentialGap, "Potentiel : " + Str(double(n.records), 6));
  s.con.Say(kSplitRow, kSplitCol,
            "Clients :" + Str(double(n.customers()), 5) + " : Prosp. : " + Str(double(n.prospects), 6));
  for (int i = 1; i <= kActivities; ++i) {
    const int row = kActivityRow + i - 1;
    const int64_t customers = n.customers_by_activity[size_t(i - 1)];
    const int64_t prospects = n.prospects_by_activity[size_t(i - 1)];
    s.con.Say(row, kActivityCol, ActivityCode(i));
    s.con.Say(row, s.con.Col() + 1, Str(double(customers), 6));
    // Shown as a percent of all counted records with one decimal, so 1 of 3 shows 33.3 %.
    s.con.Say(row, s.con.Col() + 2,
              Str(Percent(customers, n.records), 5, 1) + " %" + " : " + Str(double(prospects), 6));
    s.con.Say(row, s.con.Col() + 2, Str(Percent(prospects, n.records), 5, 1) + " %");
  }
  // Prints the heading, then one row per class under it: the order table takes rows 9 to 14 and
  // the visit table rows 16 to 21.
  const auto age_table = [&](int row, std::string_view heading, const auto& classes) {
    s.con.Say(row, kAgeCol, heading);
    for (int i = 1; i <= kAgeClasses; ++i) {
      s.con.Say(row + i, kAgeCol, AgeLabel(i));
      s.con.Say(row + i, s.con.Col() + kAgeCountGap, Str(double(classes[size_t(i - 1)]), 5));
    }
  };
  age_table(kOrderAgeRow, "ANNEE COMMANDES", n.order_age);
  age_table(kVisitAgeRow, "ANNEE VISITES", n.visit_age);
  {
    const console::PositionGuard position(s.con);
    toolkit::HLON(s);
    s.con.Say(kKeyRow, console::CentredCol(int(kPrintKey.size())), kPrintKey);
    toolkit::HLOFF(s, s.pub.LCD);
  }
}

}  // namespace veldor::analyses
