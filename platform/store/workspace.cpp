/*
 * Keeps the tables a program has open in a fixed array of work areas numbered 1..kMaxAreas, with a
 * current-area number that Select, Use, Close and Area fall back to when given 0. It also serves
 * as the expression environment, resolving fields, functions, variables and today's date against
 * those areas. Use opens the table and, when the table has memo fields, its memo file, then
 * installs a WorkArea in the current slot. An open that is refused sets net_err_ instead of
 * throwing. WriteRows encodes and checks every row in memory before it creates any file.
 */
#include "platform/store/workspace.h"

#include <cctype>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "platform/store/error.h"
#include "platform/store/memo.h"

namespace veldor::store {

std::string UpperName(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char avoids undefined behaviour in toupper for bytes above 127.
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

Workspace::Workspace() { files_.ring = MakeIoRing(); }

Workspace::~Workspace() { CloseAll(); }

void Workspace::Select(int n) {
  if (n == 0) {
    // For n == 0 the scan stops at the first empty slot: with areas 1 and 2 open, area 3 is
    // selected. With all slots full, n ends at kMaxAreas + 1 and the next line throws.
    for (n = 1; n <= kMaxAreas && areas_[size_t(n)]; ++n) {
    }
    if (n > kMaxAreas) throw std::out_of_range("no free work area");
  }
  // Any number in range may be selected, whether or not a table is open there.
  if (n < 1 || n > kMaxAreas) throw std::out_of_range("work area " + std::to_string(n) + " does not exist");
  current_ = n;
}

bool Workspace::Select(std::string_view alias) {
  const int n = AreaOf(alias);
  if (n == 0) return false;
  current_ = n;
  return true;
}

int Workspace::AreaOf(std::string_view alias) const {
  // Aliases are stored upper case by Use, so the lookup is case-insensitive. The first matching
  // area wins.
  const std::string up = UpperName(alias);
  for (int n = 1; n <= kMaxAreas; ++n)
    if (areas_[size_t(n)] && areas_[size_t(n)]->alias() == up) return n;
  return 0;
}

std::string Workspace::Alias() const {
  const auto& a = areas_[size_t(current_)];
  return a ? a->alias() : std::string();
}

WorkArea* Workspace::Area(int n) {
  if (n == 0) n = current_;
  // A number out of range gives nullptr, not an exception. An empty slot also gives nullptr.
  if (n < 1 || n > kMaxAreas) return nullptr;
  return areas_[size_t(n)].get();
}

WorkArea& Workspace::Current() {
  WorkArea* a = Area(current_);
  // The empty path marks an error that concerns no file.
  if (!a) throw StoreError("", "no table is open in work area " + std::to_string(current_));
  return *a;
}

bool Workspace::Use(const std::string& path, std::string_view alias, bool exclusive) {
  // The current area is closed even when the open below fails, leaving it empty. Closing first
  // also frees its alias for the duplicate check.
  Close(current_);
  // The default alias is the file stem: "data/Cust.dbf" gives "CUST".
  std::string name = alias.empty() ? std::filesystem::path(path).stem().string() : std::string(alias);
  name = UpperName(name);
  if (AreaOf(name) != 0) throw StoreError(path, "alias " + name + " is already in use");
  const OpenMode mode = exclusive ? OpenMode::kExclusive : OpenMode::kShared;
  DbfFile dbf;
  // A false return means refusal, not damage. Nothing is installed in the area.
  if (!dbf.Open(path, mode, files_)) {
    net_err_ = true;
    return false;
  }
  std::optional<MemoFile> memo;
  if (dbf.has_memo()) {
    const std::string memo_path = MemoPathFor(path);
    // A missing memo file throws rather than setting NetErr.
    if (!std::filesystem::exists(memo_path)) throw StoreError(memo_path, "the memo file of the table is missing");
    memo.emplace();
    if (!memo->Open(memo_path, mode, files_)) {
      net_err_ = true;
      return false;
    }
  }
  areas_[size_t(current_)] =
      std::make_unique<WorkArea>(*this, current_, name, std::move(dbf), std::move(memo), exclusive);
  // Every successful open clears the flag left by an earlier refusal.
  net_err_ = false;
  return true;
}

// An area writes its record back while it is still in the workspace: the
// keys of the written record are evaluated through the workspace, which no
// longer finds the area once it is being destroyed.
void Workspace::Close(int n) {
  if (n == 0) n = current_;
  // Out-of-range or empty areas make Close a no-op, so CloseAll can sweep every slot.
  if (n < 1 || n > kMaxAreas || !areas_[size_t(n)]) return;
  areas_[size_t(n)]->Flush();
  areas_[size_t(n)].reset();
}

void Workspace::CloseAll() {
  for (int n = 1; n <= kMaxAreas; ++n) Close(n);
}

void Workspace::CreateTable(const std::string& path, const std::vector<FieldDef>& fields) {
  WriteTable(path, fields, {});
}

void Workspace::WriteTable(const std::string& path, const std::vector<FieldDef>& fields,
                           std::span<const std::vector<Value>> rows) {
  WriteRows(path, fields, rows.size(), [&](size_t r) -> const std::vector<Value>& { return rows[r]; });
}

void Workspace::WriteTable(const std::string& path, const std::vector<FieldDef>& fields, size_t count,
                           const std::function<void(size_t r, std::vector<Value>& values)>& row) {
  std::vector<Value> values;
  // The returned reference stays valid only until the next call. WriteRows asks for each row twice
  // when there are memo fields.
  WriteRows(path, fields, count, [&](size_t r) -> const std::vector<Value>& {
    values.clear();
    row(r, values);
    return values;
  });
}

void Workspace::WriteRows(const std::string& path, const std::vector<FieldDef>& fields, size_t count,
                          const std::function<const std::vector<Value>&(size_t r)>& row_at) {
  ValidateFields(path, fields);
  std::vector<int> offsets;
  // Byte 0 of each record is left for the deletion flag. For fields of lengths 10 and 8, the
  // offsets are 1 and 11 and len is 19.
  size_t len = 1;
  bool has_memo = false;
  for (const FieldDef& f : fields) {
    offsets.push_back(int(len));
    len += size_t(f.len);
    has_memo = has_memo || f.type == 'M';
  }
  // Blank filling means a short row leaves its trailing fields as spaces.
  std::string recs(count * len, ' ');
  for (size_t r = 0; r < count; ++r) {
    const std::vector<Value>& values = row_at(r);
    if (values.size() > fields.size())
      throw StoreError(path, "row " + std::to_string(r + 1) + " has more values than the table has fields");
    for (size_t i = 0; i < values.size(); ++i) {
      const FieldDef& f = fields[i];
      const Value& v = values[i];
      // In this first pass, memo fields are only checked for type, because their block numbers
      // exist only once the memo file is written.
      if (f.type != 'M')
        EncodeField(path, f, v, recs.data() + r * len + size_t(offsets[i]));
      else if (!v.is_nil() && !v.is_str())
        throw StoreError(path, "field " + f.name + ": a memo takes character values");
    }
  }
  DbfFile dbf;
  // The files are created only after every row has passed the checks above.
  dbf.Create(path, fields, Today(), files_);
  if (has_memo) {
    MemoFile memo;
    memo.Create(MemoPathFor(path), files_);
    // Each memo text is appended, and the returned number is encoded into the field's slot. Nil
    // memos stay blank.
    for (size_t r = 0; r < count; ++r) {
      const std::vector<Value>& values = row_at(r);
      for (size_t i = 0; i < values.size(); ++i)
        if (fields[i].type == 'M' && values[i].is_str())
          EncodeField(path, fields[i], Value::Num(memo.Append(values[i].str())),
                      recs.data() + r * len + size_t(offsets[i]));
    }
  }
  // The records are written in one call, and only when there are any.
  if (count > 0) dbf.AppendRecords(0, recs.data(), int64_t(count), Today());
}

void Workspace::RegisterFunction(std::string_view name, ExprFunction f, ExprLazyForm lazy) {
  const std::string upper = UpperName(name);
  // Re-registering replaces the function. A lazy form is dropped when the new registration has
  // none, so a stale one cannot linger.
  functions_[upper] = std::move(f);
  // Compiled expressions keep copies of the form, never a pointer to it.
  if (lazy.next != nullptr || lazy.combine != nullptr)
    lazy_forms_[upper] = lazy;
  else
    lazy_forms_.erase(upper);
}

std::optional<FieldRef> Workspace::FindField(int home_area, std::string_view alias, std::string_view name) {
  // An empty alias means the expression's home area. An unknown alias yields 0, and so nullopt.
  const int n = alias.empty() ? home_area : AreaOf(alias);
  WorkArea* a = Area(n);
  if (n == 0 || !a) return std::nullopt;
  const int pos = a->FieldPos(name);
  if (pos < 0) return std::nullopt;
  return FieldRef{n, pos};
}

const ExprFunction* Workspace::FindFunction(std::string_view name) {
  auto it = functions_.find(UpperName(name));
  return it == functions_.end() ? nullptr : &it->second;
}

const ExprLazyForm* Workspace::FindLazyForm(std::string_view name) {
  auto it = lazy_forms_.find(UpperName(name));
  return it == lazy_forms_.end() ? nullptr : &it->second;
}

Value Workspace::GetField(FieldRef ref) {
  // Areas below 1 are rejected because Area(0) would mean the current area.
  WorkArea* a = ref.area >= 1 ? Area(ref.area) : nullptr;
  return a ? a->FieldGet(ref.field) : Value();
}

int64_t Workspace::RecNo(int area) {
  WorkArea* a = area >= 1 ? Area(area) : nullptr;
  return a ? a->RecNo() : 0;
}

bool Workspace::Deleted(int area) {
  WorkArea* a = area >= 1 ? Area(area) : nullptr;
  return a && a->Deleted();
}

std::optional<Value> Workspace::GetVariable(std::string_view name) {
  return variables_ ? variables_(name) : std::nullopt;
}

Journal& Workspace::StartJournal() {
  // The journal is rebuilt only when none exists or the configured path has changed.
  if (!journal_ || journal_->path() != journal_path_) journal_ = std::make_unique<Journal>(journal_path_, files_);
  journal_->Begin();
  return *journal_;
}

void Workspace::EndJournal(bool commit) {
  if (!journal_) return;
  // A batch still open in the save is written within it.
  if (commit)
    for (auto& a : areas_)
      if (a) a->WriteKept();
  // On abandon, kept batches are not written.
  if (commit)
    journal_->Commit();
  else
    journal_->Abandon();
}

Date Workspace::Today() {
  // An injected clock takes priority. tm_year counts from 1900 and tm_mon from 0.
  if (today_) return today_();
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return Date::FromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

}  // namespace veldor::store
