#include "platform/printer/record_order.h"

#include <filesystem>

#include "platform/store/ntx_key.h"

namespace veldor::printer {

std::string TagOfOrder(store::WorkArea& area, int n) {
  if (n < 1 || n > area.OrderCount()) return {};
  return store::UpperName(std::filesystem::path(area.OrderAt(n).index.path()).stem().string());
}

int OrderOfTag(store::WorkArea& area, std::string_view tag) {
  if (tag.empty()) return 0;
  const std::string want = store::UpperName(tag);
  for (int n = 1; n <= area.OrderCount(); ++n)
    if (TagOfOrder(area, n) == want) return n;
  return 0;
}

std::optional<std::vector<OrderEntry>> LoadOrder(store::Workspace& ws, store::WorkArea& area,
                                                 std::string_view tag,
                                                 const std::function<std::string()>& natural_key) {
  std::vector<OrderEntry> entries;
  const int n = OrderOfTag(area, tag);
  if (!tag.empty() && n == 0) return std::nullopt;
  area.SetOrder(n);
  area.GoTop();
  if (n != 0 && !area.Eof()) {
    const store::Order& o = area.OrderAt(n);
    if (o.key.Eval(ws).is_str()) {
      // Every key begins with the empty text: the whole order read under one
      // index hold, its records in record-number batches, far fewer reads
      // than a walk of the order one skip at a time.
      area.EvalKeyRange(Value::Str(""), [&] {
        entries.push_back({store::EncodeKey(o.key.Eval(ws), o.index.key_size(), o.index.header().decimals),
                           area.RecNo()});
      });
      return entries;
    }
  }
  for (; !area.Eof(); area.Skip()) {
    std::string key;
    if (n == 0) {
      if (natural_key) key = natural_key();
    } else {
      // The key as the index stores it, from the record itself: what the
      // list shows and what the index holds agree even mid-update.
      const store::Order& o = area.OrderAt(n);
      key = store::EncodeKey(o.key.Eval(ws), o.index.key_size(), o.index.header().decimals);
    }
    entries.push_back({std::move(key), area.RecNo()});
  }
  return entries;
}

}  // namespace veldor::printer
