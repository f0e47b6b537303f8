#pragma once
// The numbered work areas of one program, its table settings, and the
// environment its expressions run in.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store/dbf.h"
#include "platform/store/expr_env.h"
#include "platform/store/journal.h"
#include "platform/store/workarea.h"

namespace veldor::store {

inline constexpr int kMaxAreas = 250;

// Work areas 1..kMaxAreas, the current area, the settings EXACT, SOFTSEEK,
// DELETED and UNIQUE, variables and registered functions for expressions.
// Opens report refusal through NetErr() instead of throwing; missing or
// damaged files throw StoreError naming the file.
class Workspace : public ExprEnv {
 public:
  using VariableResolver = std::function<std::optional<Value>(std::string_view name)>;

  Workspace();
  ~Workspace() override;
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // --- areas ---------------------------------------------------------------
  // Selects area n (1..kMaxAreas); 0 selects the lowest free area.
  // Throws std::out_of_range for other numbers.
  void Select(int n);
  // Selects the area open under alias (any case); false when none.
  bool Select(std::string_view alias);
  int Selected() const { return current_; }
  // Area number of an alias (any case); 0 when not open.
  int AreaOf(std::string_view alias) const;
  // The alias of the current area; "" when it is empty.
  std::string Alias() const;
  // The table open in area n (current area when 0); nullptr when none.
  WorkArea* Area(int n = 0);
  WorkArea* Area(std::string_view alias) { return Area(AreaOf(alias)); }
  // The current area's table; throws StoreError when no table is open there.
  WorkArea& Current();

  // --- opening -------------------------------------------------------------
  // Opens the table at path in the current area (closing what was there),
  // under alias (default: the file name without extension, upper case),
  // shared or exclusive, with its memo file. Returns false and sets NetErr()
  // when another process's open refuses ours. Throws StoreError for a
  // missing or damaged file, a missing memo file, or an alias already open
  // in another area.
  bool Use(const std::string& path, std::string_view alias = {}, bool exclusive = false);
  bool NetErr() const { return net_err_; }
  void SetNetErr(bool e) { net_err_ = e; }
  // Closes area n (current area when 0); writes back and releases locks.
  void Close(int n = 0);
  void CloseAll();

  // Creates an empty table (and its memo file when it has M fields).
  // Throws StoreError for a bad field list or an I/O failure.
  void CreateTable(const std::string& path, const std::vector<FieldDef>& fields);
  // Writes a new table at path (replacing any file of that name) holding
  // `rows`, each the values of `fields` in their order; a row shorter than
  // the fields leaves the rest blank, memo fields take their text. Every
  // value is checked before the file is touched: one that does not suit its
  // field throws StoreError naming the field, and nothing is written.
  void WriteTable(const std::string& path, const std::vector<FieldDef>& fields,
                  std::span<const std::vector<Value>> rows);
  // The same with `count` rows given one at a time, so that a large result
  // is not held twice: row(r, values) puts the values of row r into
  // `values`, which arrives empty and is reused from row to row. May be
  // called more than once for a row, always with the same outcome.
  void WriteTable(const std::string& path, const std::vector<FieldDef>& fields, size_t count,
                  const std::function<void(size_t r, std::vector<Value>& values)>& row);

  // How this workspace opens, creates and writes files.
  const FileOptions& file_options() const { return files_; }
  void set_file_options(FileOptions o) { files_ = std::move(o); }

  // --- saves (journal.h) ---------------------------------------------------
  // Where this station's rollback journal lives; "" (the default) = saves
  // are not journaled.
  const std::string& journal_path() const { return journal_path_; }
  // Setting it again once Journal::Recover has undone a save this process
  // gave up (its file gone) lets the next save journal afresh.
  void set_journal_path(std::string path) {
    journal_path_ = std::move(path);
    std::error_code ec;
    if (journal_ && !journal_->active() && !std::filesystem::exists(journal_path_, ec)) journal_.reset();
  }
  // The journal of the save in progress, or nullptr.
  Journal* journal() { return journal_ && journal_->active() ? journal_.get() : nullptr; }
  // For AtomicSave: begins the journal of a save, ends it (commit = whole).
  Journal& StartJournal();
  void EndJournal(bool commit);

  // --- settings ------------------------------------------------------------
  bool exact() const { return exact_; }
  void set_exact(bool on) { exact_ = on; }
  bool softseek() const { return softseek_; }
  void set_softseek(bool on) { softseek_ = on; }
  bool deleted() const { return deleted_; }  // on = deleted records are hidden
  void set_deleted(bool on) { deleted_ = on; }
  bool unique() const { return unique_; }
  void set_unique(bool on) { unique_ = on; }

  void SetVariableResolver(VariableResolver r) { variables_ = std::move(r); }
  // Makes name (any case) callable from expressions compiled afterwards,
  // with its lazy form when it has one.
  void RegisterFunction(std::string_view name, ExprFunction f, ExprLazyForm lazy = {});
  // What "today" is for expressions and header dates (default: the clock).
  void SetToday(std::function<Date()> today) { today_ = std::move(today); }

  // --- ExprEnv -------------------------------------------------------------
  std::optional<FieldRef> FindField(int home_area, std::string_view alias, std::string_view name) override;
  const ExprFunction* FindFunction(std::string_view name) override;
  const ExprLazyForm* FindLazyForm(std::string_view name) override;
  Value GetField(FieldRef ref) override;
  int64_t RecNo(int area) override;
  bool Deleted(int area) override;
  std::optional<Value> GetVariable(std::string_view name) override;
  bool Exact() override { return exact_; }
  Date Today() override;

 private:
  void WriteRows(const std::string& path, const std::vector<FieldDef>& fields, size_t count,
                 const std::function<const std::vector<Value>&(size_t r)>& row_at);

  std::array<std::unique_ptr<WorkArea>, kMaxAreas + 1> areas_;  // [0] unused
  int current_ = 1;
  bool net_err_ = false;
  bool exact_ = false, softseek_ = false, deleted_ = false, unique_ = false;
  VariableResolver variables_;
  std::map<std::string, ExprFunction> functions_;   // upper-case names
  std::map<std::string, ExprLazyForm> lazy_forms_;  // upper-case names, of functions that have one
  std::function<Date()> today_;
  FileOptions files_;
  std::string journal_path_;
  std::unique_ptr<Journal> journal_;
};

// The upper-case form of an ASCII name (aliases, field and function names).
std::string UpperName(std::string_view s);

}  // namespace veldor::store
