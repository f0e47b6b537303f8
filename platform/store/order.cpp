// Index orders of a work area: attaching NTX files, the controlling order,
// navigation in key order, seeks, and keeping every open index exact when
// records change or are appended. These are WorkArea members; the work area
// calls them from its record-order primitives and write-back hooks.
#include "platform/store/order.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/store/error.h"
#include "platform/store/ntx_build.h"
#include "platform/store/ntx_key.h"
#include "platform/store/workarea.h"
#include "platform/store/workspace.h"

namespace veldor::store {

std::string SeekKeyFor(const Value& v, const NtxHeader& h) {
  if (v.is_str()) return v.str().substr(0, static_cast<size_t>(h.key_size));
  return EncodeKey(v, h.key_size, h.decimals);
}

namespace {
// Aliases compare as upper-case words, any character that cannot be in a
// name counting as '_' (a file "ntx-char" is the alias NTX_CHAR elsewhere).
std::string AliasForm(std::string_view s) {
  std::string out = UpperName(s);
  for (char& c : out)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return out;
}
}  // namespace

std::string StripAlias(std::string_view text, std::string_view alias) {
  std::string out;
  const std::string up = AliasForm(alias);
  size_t i = 0;
  while (i < text.size()) {
    const bool word_start = i == 0 || !(std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_');
    if (word_start && text.size() - i > up.size() + 1 && AliasForm(text.substr(i, up.size())) == up &&
        text.substr(i + up.size(), 2) == "->") {
      i += up.size() + 2;
      continue;
    }
    out += text[i++];
  }
  return out;
}

// --- attaching ---------------------------------------------------------------

void WorkArea::SetIndex(const std::string& path) {
  WriteBack();
  auto o = std::make_unique<Order>();
  if (!o->index.Open(path, exclusive_ ? OpenMode::kExclusive : OpenMode::kShared, ws_.file_options()))
    throw StoreError(path, "the index is open exclusively elsewhere");
  const NtxHeader& h = o->index.header();
  auto compile = [&](const std::string& text) {
    try {
      return CompileHere(text);
    } catch (const ExprError&) {
      // Written with the table's alias, which this area may not carry.
      const std::string base = std::filesystem::path(dbf_.path()).stem().string();
      try {
        return CompileHere(StripAlias(StripAlias(text, base), alias_));
      } catch (const ExprError& e) {
        throw StoreError(path, std::string("the index expression does not fit the table: ") + e.what());
      }
    }
  };
  o->key = compile(h.key_expr);
  if (!h.for_expr.empty()) o->cond = compile(h.for_expr);
  // A name the table lacks compiles as a variable: try the key on a blank
  // record now rather than fail at the first update.
  const char* saved = rec_;
  rec_ = blank_.data();
  try {
    (void)o->key.Eval(ws_);
    if (!o->cond.empty()) (void)o->cond.EvalBool(ws_);
  } catch (const ExprError& e) {
    rec_ = saved;
    throw StoreError(path, std::string("the index expression does not fit the table: ") + e.what());
  }
  rec_ = saved;
  orders_.push_back(std::move(o));
  if (order_ == 0 && orders_.size() == 1) order_ = 1;
}

void WorkArea::ClearIndexes() {
  WriteBack();
  orders_.clear();
  order_ = 0;
}

void WorkArea::SetOrder(int n) {
  WriteBack();
  order_ = (n >= 1 && n <= int(orders_.size())) ? n : 0;
}

std::string WorkArea::IndexKey(int n) const {
  if (n == 0) n = order_;
  if (n < 1 || n > int(orders_.size())) return {};
  return orders_[size_t(n - 1)]->index.header().key_expr;
}

int WorkArea::IndexKeySize(int n) const {
  if (n == 0) n = order_;
  if (n < 1 || n > int(orders_.size())) return 0;
  return orders_[size_t(n - 1)]->index.header().key_size;
}

std::string WorkArea::IndexPath(int n) const {
  if (n == 0) n = order_;
  if (n < 1 || n > int(orders_.size())) return {};
  return orders_[size_t(n - 1)]->index.path();
}

bool WorkArea::IndexDescending(int n) const {
  if (n == 0) n = order_;
  if (n < 1 || n > int(orders_.size())) return false;
  return orders_[size_t(n - 1)]->index.descending();
}

Order* WorkArea::Controlling() { return order_ == 0 ? nullptr : orders_[size_t(order_ - 1)].get(); }

// --- keys --------------------------------------------------------------------

// The key of record bytes `rec` in order o, and whether the record belongs
// to it. Fields are read from `rec` for the time of the evaluation.
std::string WorkArea::KeyOf(const Order& o, const char* rec, bool* member) {
  const char* saved = rec_;
  rec_ = rec;
  try {
    *member = o.cond.empty() || o.cond.EvalBool(ws_);
    std::string key = EncodeKey(o.key.Eval(ws_), o.index.key_size(), o.index.header().decimals);
    rec_ = saved;
    return key;
  } catch (...) {
    rec_ = saved;
    throw;
  }
}

void WorkArea::OrdersRecordChanged(const std::string& old_bytes, const std::string& new_bytes) {
  const bool fresh = append_unindexed_;
  append_unindexed_ = false;
  for (size_t k = 0; k < orders_.size(); ++k) {
    Order& o = *orders_[k];
    bool was = false, is = false;
    const std::string old_key = fresh ? std::string() : KeyOf(o, old_bytes.data(), &was);
    const std::string new_key = KeyOf(o, new_bytes.data(), &is);
    if ((!was && !is) || (was && is && old_key == new_key)) continue;
    const auto r = uint32_t(recno_);
    if (was && is)
      o.index.Replace(old_key, new_key, r);
    else if (was)
      o.index.Delete(old_key, r);
    else
      o.index.Insert(new_key, r);
    // The record moved in this order: the next skip finds its new place
    // from the record's key (OrderStep), and an append pays no seek.
    if (int(k) + 1 == order_ && is) o.index.Forget();
  }
}

// An appended record is usually filled at once: its keys go in when the
// filled record is written back (one index update instead of a blank key
// inserted and then moved), or when the pointer leaves it unchanged. The
// record is locked by its appender until then.
void WorkArea::OrdersRecordAppended() { append_unindexed_ = true; }

void WorkArea::OrdersIndexAppended() {
  append_unindexed_ = false;
  if (eof_ || recno_ < 1) return;
  for (auto& o : orders_) {
    bool member = false;
    const std::string key = KeyOf(*o, rec_, &member);
    if (member) o->index.Insert(key, uint32_t(recno_));
  }
}

void WorkArea::FlushOrders() {
  for (auto& o : orders_) o->index.Flush();
}

// --- navigation in key order --------------------------------------------------

// The record under the cursor of o, or 0 at its end. A record number past
// the table's end is the index's fault, and is reported as such.
int64_t WorkArea::OrderRecord(Order& o) {
  if (o.index.at_end()) return 0;
  const int64_t r = int64_t(o.index.recno());
  if (r < 1 || (r > count_ && r > Count0()))
    throw StoreError(o.index.path(), "damaged index: it points to record " + std::to_string(r) + " of a table of " +
                                         std::to_string(count_));
  return r;
}

int64_t WorkArea::OrderFirst() {
  Order& o = *Controlling();
  o.index.First();
  return OrderRecord(o);
}

int64_t WorkArea::OrderLast() {
  Order& o = *Controlling();
  o.index.Last();
  return OrderRecord(o);
}

// The entry after (or before) record r in the controlling order. The cursor
// normally stands on r already; after a Goto or a change of order it is put
// there from r's key (r is the current record), and when r is not in the
// index the neighbour of where it would be is taken.
int64_t WorkArea::OrderStep(int64_t r, bool forward) {
  Order& o = *Controlling();
  NtxIndex& ix = o.index;
  NtxHold hold(ix);
  bool on_r = !ix.at_end() && int64_t(ix.recno()) == r;
  if (!on_r && r == recno_ && !eof_) {
    bool member = false;
    const std::string key = KeyOf(o, rec_, &member);
    on_r = ix.SeekEntry(key, uint32_t(r));
    if (!on_r) {
      // Now on the entry that follows where r would be.
      if (!forward) {
        if (ix.at_end())
          ix.Last();
        else
          ix.Prev();
      }
      return OrderRecord(o);
    }
  }
  if (!on_r) return 0;
  if (forward)
    ix.Next();
  else
    ix.Prev();
  return OrderRecord(o);
}

// --- seek --------------------------------------------------------------------

bool WorkArea::Seek(const Value& v) { return Seek(v, ws_.softseek()); }

bool WorkArea::Seek(const Value& v, bool soft) {
  WriteBack();
  bof_ = false;
  found_ = false;
  Order* o = Controlling();
  if (o == nullptr) throw StoreError(dbf_.path(), "seek without a controlling index");
  const std::string key = SeekKeyFor(v, o->index.header());
  int64_t r = 0;
  {
    NtxHold hold(o->index);
    o->index.Seek(key, true);
    r = OrderRecord(*o);
  }
  // The first visible record from there (deleted or filtered ones are passed).
  for (; r; r = OrderStep(r, true)) {
    Load(r);
    if (Visible()) break;
  }
  if (r == 0) {
    LoadPhantom();
    return false;
  }
  found_ = !o->index.at_end() && o->index.key().compare(0, key.size(), key) == 0;
  if (!found_ && !soft) LoadPhantom();
  return found_;
}

// --- building ----------------------------------------------------------------

// Writes the index file at path from every record of the table, in one pass
// of chunked reads (as the work area's bulk operations read).
void WorkArea::BuildOrder(const std::string& path, const NtxOptions& opt, const Expr& key, const Expr& cond) {
  struct Chunked {
    explicit Chunked(WorkArea& a) : a(a) {
      if (a.bulk_depth_++ == 0) {
        a.count_ = a.dbf_.ReadCount();
        a.chunk_count_ = 0;
        a.chunk_want_ = 8;
      }
    }
    ~Chunked() {
      if (--a.bulk_depth_ == 0) {
        a.MakeBufferOwn();
        a.chunk_count_ = 0;
      }
    }
    WorkArea& a;
  };
  NtxBuilder builder(path, opt);
  {
    Chunked chunked(*this);
    const int64_t count = count_;
    for (int64_t r = 1; r <= count; ++r) {
      Load(r);
      if (!cond.empty() && !cond.EvalBool(ws_)) continue;
      builder.Add(EncodeKey(key.Eval(ws_), opt.key_size, opt.decimals), uint32_t(r));
    }
  }
  builder.Finish(ws_.file_options());
}

void WorkArea::CreateIndex(const std::string& path, std::string_view key_text, bool unique, bool descending,
                           std::string_view for_text) {
  WriteBack();
  RefuseInputAsOutput(path);
  const Expr key = CompileHere(key_text);
  const Expr cond = for_text.empty() ? Expr() : CompileHere(for_text);
  // Width and decimals come from the key of a blank record: exact for keys
  // made of fields, whatever the data.
  NtxOptions opt;
  opt.key_expr = std::string(key_text);
  opt.for_expr = std::string(for_text);
  opt.unique = unique || ws_.unique();
  opt.descending = descending;
  {
    const char* saved = rec_;
    rec_ = blank_.data();
    Value v;
    try {
      v = key.Eval(ws_);
    } catch (...) {
      rec_ = saved;
      throw;
    }
    rec_ = saved;
    const int pos = FieldPos(key_text);
    const int width = (v.is_num() && pos >= 0) ? dbf_.fields()[size_t(pos)].len : 0;
    const NtxKeySpec ks = KeySpecOf(v, width);
    if (ks.size == 0) throw StoreError(path, "the key expression " + opt.key_expr + " has no value");
    if (v.is_str() && v.str().size() > size_t(kNtxMaxKeySize))
      throw StoreError(path, "the key expression gives " + std::to_string(v.str().size()) +
                                 " characters; an index key holds at most " + std::to_string(kNtxMaxKeySize));
    opt.key_size = ks.size;
    opt.decimals = (v.is_num() && pos >= 0) ? dbf_.fields()[size_t(pos)].dec : ks.decimals;
  }
  orders_.clear();
  order_ = 0;
  BuildOrder(path, opt, key, cond);
  SetIndex(path);
  order_ = 1;
  GoTop();
}

void WorkArea::Reindex() {
  WriteBack();
  std::vector<std::string> paths;
  std::vector<NtxHeader> headers;
  for (auto& o : orders_) {
    paths.push_back(o->index.path());
    headers.push_back(o->index.header());
  }
  const int keep = order_;
  std::vector<std::unique_ptr<Order>> old = std::move(orders_);
  orders_.clear();
  order_ = 0;
  for (size_t k = 0; k < old.size(); ++k) {
    const Expr key = old[k]->key, cond = old[k]->cond;
    const NtxHeader& h = headers[k];
    NtxOptions opt;
    opt.key_expr = h.key_expr;
    opt.for_expr = h.for_expr;
    opt.key_size = h.key_size;
    opt.decimals = h.decimals;
    opt.unique = h.unique;
    opt.descending = h.descending;
    opt.order_name = h.order_name;
    old[k].reset();  // closes the file before it is rewritten
    BuildOrder(paths[k], opt, key, cond);
  }
  for (const std::string& p : paths) SetIndex(p);
  order_ = keep;
  GoTop();
}

}  // namespace veldor::store
