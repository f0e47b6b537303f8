// The equipment park: for each of the company's eight equipment ranges, how
// much of its own equipment the customer holds, and which competitor
// equipment it holds instead, with its quantity.

#include <map>
#include <string>
#include <vector>

#include "customers/customers.h"
#include "platform/common/cp850.h"
#include "platform/console/centre.h"
#include "session/guards.h"
#include "toolkit/catalogue.h"
#include "toolkit/toolkit.h"

namespace veldor::customers {
namespace {

// The ranges in their fixed order: range n is label n, and its fields are
// Q_n, QL_n and QC_n. Each label is exactly kLabelWidth characters so that
// lists of ranges line up.
constexpr int kRanges = 8;
constexpr size_t kLabelWidth = 10;
constexpr const char* kRangeLabels[kRanges] = {
    "LAVEUSES  ", "ASPIRATEUR", "BALAYEUSES", "MONOBROSSE", "NETTOYEURS", "SOLVEK PRO", "CHARIOTS  ", "ACCESSOIRE",
};
static_assert(std::char_traits<char>::length(kRangeLabels[0]) == kLabelWidth);

constexpr int kTop = 4, kLeft = 2, kBottom = 23, kRight = 78;
constexpr int kHeadingRow = 8, kFirstRangeRow = 10;
constexpr int kLabelCol = 6, kOwnCol = 27, kCompetitorCol = 45, kCompetitorQtyCol = 63;
constexpr std::string_view kHelp = "F1-HELP";

// Where an entry of the park reads and writes: the field of the current
// CLIENT record, or, when head office's table has no such field, a variable
// of that name that lives as long as the screen (its value is not kept).
class ParkEntries {
 public:
  explicit ParkEntries(Session& s) : s_(s), area_(records::ClientArea(s).number()) {}

  console::Get& Add(int row, int col, const std::string& name) {
    store::WorkArea& client = *s_.ws.Area(area_);
    if (const int pos = client.FieldPos(name); pos >= 0) {
      // A number read from a field does not carry its width: the table's
      // field says how many positions the entry has.
      const int width = client.Fields()[size_t(pos)].len;
      return s_.GetList
          .Add(
              row, col, [this, name] { return s_.ws.Area(area_)->FieldGet(name); },
              [this, name](const Value& v) { s_.ws.Area(area_)->FieldPut(name, v); })
          .Width(width);
    }
    // The stand-in takes the kind and width of the field in our own layout.
    const toolkit::FieldDef* def = toolkit::FindTable("CLIENT")->FindField(name);
    const bool text = def != nullptr && def->type == 'C';
    const int width = def != nullptr ? def->length : 0;
    auto [it, fresh] = variables_.try_emplace(name, text ? Value::Str(std::string(size_t(width), ' ')) : Value::Num(0));
    (void)fresh;
    return s_.GetList.AddVar(row, col, it->second).Width(width);
  }

 private:
  Session& s_;
  int area_;                                // work area of CLIENT
  std::map<std::string, Value> variables_;  // stand-ins for missing fields; nodes never move
};

}  // namespace

bool SET_FAM_ARR(std::vector<std::string>& mix) {
  for (const char* label : kRangeLabels) mix.emplace_back(label);
  return true;
}

void CLIPARC(Session& s) {
  const console::ColorGuard colour(s.con);
  std::vector<std::string> labels;
  SET_FAM_ARR(labels);

  console::Screen::Saved under;
  toolkit::WIN(s, kTop, kLeft, kBottom, kRight, under, "MATERIEL");
  toolkit::HLON(s);
  s.con.Clear(24, 0, 24, console::Screen::kCols - 1);
  s.con.Say(24, console::CentredCol(int(kHelp.size())), kHelp);
  toolkit::HLOFF(s, s.pub.LCD);

  s.con.Say(kHeadingRow, 4, "MATERIEL SOLVEK        Quantité"_cp850);
  s.con.Say(kHeadingRow, 40, "EQUIVALENT CONCURRENT  Quantité"_cp850);
  s.con.Say(kHeadingRow + 1, kOwnCol, "Euros");

  // Own figures first, then each range's competitor label and quantity:
  // the order the entries are read in.
  s.GetList.Clear();
  ParkEntries entries(s);
  for (int n = 1; n <= kRanges; ++n) {
    const int row = kFirstRangeRow + n - 1;
    s.con.Say(row, kLabelCol, labels[size_t(n - 1)]);
    entries.Add(row, kOwnCol, "Q_" + std::to_string(n));
  }
  for (int n = 1; n <= kRanges; ++n) {
    const int row = kFirstRangeRow + n - 1;
    entries.Add(row, kCompetitorCol, "QL_" + std::to_string(n));
    entries.Add(row, kCompetitorQtyCol, "QC_" + std::to_string(n));
  }

  {
    const EscapeGuard escape(s, true);
    if (s.GetList.Read()) records::MarkChangedForHeadOffice(records::ClientArea(s));
  }
  toolkit::WOUT(s, kTop, kLeft, kBottom, kRight, under);
}

}  // namespace veldor::customers
