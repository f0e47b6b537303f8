#include "platform/printer/record_order.h"

#include <filesystem>

#include "platform/store/expr.h"
#include "platform/store/ntx.h"

namespace veldor::printer {
namespace fs = std::filesystem;

std::string IndexFileOf(const std::string& table_path, std::string_view tag) {
  if (tag.empty()) return {};
  const std::string want = store::UpperName(tag) + ".NTX";
  std::error_code ec;
  const fs::path folder = fs::path(table_path).parent_path();
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (store::UpperName(it->path().filename().string()) == want) return it->path().string();
  }
  return {};
}

std::optional<std::vector<OrderEntry>> LoadOrder(store::Workspace& ws, store::WorkArea& area,
                                                 std::string_view tag,
                                                 const std::function<std::string()>& natural_key) {
  std::vector<OrderEntry> entries;
  if (tag.empty()) {
    for (area.GoTop(); !area.Eof(); area.Skip())
      entries.push_back({natural_key ? natural_key() : std::string(), area.RecNo()});
    return entries;
  }
  const std::string file = IndexFileOf(area.path(), tag);
  if (file.empty()) return std::nullopt;
  store::NtxIndex index;
  if (!index.Open(file, store::OpenMode::kShared)) return std::nullopt;
  store::Expr filter;
  if (!area.FilterText().empty()) filter = store::Expr::Compile(area.FilterText(), ws, area.number());
  const int64_t count = area.LastRec();
  for (bool on = index.First(); on; on = index.Next()) {
    const int64_t r = index.recno();
    if (r < 1 || r > count) continue;  // an index older than the table
    area.Goto(r);
    if (ws.deleted() && area.Deleted()) continue;
    if (!filter.empty() && !filter.EvalBool(ws)) continue;
    entries.push_back({index.key(), r});
  }
  return entries;
}

}  // namespace veldor::printer
