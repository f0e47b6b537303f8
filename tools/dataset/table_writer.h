#pragma once
// Writes one new table of the catalogue, with its memo file, record by record
// in large appends.

#include <cstdint>
#include <optional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/common/date.h"
#include "platform/store/dbf.h"
#include "platform/store/memo.h"
#include "toolkit/catalogue.h"

namespace veldor::dataset {

// A table being filled: one record buffer that the caller sets field by
// field, appended to a batch that goes to the file in one write when full.
// Memory stays bounded whatever the number of records.
class TableWriter {
 public:
  // Creates DIR/FILE.DBF (and FILE.DBT when the layout has a memo field),
  // replacing any such files, with `stamp` as the header's date of last
  // update, so that equal inputs give equal bytes. Throws StoreError.
  // `narrower` gives some fields head office's width instead of the
  // catalogue's (field name, width).
  TableWriter(const std::string& dir, const toolkit::TableDef& def, Date stamp,
              const std::map<std::string, int, std::less<>>& narrower = {});
  ~TableWriter();
  TableWriter(const TableWriter&) = delete;
  TableWriter& operator=(const TableWriter&) = delete;

  // Starts a new record: every field blank, not deleted.
  void Begin();
  // Field setters. The field must exist in the layout and be of the type the
  // setter writes (a programming error otherwise: std::logic_error).
  // Text is blank-padded or cut to the field width.
  void Text(std::string_view field, std::string_view text);
  void Number(std::string_view field, double value);
  void Day(std::string_view field, Date value);  // the empty date stores blanks
  void Flag(std::string_view field, bool value);
  // Stores `text` in the memo file and its block in the field; "" stores none.
  void Memo(std::string_view field, std::string_view text);
  // The current record's bytes of a character field, full width.
  std::string_view Get(std::string_view field) const;
  // Marks the current record deleted.
  void MarkDeleted() { rec_[0] = store::kDeletedFlag; }
  // Adds the current record to the table; returns its record number.
  int64_t Append();
  // Writes what is buffered and closes the files. Called by the destructor
  // too, where errors are swallowed: call it to see them.
  void Finish();

  int64_t count() const { return count_ + int64_t(pending_); }
  const std::string& path() const { return path_; }

 private:
  const store::FieldDef& Field(std::string_view name, char type, int* offset) const;
  void Flush();

  std::string path_;
  Date stamp_;
  store::DbfFile dbf_;
  std::optional<store::MemoFile> memo_;
  std::vector<store::FieldDef> fields_;
  std::unordered_map<std::string_view, int> by_name_;  // views into fields_ names
  std::string rec_;                                    // current record, deletion flag first
  std::vector<char> batch_;                            // records waiting for one append
  size_t pending_ = 0;                                 // records in batch_
  int64_t count_ = 0;                                  // records on disk
};

}  // namespace veldor::dataset
