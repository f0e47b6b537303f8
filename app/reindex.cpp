/*
 * Rebuilds the index files of the tables in numbered groups. R_IND opens each table of a group
 * exclusively in area 1, announces it, and creates its listed indexes with the catalogue's key and
 * direction. REINDEX, only for "*", titles the screen and rebuilds groups 1 to kLastGroup in turn.
 */
#include <array>

#include "app/app.h"
#include "platform/console/centre.h"
#include "platform/store/error.h"
#include "toolkit/catalogue.h"
#include "toolkit/toolkit.h"

namespace veldor {
namespace {

constexpr std::string_view kAnnounce = "INDEX FICHIER : ";
constexpr std::string_view kAllFiles = "Index tous les fichiers !!!";

// One table of a rebuild group and its index files in creation order (the
// name index of CLIENT comes last here, though it is attached second).
struct GroupTable {
  int group;
  std::string_view file;
  std::array<std::string_view, 3> tags;  // unused slots empty
};

// Group 5 holds two tables, so R_IND(s, 5) rebuilds both LITIGE and EVENT.
constexpr std::array kGroups = {
    GroupTable{1, "STOCK", {"STCREF", "STRLIB", ""}},
    GroupTable{2, "CLIENT", {"CLIREF", "CLICP", "CLINOM"}},
    GroupTable{3, "COM", {"COM", "COMCL", ""}},
    GroupTable{4, "FACTA", {"FACTR", "", ""}},
    GroupTable{5, "LITIGE", {"LITIGE", "LITDATE", "LITCLI"}},
    GroupTable{5, "EVENT", {"EVENT", "EVECODE", ""}},
};
// Must equal the highest group in kGroups, or REINDEX never rebuilds the groups above it.
constexpr int kLastGroup = 5;

const toolkit::IndexDef& FindIndex(std::string_view file, std::string_view tag) {
  const toolkit::TableDef* table = toolkit::FindTable(file);
  if (table != nullptr)
    for (const toolkit::IndexDef& index : table->indexes)
      if (index.tag == tag) return index;
  // A tag missing from the catalogue stops the rebuild with an exception.
  throw std::logic_error("the catalogue has no index " + std::string(tag));
}

}  // namespace

bool ANNOUNCE_IT(Session& s) {
  s.con.ClearScreen();
  s.GetList.Clear();
  // The alias shown is that of area 1, where R_IND's NET_USE has just opened the table.
  s.con.Say(5, 5, std::string(kAnnounce) + s.ws.Area(1)->alias());
  s.con.Refresh();
  return true;
}

bool R_IND(Session& s, int group) {
  for (const GroupTable& t : kGroups) {
    if (t.group != group) continue;
    toolkit::NET_USE(s, 1, t.file, true, "");
    ANNOUNCE_IT(s);
    store::WorkArea& area = s.ws.Current();
    for (std::string_view tag : t.tags) {
      if (tag.empty()) continue;
      const toolkit::IndexDef& index = FindIndex(t.file, tag);
      // The index file is named after its tag, not its table.
      area.CreateIndex(s.paths.File(tag, ".NTX").string(), index.key, false, index.descending);
    }
  }
  return true;
}

void REINDEX(Session& s, std::string_view which) {
  // Any other argument does nothing.
  if (which != "*") return;
  SetEnvironment(s);
  s.con.ClearScreen();
  s.GetList.Clear();
  const std::string_view title = kReindexTitle;
  s.con.Say(0, console::CentredCol(int(title.size())), title);
  s.con.Say(5, 5, kAllFiles);
  for (int group = 1; group <= kLastGroup; ++group) R_IND(s, group);
}

}  // namespace veldor
