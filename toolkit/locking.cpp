// Opening tables and taking locks, waiting out other users a second at a
// time with a notice on row 0.

#include <filesystem>
#include <string>

#include "platform/common/blanks.h"
#include "platform/console/keys.h"
#include "platform/store/error.h"
#include "session/guards.h"
#include "toolkit/catalogue.h"
#include "toolkit/toolkit.h"

namespace veldor::toolkit {
namespace {

constexpr int kNoticeWidth = 20;  // columns of row 0 blanked after each wait
constexpr double kRetrySeconds = 1.0;
// An index that keeps opening without a key expression is a broken file,
// not a busy one: past this many attempts it is reported instead of retried.
constexpr int kMaxIndexAttempts = 100;

// One second of waiting with the notice shown. A key typed meanwhile ends
// the second early and is swallowed, so it never reaches the screen behind;
// Esc gives the wait up, for `file`.
void WaitWithNotice(Session& s, std::string_view notice, std::string_view file) {
  const console::PositionGuard position(s.con);
  s.con.Say(0, 0, notice);
  const int key = s.con.InKey(kRetrySeconds);
  s.con.Say(0, 0, std::string(kNoticeWidth, ' '));
  if (key == console::key::kEsc) throw WaitAbandoned(std::string(file));
}

// Clears the current area's index list and attaches `names` in order until
// each of them came up with a key expression, then checks them against the
// catalogue's keys of `file`.
void AttachIndexes(Session& s, std::string_view file, const std::vector<std::string>& names) {
  store::WorkArea& area = s.ws.Current();
  for (int attempt = 1;; ++attempt) {
    area.ClearIndexes();
    if (names.empty()) return;
    for (const std::string& name : names) area.SetIndex(s.paths.File(name, ".NTX").string());
    bool keyed = true;
    for (int order = 1; order <= int(names.size()); ++order) keyed = keyed && !Trim(area.IndexKey(order)).empty();
    if (keyed) {
      CheckIndexKeys(s, file);
      return;
    }
    if (attempt == kMaxIndexAttempts)
      throw store::StoreError(s.paths.File(names.front(), ".NTX").string(),
                              "the index file opens without a key expression");
  }
}

}  // namespace

bool UnlessAbandoned(const std::function<void()>& work) {
  try {
    work();
    return true;
  } catch (const WaitAbandoned&) {
    return false;
  }
}

std::vector<std::string> ParseIndexList(std::string_view index_list) {
  const size_t comma = index_list.find(',');
  if (comma == std::string_view::npos) {
    const std::string_view one = Trim(index_list);
    if (one.empty()) return {};
    return {std::string(one)};
  }
  return {std::string(Trim(index_list.substr(0, comma))), std::string(Trim(index_list.substr(comma + 1)))};
}

bool NET_USE(Session& s, int area, std::string_view file, bool exclusive, std::string_view index_list,
             std::string_view alias) {
  return NET_USE(s, area, file, exclusive, ParseIndexList(index_list), alias);
}

bool NET_USE(Session& s, int area, std::string_view file, bool exclusive, const std::vector<std::string>& indexes,
             std::string_view alias) {
  s.ws.Select(area);
  NET_USEE(s, file, exclusive, alias);
  AttachIndexes(s, file, indexes);
  return true;
}

void CheckIndexKeys(Session& s, std::string_view file) {
  const TableDef* table = FindTable(file);
  if (table == nullptr) return;  // a table of no catalogue: its indexes are its own
  store::WorkArea& area = s.ws.Current();
  bool rebuilt = false;
  struct Attached {
    std::string path, key;
    bool descending;
  };
  std::vector<Attached> attached;
  for (int n = 1; n <= area.OrderCount(); ++n)
    attached.push_back({area.IndexPath(n), area.IndexKey(n), area.IndexDescending(n)});
  for (const Attached& a : attached) {
    const IndexDef* index = FindIndex(*table, std::filesystem::path(a.path).stem().string());
    // A supplied index carries head office's own key, which the catalogue
    // does not know.
    if (index == nullptr || index->origin == IndexOrigin::kSupplied || KeyMatches(*table, *index, a.key, a.descending))
      continue;
    const std::string found = std::string(Trim(a.key)) + (a.descending ? " (décroissant)" : "");
    const std::string wanted = std::string(index->key) + (index->descending ? " (décroissant)" : "");
    // Nobody else has the table open exclusively: the file is built again
    // on its own key. Elsewhere another station may be reading it.
    if (!area.exclusive())
      throw store::StoreError(a.path,
                              "fichier d'index sur la clé " + found + " au lieu de " + wanted + " : à reconstruire");
    area.ClearIndexes();
    area.CreateIndex(a.path, index->key, false, index->descending);
    rebuilt = true;
  }
  if (!rebuilt) return;
  area.ClearIndexes();
  for (const Attached& a : attached) area.SetIndex(a.path);
}

bool NET_USEE(Session& s, std::string_view file, bool exclusive, std::string_view alias) {
  const std::string path = s.paths.File(file, ".DBF").string();
  const std::string notice = std::string(kOpenNotice) + std::string(file);
  for (;;) {
    if (s.ws.Use(path, alias, exclusive) && !s.ws.NetErr()) return true;
    WaitWithNotice(s, notice, file);
  }
}

bool FIL_LOCK(Session& s, int wait) {
  const bool forever = wait <= 0;
  for (;;) {
    if (s.ws.Current().FLock()) return true;
    WaitWithNotice(s, std::string(kFileLockNotice) + s.ws.Alias(), s.ws.Alias());
    --wait;
    if (!forever && wait <= 0) return false;
  }
}

bool REC_LOCK(Session& s) {
  for (;;) {
    if (s.ws.Current().RLock()) return true;
    WaitWithNotice(s, std::string(kRecordLockNotice) + s.ws.Alias(), s.ws.Alias());
  }
}

bool ADD_REC(Session& s) {
  for (;;) {
    s.ws.SetNetErr(false);
    if (s.ws.Current().AppendBlank() && !s.ws.NetErr()) return true;
    WaitWithNotice(s, std::string(kAppendNotice) + s.ws.Alias(), s.ws.Alias());
  }
}

}  // namespace veldor::toolkit
