#pragma once
// The analyses mode: its own login and menu, the analysis of a sales sector
// and the preparation of a route of visits.
//
// This is the one header other folders include from analyses/.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/common/date.h"
#include "session/session.h"

namespace veldor::analyses {

inline constexpr std::string_view kMenuTitle = "VELDOR EQUIPEMENT - ANALYSES";
inline constexpr std::string_view kSectorTitle = "VELDOR EQUIPEMENT - ANALYSE SECTEUR";
inline constexpr std::string_view kRouteTitle = "PREPARATION TOURNEE";

// ---- the mode (mode.cpp)

// The analyses mode: ATTACH read, the colour sets, the login of the
// start-up (its refusals end the program with ProgramEnd), then `repair`
// (the start-up's repair after an interrupted run and its run marker, which
// live above this floor: a route card shows a customer in clear as the
// customer application does), CLIENT opened shared in area 1 with its three
// orders and the live-customer filter, and the menu until "Q U I T T E R".
// route_key_bar draws the key bar of a route card and binds its keys (P_KON,
// also from above). Returns when the user quits.
void PRINTA(Session& s, const std::function<void()>& route_key_bar, const std::function<void()>& repair);

// ---- sector analysis (sector.cpp)

// The activities in display order: index 1 "????" (any other code, blank
// included), then the eleven valid codes of the record rules in their order.
inline constexpr int kActivities = 12;
// The four-letter label of activity index 1-12.
std::string_view ActivityCode(int index);
// Age classes of a date: 1 = under a year ... 5 = four years and more.
inline constexpr int kAgeClasses = 5;

// What the analysis reads of one CLIENT record (views valid for the call).
struct SectorRecord {
  std::string_view ref;       // CLIREF: "C" first for a customer, else a prospect
  std::string_view region;    // CLIREGION, the record's sector
  std::string_view status;    // CLISTATUS: 3 and above never count
  std::string_view activity;  // CLIPROFESS
  Date last_order;            // DCANNEE
  Date last_visit;            // DERNVISIT
};

// The counters of one analysis; index i of an array is class or activity
// i + 1.
struct SectorCounts {
  int64_t records = 0;                                       // N_Rec, the sector's potential
  int64_t prospects = 0;                                     // P_C
  std::array<int64_t, kActivities> customers_by_activity{};  // aPC
  std::array<int64_t, kActivities> prospects_by_activity{};  // aPP
  std::array<int64_t, kAgeClasses> order_age{};              // dC, customers by last order
  std::array<int64_t, kAgeClasses> visit_age{};              // dV, every record by last visit

  int64_t customers() const { return records - prospects; }
  bool operator==(const SectorCounts&) const = default;
};

// The age class of `date` on `today`: 1 + the whole number of 365-day
// periods between them, at most 5; an empty date is class 5. A date in the
// future is class 1, as recent as can be.
int DFunc(Date date, Date today);

// The activity index (1-12) of a code: its place among the valid codes
// plus one, 1 for any code not in the list.
int ActivityIndex(std::string_view code);

// Adds one record to the counters when its region begins with `sector`
// (an empty sector matches every region) and its status is below 3.
void CountRecord(SectorCounts& counts, const SectorRecord& record, std::string_view sector, Date today);

// The counters of every record of `records` in `sector` on `today`.
SectorCounts CountSector(std::span<const SectorRecord> records, std::string_view sector, Date today);

// The counters of the CLIENT records visible through its filter, read in
// record order with the progress mark on row 8; the selected area is kept,
// CLIENT is left in its reference order.
SectorCounts CountClient(Session& s, std::string_view sector);

// One finished analysis: the sector as typed (trimmed) and its counters.
struct SectorAnalysis {
  std::string sector;
  SectorCounts counts;
};

// The sector analysis: asks the sector (prefilled with pub.M_Resp), counts
// and shows the result screen, with "F6-IMPRIME" on row 24. Requires CLIENT
// open with its three orders. The screen stays for the caller's wait.
SectorAnalysis ANAL_SECTEUR(Session& s);

// The result screen of an analysis (cleared first).
void ShowSectorResult(Session& s, const SectorAnalysis& analysis);

// Prints an analysis on one A4 sheet through the printer choice: the
// counters and a horizontal bar per activity (customers and prospects side
// by side) and per age class. The screen is given back as it was.
void PRINT_SECTEUR(Session& s, const SectorAnalysis& analysis);

// ---- route preparation (route.cpp)

// The route preparation over CLIENT as the mode opened it: the postal
// codes typed (F1 offers the postal-code browse on a temporary unique
// index, removed again on every way out), the live customers and prospects
// of those codes copied into "C:TEMPCLIN" and walked card by card under
// key_bar (P_KON). CLIENT gets its three orders back and is selected
// afterwards. Returns true.
bool PREP_TOUR(Session& s, const std::function<void()>& key_bar);

// Writes "C:TEMPCLIN" (one field CLIREF, as wide as CLIENT's) with the
// reference of every CLIENT record visible through its filter whose postal
// code followed by ";" occurs in `tour`, in postal-code order, then record
// order; returns how many. CLIENT is read through its postal-code order
// (order 3), which must be attached, and is left in its reference order.
int64_t CopyRoute(Session& s, std::string_view tour);

}  // namespace veldor::analyses
