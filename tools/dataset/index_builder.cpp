/*
 * Builds every index of one catalogue table in a single sequential scan of its table file. A
 * RecordEnv exposes whichever record buffer it was last pointed at as work area 1, so each
 * compiled key expression is evaluated over the stored bytes. Each index gets a Job holding its
 * compiled key, the key width and decimals found by evaluating that key on an all-blank record,
 * and an NtxBuilder with its share of the memory budget. The scan then gives every record's
 * encoded key and record number to each builder, and each builder's Finish supplies the entry
 * count returned.
 */
#include "tools/dataset/index_builder.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "platform/store/dbf.h"
#include "platform/store/error.h"
#include "platform/store/expr.h"
#include "platform/store/ntx_key.h"

namespace veldor::dataset {
namespace {

// Records read per call while scanning the table.
constexpr int64_t kScanRecords = 4096;

// The fields of one record buffer, seen by expressions as work area 1.
class RecordEnv : public store::ExprEnv {
 public:
  explicit RecordEnv(const store::DbfFile& dbf) : dbf_(dbf) {}
  void Point(const char* rec, int64_t recno) {
    rec_ = rec;
    recno_ = recno;
  }

  // Only unaliased names in area 1 resolve, compared without regard to case, so "region" finds
  // REGION; any other area or alias yields nullopt.
  std::optional<store::FieldRef> FindField(int home_area, std::string_view alias, std::string_view name) override {
    if (!alias.empty() || home_area != 1) return std::nullopt;
    const auto& fields = dbf_.fields();
    for (size_t i = 0; i < fields.size(); ++i)
      if (SameName(fields[i].name, name)) return store::FieldRef{1, int(i)};
    return std::nullopt;
  }
  const store::ExprFunction* FindFunction(std::string_view) override { return nullptr; }
  Value GetField(store::FieldRef ref) override {
    return store::DecodeField(dbf_.fields()[size_t(ref.field)], rec_ + dbf_.offset(ref.field));
  }
  int64_t RecNo(int) override { return recno_; }
  // Reads the flag byte at offset 0, so deleted records are still evaluated and keyed like live
  // ones.
  bool Deleted(int) override { return rec_[0] == store::kDeletedFlag; }
  std::optional<Value> GetVariable(std::string_view) override { return std::nullopt; }
  bool Exact() override { return true; }
  Date Today() override { return Date(); }

 private:
  // Compares lengths first, then each byte upper-cased through unsigned char, which keeps bytes
  // above 127 valid input for toupper.
  static bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
  }

  // Held by reference: the table must outlive the env, and rec_ must point at record_length()
  // bytes before any GetField.
  const store::DbfFile& dbf_;
  const char* rec_ = nullptr;
  int64_t recno_ = 0;
};

struct Job {
  store::Expr key;
  store::NtxKeySpec spec;
  std::unique_ptr<store::NtxBuilder> builder;
  std::string path;
};

}  // namespace

std::vector<IndexBuilt> BuildTableIndexes(const std::string& dir, const toolkit::TableDef& def, size_t memory_budget) {
  namespace fs = std::filesystem;
  std::vector<IndexBuilt> out;
  // With no index, the table is not even opened.
  if (def.indexes.empty()) return out;
  store::DbfFile dbf;
  const std::string table = (fs::path(dir) / (std::string(def.file) + ".DBF")).string();
  // The exclusive open keeps other stations from changing records while they are being keyed.
  if (!dbf.Open(table, store::OpenMode::kExclusive)) throw store::StoreError(table, "table in use elsewhere");
  RecordEnv env(dbf);

  // A blank record tells each key's width, whatever the table holds.
  const std::string blank(size_t(dbf.record_length()), ' ');
  // Keys are measured on a blank record with record number 0, so an empty table still gets a key
  // width.
  env.Point(blank.data(), 0);
  std::vector<Job> jobs;
  // Each index gets an equal share with a 1 MiB floor: 64 MiB over 4 indexes gives 16 MiB each,
  // but over 100 indexes the 0.64 MiB share is raised to 1 MiB, so the total can exceed the
  // budget.
  const size_t share = std::max<size_t>(memory_budget / def.indexes.size(), 1u << 20);
  for (const toolkit::IndexDef& ix : def.indexes) {
    Job j;
    j.key = store::Expr::Compile(ix.key, env, 1);
    j.spec = store::KeySpecOf(j.key.Eval(env));
    // A key that encodes to no bytes cannot order anything, so the build stops before any file is
    // written.
    if (j.spec.size <= 0) throw store::StoreError(table, "key " + std::string(ix.key) + " has no width");
    j.path = (fs::path(dir) / (std::string(ix.tag) + ".NTX")).string();
    store::NtxOptions o;
    o.key_expr = std::string(ix.key);
    o.key_size = j.spec.size;
    o.decimals = j.spec.decimals;
    o.descending = ix.descending;
    o.order_name = std::string(ix.tag);
    j.builder = std::make_unique<store::NtxBuilder>(j.path, o, share);
    jobs.push_back(std::move(j));
  }

  const int64_t count = dbf.ReadCount();
  const size_t len = size_t(dbf.record_length());
  std::vector<char> buf(size_t(kScanRecords) * len);
  // Reads in blocks of kScanRecords: 10000 records are read as 4096 from record 1, 4096 from 4097
  // and 1808 from 8193.
  for (int64_t r = 1; r <= count; r += kScanRecords) {
    const int64_t got = dbf.ReadRecords(r, std::min(kScanRecords, count - r + 1), buf.data());
    // A short read would silently leave records without keys, so it aborts the whole build.
    if (got < std::min(kScanRecords, count - r + 1)) throw store::StoreError(table, "table shorter than its count");
    for (int64_t i = 0; i < got; ++i) {
      const char* rec = buf.data() + size_t(i) * len;
      // Every job's key must be evaluated after this Point, since all jobs share the one env.
      env.Point(rec, r + i);
      // Each key is encoded to the width and decimals fixed from the blank record, whatever width
      // this record's value would give.
      for (Job& j : jobs)
        j.builder->Add(store::EncodeKey(j.key.Eval(env), j.spec.size, j.spec.decimals), uint32_t(r + i));
    }
  }
  for (Job& j : jobs) out.push_back({j.path, j.builder->Finish()});
  return out;
}

}  // namespace veldor::dataset
