#include "customers/selection_index.h"

#include <cmath>

#include "platform/store/error.h"
#include "platform/store/expr.h"
#include "platform/store/ntx.h"
#include "platform/store/ntx_key.h"

namespace veldor::customers::selection_detail {
namespace {

// The tags of the customer orders, in order-number order.
constexpr std::string_view kTags[] = {"CLIREF", "CLINOM", "CLICP"};
// The expression function the result table's relation goes through.
constexpr std::string_view kLookupFunction = "CLI_RECNO";

store::OpenMode ModeOf(const store::WorkArea& client) {
  return client.exclusive() ? store::OpenMode::kExclusive : store::OpenMode::kShared;
}

// Opens an index file in the customer table's mode; a refused open is
// another program holding it exclusively, which is a wait for the caller's
// caller, not a damaged file, but the selection has no way to wait on an
// index: it reports it.
void OpenIndex(store::NtxIndex& ix, const std::string& path, const store::WorkArea& client) {
  if (!ix.Open(path, ModeOf(client)))
    throw store::StoreError(path, "the index file is held exclusively by another program");
}

}  // namespace

std::string IndexPath(Session& s, CustomerOrder order) {
  return s.paths.File(kTags[int(order) - 1], ".NTX").string();
}

std::vector<int64_t> IndexRange(Session& s, store::WorkArea& client, CustomerOrder order,
                                std::string_view prefix) {
  store::NtxIndex ix;
  OpenIndex(ix, IndexPath(s, order), client);
  std::vector<int64_t> recs;
  store::NtxHold hold(ix);
  if (prefix.size() > size_t(ix.key_size())) prefix = prefix.substr(0, size_t(ix.key_size()));
  for (bool on = prefix.empty() ? ix.First() : ix.Seek(prefix, false);
       on && std::string_view(ix.key()).starts_with(prefix); on = ix.Next())
    recs.push_back(ix.recno());
  return recs;
}

std::optional<int64_t> FindReference(Session& s, store::WorkArea& client, std::string_view ref) {
  std::vector<int64_t> recs;
  {
    store::NtxIndex ix;
    OpenIndex(ix, IndexPath(s, CustomerOrder::kReference), client);
    const std::string key = ix.FitKey(ref);
    store::NtxHold hold(ix);
    for (bool on = ix.Seek(key, false); on && ix.key() == key; on = ix.Next()) recs.push_back(ix.recno());
  }
  for (int64_t r : recs) {
    client.Goto(r);
    if (client.Eof()) continue;  // an index older than the table
    if (!(s.ws.deleted() && client.Deleted())) return r;
  }
  return std::nullopt;
}

void IndexCurrentRecord(Session& s, store::WorkArea& client) {
  const int64_t recno = client.RecNo();
  for (int n = 1; n <= 3; ++n) {
    store::NtxIndex ix;
    OpenIndex(ix, IndexPath(s, CustomerOrder(n)), client);
    const store::Expr key = store::Expr::Compile(ix.header().key_expr, s.ws, client.number());
    ix.Insert(store::EncodeKey(key.Eval(s.ws), ix.key_size(), ix.header().decimals), uint32_t(recno));
    ix.Close();
  }
}

void RelateToClient(Session& s, store::WorkArea& parent, store::WorkArea& client) {
  Session* session = &s;
  const int client_area = client.number();
  s.ws.RegisterFunction(kLookupFunction, [session, client_area](std::span<const Value> args) {
    store::WorkArea* area = session->ws.Area(client_area);
    if (area == nullptr || args.empty() || !args[0].is_str()) return Value::Num(0);
    return Value::Num(double(FindReference(*session, *area, args[0].str()).value_or(0)));
  });
  parent.SetRelation(client_area, std::string(kLookupFunction) + "(CLIREF)");
}

}  // namespace veldor::customers::selection_detail
