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

}  // namespace veldor::printer
