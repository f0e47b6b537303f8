/*
 * Two tests of TableWriter. The first writes 100003 records through many batches and reads them
 * back, checking order, deletion marks, the header date and the file size. The second checks that
 * text is cut or padded to the field width, that an empty memo blanks the field again, and that
 * unknown fields, wrong types and numbers too wide are refused.
 */
#include "tools/dataset/table_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/common/cp850.h"
#include "platform/store/dbf.h"
#include "platform/store/error.h"
#include "platform/store/memo.h"
#include "platform/testing/testutil.h"

namespace veldor::dataset {
namespace {

namespace fs = std::filesystem;

// Many batches' worth of small records: every record lands once, in order,
// including those of the last, partial batch.
TEST(TableWriter, RecordsSpanningManyBatchesComeBackInOrder) {
  test::ScratchDir dir;
  const toolkit::TableDef& def = *toolkit::FindTable("LITREG");  // 35-byte records
  // At 35 bytes a record, a batch reaches 1 MiB after 29960 records, so three full flushes are
  // followed by a tail of 10123 records.
  constexpr int64_t kRecords = 100'003;                          // several 1 MB batches and a tail
  {
    TableWriter w(dir.str(), def, Date::FromYmd(2026, 11, 2));
    for (int64_t i = 1; i <= kRecords; ++i) {
      w.Begin();
      w.Text("REGION", std::to_string(i % 10000));
      w.Text("LIBELLE", "REGION " + std::to_string(i));
      // Every thousandth record is deleted, checked below through its flag byte.
      if (i % 1000 == 0) w.MarkDeleted();
      ASSERT_EQ(w.Append(), i);
    }
    w.Finish();
  }
  store::DbfFile f;
  ASSERT_TRUE(f.Open(dir.str() + "/LITREG.DBF", store::OpenMode::kShared));
  ASSERT_EQ(f.ReadCount(), kRecords);
  EXPECT_EQ(f.year(), 2026);
  EXPECT_EQ(f.month(), 11);
  EXPECT_EQ(f.day(), 2);
  std::string rec;
  for (int64_t i = 1; i <= kRecords; ++i) {
    f.ReadRecord(i, rec);
    const std::string label = "REGION " + std::to_string(i);
    // Field 1 is checked at its offset for the label written to it.
    ASSERT_EQ(rec.substr(size_t(f.offset(1)), label.size()), label) << i;
    ASSERT_EQ(rec[0] == store::kDeletedFlag, i % 1000 == 0) << i;
  }
  // The file holds the header, every record at 35 bytes, and one byte more.
  EXPECT_EQ(fs::file_size(dir.str() + "/LITREG.DBF"), size_t(f.header_length()) + size_t(kRecords) * 35 + 1);
}

TEST(TableWriter, FieldsAreFittedAndMisuseIsRefused) {
  test::ScratchDir dir;
  TableWriter w(dir.str(), *toolkit::FindTable("LITIGE"), Date::FromYmd(2026, 1, 5));
  w.Begin();
  // CODE is six wide, so the seventh character is dropped.
  w.Text("CODE", "9500123");  // one byte too many: cut
  EXPECT_EQ(w.Get("CODE"), "950012");
  w.Text("CLIENT", "C69");
  EXPECT_EQ(w.Get("CLIENT"), "C69       ");
  w.Memo("COMMENTAIR", std::string("Première ligne"_cp850) + "\r\nSeconde");
  w.Memo("COMMENTAIR", "");                                    // no memo: the field goes blank again
  // 1e15 needs more digits than N(12,2) holds, so EncodeField refuses it rather than truncating.
  EXPECT_THROW(w.Number("MONTANT", 1e15), store::StoreError);  // does not fit N(12,2)
  EXPECT_THROW(w.Text("NOPE", "x"), std::logic_error);
  EXPECT_THROW(w.Number("CODE", 1), std::logic_error);
  EXPECT_THROW(w.Day("CLIENT", Date()), std::logic_error);
  w.Append();
  w.Finish();
  store::DbfFile f;
  ASSERT_TRUE(f.Open(dir.str() + "/LITIGE.DBF", store::OpenMode::kShared));
  EXPECT_TRUE(f.has_memo());
  std::string rec;
  f.ReadRecord(1, rec);
  // After the empty memo the ten-byte memo field names no block.
  EXPECT_EQ(store::MemoBlockOf(rec.data() + f.offset(9), 10), 0u);
  store::MemoFile m;
  ASSERT_TRUE(m.Open(dir.str() + "/LITIGE.DBT", store::OpenMode::kShared));
  // The memo file's next free block shows the first memo still occupies space though no record
  // refers to it.
  EXPECT_EQ(m.ReadNextFree(), 2u);  // the first memo is kept, only unreferenced
}

}  // namespace
}  // namespace veldor::dataset
