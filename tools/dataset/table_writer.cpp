/*
 * Creates one table file, plus its memo file when the layout has a memo field, and fills it
 * through a single record buffer: Begin blanks it, the setters write each field's bytes at that
 * field's offset, and Append copies the buffer into a batch. The batch goes to the file in one
 * AppendRecords call once it reaches kBatchBytes. count_ counts records already on disk and
 * pending_ those still in the batch, so their sum is the number of the record just appended.
 * Finish flushes and closes, and the destructor calls it again.
 */
#include "tools/dataset/table_writer.h"

#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "platform/common/value.h"

namespace veldor::dataset {
namespace {

// Records gathered before one write: large enough that appends cost nothing
// next to generating the records, small enough to stay out of the way.
constexpr size_t kBatchBytes = 1u << 20;

}  // namespace

TableWriter::TableWriter(const std::string& dir, const toolkit::TableDef& def, Date stamp,
                         const std::map<std::string, int, std::less<>>& narrower)
    : stamp_(stamp) {
  path_ = (std::filesystem::path(dir) / (std::string(def.file) + ".DBF")).string();
  for (const toolkit::FieldDef& f : def.fields) {
    const auto width = narrower.find(f.name);
    // A width from `narrower` replaces the catalogue's before the file is created, so offsets and
    // record length follow it.
    fields_.push_back({std::string(f.name), f.type, width == narrower.end() ? f.length : width->second, f.decimals});
  }
  dbf_.Create(path_, fields_, stamp_);
  if (def.has_memo()) {
    memo_.emplace();
    memo_->Create((std::filesystem::path(dir) / (std::string(def.file) + ".DBT")).string());
  }
  // Keys are views into fields_ names, built only once fields_ is complete and never changed
  // afterwards, so they stay valid.
  for (size_t i = 0; i < fields_.size(); ++i) by_name_.emplace(fields_[i].name, int(i));
  rec_.assign(size_t(dbf_.record_length()), ' ');
}

TableWriter::~TableWriter() {
  try {
    Finish();
  } catch (...) {
    // Finish() is the place to learn of a failure; a destructor cannot report it.
  }
}

// Looks the field up by exact name, checks its type, and returns its byte offset within rec_
// through `offset`.
const store::FieldDef& TableWriter::Field(std::string_view name, char type, int* offset) const {
  auto it = by_name_.find(name);
  if (it == by_name_.end()) throw std::logic_error(path_ + ": no field " + std::string(name));
  const store::FieldDef& f = fields_[size_t(it->second)];
  if (f.type != type) throw std::logic_error(path_ + ": field " + f.name + " is not of type " + type);
  *offset = dbf_.offset(it->second);
  return f;
}

void TableWriter::Begin() { std::fill(rec_.begin(), rec_.end(), ' '); }

void TableWriter::Text(std::string_view field, std::string_view text) {
  int at = 0;
  const store::FieldDef& f = Field(field, 'C', &at);
  // A 7-character text in a 6-wide field keeps 6 bytes; a shorter one is blank-padded to the
  // width.
  const size_t n = std::min(text.size(), size_t(f.len));
  if (n > 0) std::memcpy(rec_.data() + at, text.data(), n);  // an empty view may hold no pointer
  std::memset(rec_.data() + at + n, ' ', size_t(f.len) - n);
}

void TableWriter::Number(std::string_view field, double value) {
  int at = 0;
  const store::FieldDef& f = Field(field, 'N', &at);
  // EncodeField throws StoreError for a value that does not fit the field's width and decimals.
  store::EncodeField(path_, f, Value::Num(value, f.dec), rec_.data() + at);
}

void TableWriter::Day(std::string_view field, Date value) {
  int at = 0;
  Field(field, 'D', &at);
  const std::string s = value.Dtos();
  // Copies exactly the 8 characters of the date's Dtos text.
  std::memcpy(rec_.data() + at, s.data(), 8);
}

void TableWriter::Flag(std::string_view field, bool value) {
  int at = 0;
  Field(field, 'L', &at);
  rec_[size_t(at)] = value ? 'T' : 'F';
}

void TableWriter::Memo(std::string_view field, std::string_view text) {
  int at = 0;
  const store::FieldDef& f = Field(field, 'M', &at);
  // Field has already thrown unless this is a memo field, so memo_ exists here; calling Memo twice
  // leaves the first text in the memo file, unreferenced.
  const uint32_t block = memo_->Append(text);
  store::EncodeField(path_, f, Value::Num(block), rec_.data() + at);
}

std::string_view TableWriter::Get(std::string_view field) const {
  int at = 0;
  const store::FieldDef& f = Field(field, 'C', &at);
  // The view points into rec_ and changes with the next setter or Begin.
  return std::string_view(rec_).substr(size_t(at), size_t(f.len));
}

int64_t TableWriter::Append() {
  batch_.insert(batch_.end(), rec_.begin(), rec_.end());
  ++pending_;
  if (batch_.size() >= kBatchBytes) Flush();
  // With 3 records on disk and 2 batched, the record just appended is number 5.
  return count();
}

void TableWriter::Flush() {
  if (pending_ == 0) return;
  // Appends after the count_ records already on disk.
  dbf_.AppendRecords(count_, batch_.data(), int64_t(pending_), stamp_);
  count_ += int64_t(pending_);
  pending_ = 0;
  batch_.clear();
}

void TableWriter::Finish() {
  // Once the table is closed, later calls, such as the destructor's after an explicit Finish, do
  // nothing.
  if (!dbf_.is_open()) return;
  Flush();
  dbf_.Close();
  if (memo_) memo_->Close();
}

}  // namespace veldor::dataset
