/*
 * Tests the table store's field codec and its file classes through exact bytes. The codec tests
 * encode each field type to fixed-width text, decode it back, and check that values which would
 * not round-trip are refused while oddities from other writers still decode. The DbfFile tests
 * create, append, read, lock and damage tables in a scratch directory, checking header bytes,
 * record count, the 0x1A end byte, and that a bad header raises a StoreError naming the file and
 * leaves the file unchanged. The MemoFile tests check block numbering, terminators and finding a
 * memo file whatever its case.
 */
#include "platform/store/dbf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/store/error.h"
#include "platform/store/memo.h"
#include "platform/testing/testutil.h"

namespace veldor::store {
namespace {

using test::ReadBytes;
using test::ScratchDir;
using test::WriteBytes;

// The buffer is exactly f.len wide and prefilled with '?', so any byte EncodeField fails to write
// shows in the comparison; "t.dbf" is the file name any error must carry.
std::string Encode(const FieldDef& f, const Value& v) {
  std::string out(size_t(f.len), '?');
  EncodeField("t.dbf", f, v, out.data());
  return out;
}

TEST(DbfCodec, EncodesEveryTypeAsDbaseText) {
  // A leap day, so the D rows check a date that only leap years have.
  const Date d = Date::FromYmd(2024, 2, 29);
  // The field is made in the loop: a table of field definitions trips
  // GCC 12's uninitialised-use analysis at -O3.
  struct Case {
    char type;
    int len, dec;
    Value v;
    // The exact text expected in the record, padding included.
    const char* stored;
  } cases[] = {
      {'C', 5, 0, Value::Str("ab"), "ab   "},
      {'C', 3, 0, Value::Str("abcdef"), "abc"},
      {'C', 3, 0, Value(), "   "},
      {'N', 5, 0, Value::Num(1), "    1"},
      {'N', 8, 2, Value::Num(-3.5), "   -3.50"},
      {'N', 8, 2, Value::Num(2.005), "    2.00"},  // binary 2.00499...
      {'N', 6, 2, Value::Num(-0.001), "  0.00"},   // no "-0.00"
      {'N', 3, 0, Value::Num(999.4), "999"},
      {'N', 4, 0, Value(), "    "},
      {'D', 8, 0, Value::Dat(d), "20240229"},
      {'D', 8, 0, Value::Dat(Date()), "        "},
      {'L', 1, 0, Value::Bool(true), "T"},
      {'L', 1, 0, Value::Bool(false), "F"},
      {'L', 1, 0, Value(), " "},
      {'M', 10, 0, Value::Num(12), "        12"},
      {'M', 10, 0, Value::Num(0), "          "},
  };
  // C rows skip decoding because truncation and padding lose text, and M rows store a block
  // number. N rows are checked against the parsed stored text rather than the original value,
  // since 2.005 comes back as 2.00.
  for (const Case& c : cases) {
    const FieldDef f{"F", c.type, c.len, c.dec};
    const std::string got = Encode(f, c.v);
    EXPECT_EQ(got, c.stored) << c.type << c.len;
    if (!c.v.is_nil() && c.type != 'C' && c.type != 'M') {
      const Value back = DecodeField(f, got.data());
      if (c.type == 'N')
        EXPECT_DOUBLE_EQ(back.num(), ParseNumber(c.stored));
      else
        EXPECT_EQ(back, c.v);
    }
  }
}

TEST(DbfCodec, RefusesWhatWouldNotRoundTrip) {
  EXPECT_THROW(Encode({"N", 'N', 3, 0}, Value::Num(1000)), StoreError);  // never asterisks
  EXPECT_THROW(Encode({"N", 'N', 5, 2}, Value::Num(-10)), StoreError);   // "-10.00"
  EXPECT_THROW(Encode({"N", 'N', 5, 0}, Value::Str("1")), StoreError);
  EXPECT_THROW(Encode({"C", 'C', 5, 0}, Value::Num(1)), StoreError);
  EXPECT_THROW(Encode({"D", 'D', 8, 0}, Value::Str("20240101")), StoreError);
  EXPECT_THROW(Encode({"L", 'L', 1, 0}, Value::Num(1)), StoreError);
  // The error must carry the file passed to EncodeField and name the field, PRIX, whose value did
  // not fit.
  try {
    Encode({"PRIX", 'N', 3, 0}, Value::Num(1000));
  } catch (const StoreError& e) {
    EXPECT_EQ(e.file(), "t.dbf");
    EXPECT_NE(std::string(e.what()).find("PRIX"), std::string::npos);
  }
}

TEST(DbfCodec, DecodesWhatOtherWritersStore) {
  // Rows below run through an N field 8 wide with 2 decimals.
  const FieldDef n{"N", 'N', 8, 2}, l{"L", 'L', 1, 0}, d{"D", 'D', 8, 0};
  struct NumCase {
    const char* text;
    double value;
  } nums[] = {{"        ", 0},    {"********", 0},  {"00012.50", 12.5},
              {"  -3.50 ", -3.5}, {"   12   ", 12}, {"  1x2.0 ", 1}};
  // Blank and asterisk fields decode as 0, leading zeros and trailing blanks are accepted, and "
  // 1x2.0 " gives 1, the digits before the stray character.
  for (const NumCase& c : nums) EXPECT_DOUBLE_EQ(DecodeField(n, c.text).num(), c.value) << c.text;
  // The decoded number keeps the field's two decimals.
  EXPECT_EQ(DecodeField(n, "    1.25").decimals(), 2);
  // A pointer to one char is enough for the 1-wide L field; only T, t, Y and y read as true, and
  // '?' and blank read as false.
  for (char c : std::string("TtYy")) EXPECT_TRUE(DecodeField(l, &c).logical()) << c;
  for (char c : std::string("FfNn? ")) EXPECT_FALSE(DecodeField(l, &c).logical()) << c;
  EXPECT_TRUE(DecodeField(d, "00000000").date().empty());
  EXPECT_TRUE(DecodeField(d, "        ").date().empty());
  // The 10-wide memo block number; a stray character in it gives block 0.
  EXPECT_EQ(MemoBlockOf("         7", 10), 7u);
  EXPECT_EQ(MemoBlockOf("        x7", 10), 0u);
}

TEST(DbfCodec, ValidatesFieldLists) {
  // Each list breaks one rule: no fields, a lower-case name, a leading digit, eleven characters, a
  // repeated name, C widths 0 and 255, 4 decimals in a width of 5, N width 20, D not 8 wide, M not
  // 10 wide, and type Y.
  const std::vector<std::vector<FieldDef>> bad = {
      {},
      {{"lower", 'C', 5, 0}},
      {{"1ST", 'C', 5, 0}},
      {{"ELEVENCHARS", 'C', 5, 0}},
      {{"A", 'C', 5, 0}, {"A", 'N', 5, 0}},
      {{"A", 'C', 0, 0}},
      {{"A", 'C', 255, 0}},
      {{"A", 'N', 5, 4}},
      {{"A", 'N', 20, 0}},
      {{"A", 'D', 6, 0}},
      {{"A", 'M', 4, 0}},
      {{"A", 'Y', 8, 4}},
  };
  for (const auto& fields : bad) EXPECT_THROW(ValidateFields("t.dbf", fields), StoreError) << fields.size();
  // The accepted limits: C up to 254 wide, N up to 19 wide with 15 decimals, and digits and
  // underscore after a first letter.
  EXPECT_NO_THROW(ValidateFields("t.dbf", {{"A_1", 'C', 254, 0}, {"B", 'N', 19, 15}, {"C", 'N', 4, 2}}));
}

TEST(DbfFile, CreatesTheExactHeaderStrictReadersExpect) {
  ScratchDir dir;
  const std::string path = dir / "t.dbf";
  DbfFile f;
  f.Create(path, {{"NOM", 'C', 20, 0}, {"PRIX", 'N', 8, 2}, {"NOTE", 'M', 10, 0}}, Date::FromYmd(2024, 3, 7));
  f.Close();
  const std::string b = ReadBytes(path);
  // 130 bytes: the 32-byte header, three 32-byte field descriptors, the 0x0D terminator and the
  // 0x1A end byte, with no records.
  ASSERT_EQ(b.size(), 32u + 3 * 32 + 1 + 1);
  EXPECT_EQ(uint8_t(b[0]), 0x83);
  EXPECT_EQ(std::string(b.data() + 1, 3), std::string("\x7C\x03\x07", 3));  // 124 = 2024 - 1900
  EXPECT_EQ(std::string(b.data() + 4, 4), std::string(4, '\0'));
  // Bytes 8-9, little-endian, are where records start: 32 + 96 + 1 = 129. Bytes 10-11 are the
  // record length: one flag byte plus 20 + 8 + 10.
  EXPECT_EQ(uint8_t(b[8]) | uint8_t(b[9]) << 8, 129);
  EXPECT_EQ(uint8_t(b[10]) | uint8_t(b[11]) << 8, 1 + 20 + 8 + 10);
  EXPECT_EQ(b.substr(12, 20), std::string(20, '\0'));
  // Descriptors start at 32: the name NUL-padded to 11 bytes, the type at 11, the width at 16 and
  // the decimals at 17, as checked for PRIX at 64.
  EXPECT_EQ(b.substr(32, 11), std::string("NOM\0\0\0\0\0\0\0\0", 11));
  EXPECT_EQ(b[32 + 11], 'C');
  EXPECT_EQ(b.substr(32 + 12, 4), std::string(4, '\0'));
  EXPECT_EQ(b.substr(32 + 18, 14), std::string(14, '\0'));
  EXPECT_EQ(b[64 + 16], 8);
  EXPECT_EQ(b[64 + 17], 2);
  EXPECT_EQ(b[128], 0x0D);
  EXPECT_EQ(b[129], 0x1A);
}

TEST(DbfFile, AppendsRecordsAndKeepsCountAndEofRight) {
  ScratchDir dir;
  const std::string path = dir / "t.dbf";
  DbfFile f;
  f.Create(path, {{"A", 'C', 3, 0}}, Date::FromYmd(2024, 1, 1));
  // Each record is its flag byte followed by the 3 characters of A; the append calls take the
  // count just read.
  f.AppendRecord(f.ReadCount(), " abc", Date::FromYmd(2024, 1, 2));
  f.AppendRecords(f.ReadCount(), " def*ghi", 2, Date::FromYmd(2024, 1, 3));
  EXPECT_EQ(f.ReadCount(), 3);
  std::string rec;
  f.ReadRecord(3, rec);
  EXPECT_EQ(rec, "*ghi");
  f.WriteRecord(2, " xyz");
  f.Close();
  const std::string b = ReadBytes(path);
  // Records start at 65 (32 + 32 + 1). WriteRecord replaced def in place, and 0x1A still follows
  // the last record.
  EXPECT_EQ(b.substr(65), " abc xyz*ghi\x1A");
  // Byte 3 is the day of the date given with the last append; WriteRecord takes no date.
  EXPECT_EQ(b[3], 3);  // day of the last change
  f.Open(path, OpenMode::kExclusive);
  // SetCount cuts the table to one record and moves the 0x1A after it.
  f.SetCount(1, Date::FromYmd(2024, 1, 4));
  f.Close();
  EXPECT_EQ(ReadBytes(path).substr(65), " abc\x1A");
}

// Records chosen here and there, neighbours among them, in batches small
// and large enough for each way of reading (one by one, a ring, a ring on
// each of two threads); a record past the file is an error naming the file.
// Record r of the table below: a live record holding 100000 + r.
std::string Numbered(uint32_t r) {
  char b[8];
  // A blank flag and six digits: 7 characters plus the NUL fill the 8 bytes, and 6000 gives "
  // 106000".
  std::snprintf(b, sizeof b, " %6u", 100000 + r);
  return b;
}

TEST(DbfFile, ReadsChosenRecordsAsOneByOneReadsWould) {
  ScratchDir dir;
  const std::string path = dir / "t.dbf";
  DbfFile f;
  f.Create(path, {{"N", 'C', 6, 0}}, Date::FromYmd(2024, 1, 1));
  std::string all;
  for (uint32_t r = 1; r <= 6000; ++r) all += Numbered(r);
  f.AppendRecords(0, all.data(), 6000, Date::FromYmd(2024, 1, 1));
  for (const std::vector<uint32_t>& recnos :
       {std::vector<uint32_t>{5}, std::vector<uint32_t>{1, 2, 3, 6000}, std::vector<uint32_t>{}}) {
    // Seven bytes per requested record; the empty list must read nothing.
    std::string out(recnos.size() * 7, '?');
    f.ReadRecordsAt(recnos, out.data());
    for (size_t i = 0; i < recnos.size(); ++i) EXPECT_EQ(out.substr(i * 7, 7), Numbered(recnos[i]));
  }
  std::vector<uint32_t> many;
  // From 1 the steps alternate 2 and 1 (1, 3, 4, 6, 7...), so the batch holds both neighbours and
  // gaps.
  for (uint32_t r = 1; r <= 6000; r += 1 + r % 3) many.push_back(r);  // some 2,000 reads
  std::string out(many.size() * 7, '?'), want;
  f.ReadRecordsAt(many, out.data());
  for (uint32_t r : many) want += Numbered(r);
  EXPECT_EQ(out, want);
  // One past the 6000 records; the whole batch must fail with a message naming the file and the
  // record.
  many.push_back(6001);
  out.resize(many.size() * 7);
  try {
    f.ReadRecordsAt(many, out.data());
    ADD_FAILURE() << "record 6001 read";
  } catch (const StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("t.dbf"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("record 6001 is missing"), std::string::npos) << e.what();
  }
}

TEST(DbfFile, RefusesDamagedHeadersNamingTheFileAndWritingNothing) {
  ScratchDir dir;
  const std::string path = dir / "t.dbf";
  {
    DbfFile f;
    f.Create(path, {{"A", 'C', 3, 0}, {"B", 'N', 4, 1}}, Date::FromYmd(2024, 1, 1));
    // The header is 97 bytes (32 + 2 * 32 + 1) and each record 8 (1 + 3 + 4), so the second record
    // starts at 105.
    f.AppendRecords(0, " abc 1.5 def 2.5", 2, Date::FromYmd(2024, 1, 1));
  }
  const std::string good = ReadBytes(path);
  struct Case {
    const char* what;
    size_t at;
    std::string bytes;  // replaces good at `at`; empty = cut the file there
  } cases[] = {
      {"version 0x30", 0, "\x30"},
      {"version 0x8B", 0, "\x8B"},
      {"encrypted", 15, "\x01"},
      {"record length disagrees", 10, std::string("\x09\x00", 2)},
      {"header length disagrees", 8, std::string("\x80\x00", 2)},
      {"header length tiny", 8, std::string("\x05\x00", 2)},
      {"unknown field type", 32 + 11, "Y"},
      {"date field not 8 wide", 64 + 11, "D"},
      {"count past the end", 4, std::string("\x03\x00\x00\x00", 4)},
      {"count huge", 4, std::string("\xFF\xFF\xFF\x7F", 4)},
      {"truncated record", 97 + 10, ""},
      {"no header", 20, ""},
      {"empty field name", 32, std::string(1, '\0')},
  };
  // Case bytes patch a copy of the good file: record length 9 against 8, header length 128 against
  // 97, a count of 3 against 2 records, and a cut at 107, inside the second record.
  for (const Case& c : cases) {
    std::string bad = good;
    if (c.bytes.empty())
      bad.resize(c.at);
    else
      bad.replace(c.at, c.bytes.size(), c.bytes);
    WriteBytes(path, bad);
    DbfFile f;
    try {
      f.Open(path, OpenMode::kShared);
      ADD_FAILURE() << c.what << ": opened";
    } catch (const StoreError& e) {
      EXPECT_EQ(e.file(), path) << c.what;
    }
    // A refused open must not have rewritten any byte.
    EXPECT_EQ(ReadBytes(path), bad) << c.what;
  }
}

TEST(DbfFile, AcceptsTheEarlyHeaderFormAndNoEofByte) {
  ScratchDir dir;
  const std::string path = dir / "t.dbf";
  {
    DbfFile f;
    f.Create(path, {{"A", 'C', 3, 0}}, Date::FromYmd(2024, 1, 1));
    f.AppendRecords(0, " abc def", 2, Date::FromYmd(2024, 1, 1));
  }
  std::string b = ReadBytes(path);
  // The early form: a 0x00 after the 0x0D makes the header 66 bytes, which byte 8 is set to, and
  // the name area holds bytes after its NUL.
  b.pop_back();           // no 0x1A
  b.insert(65, 1, '\0');  // 0x0D 0x00
  b[8] = 66;
  b.replace(32 + 5, 6, "\x7Fjunk!");  // junk after the name's NUL
  WriteBytes(path, b);
  DbfFile f;
  // Open reports success by its result; the name must stop at its first NUL.
  ASSERT_TRUE(f.Open(path, OpenMode::kShared));
  EXPECT_EQ(f.fields()[0].name, "A");
  EXPECT_EQ(f.ReadCount(), 2);
  std::string rec;
  f.ReadRecord(2, rec);
  EXPECT_EQ(rec, " def");
}

TEST(DbfFile, ExclusiveOpenRefusesOtherOpens) {
  ScratchDir dir;
  const std::string path = dir / "t.dbf";
  {
    DbfFile f;
    f.Create(path, {{"A", 'C', 3, 0}}, Date());
  }
  DbfFile a, b;
  ASSERT_TRUE(a.Open(path, OpenMode::kExclusive));
  // A held lock makes Open return false rather than throw, for shared and exclusive opens alike.
  EXPECT_FALSE(b.Open(path, OpenMode::kShared));
  EXPECT_FALSE(b.Open(path, OpenMode::kExclusive));
  a.Close();
  EXPECT_TRUE(b.Open(path, OpenMode::kShared));
  // Once b holds a shared open, a's exclusive open is refused.
  EXPECT_FALSE(a.Open(path, OpenMode::kExclusive));
}

TEST(MemoFile, AppendsAndReadsTextsOfAnyLength) {
  ScratchDir dir;
  const std::string path = dir / "t.dbt";
  MemoFile m;
  m.Create(path);
  const std::string long_text(1300, 'x');
  // Block 0 is the header, so texts start at block 1. The 1300 x's plus two terminator bytes take
  // three blocks (2 to 4), the 510 y's one (5), so the next free block is 7.
  const uint32_t a = m.Append("first\r\nline");
  const uint32_t b = m.Append(long_text);
  const uint32_t c = m.Append(std::string(510, 'y'));  // text + 1A 1A = exactly one block
  const uint32_t d = m.Append("with \x1A inside");
  // An empty text takes no block and gets number 0.
  EXPECT_EQ(m.Append(""), 0u);
  EXPECT_EQ(std::vector<uint32_t>({a, b, c, d}), std::vector<uint32_t>({1, 2, 5, 6}));
  EXPECT_EQ(m.ReadNextFree(), 7u);
  EXPECT_EQ(m.Read(a), "first\r\nline");
  EXPECT_EQ(m.Read(b), long_text);
  EXPECT_EQ(m.Read(c), std::string(510, 'y'));
  // The lone 0x1A is dropped from the text read back, leaving the two blanks around it.
  EXPECT_EQ(m.Read(d), "with  inside");
  EXPECT_EQ(m.Read(0), "");
  const std::string head = ReadBytes(path).substr(0, 17);
  EXPECT_EQ(head[16], 0x03);
  // Block 7 is the next free one, past all written text.
  EXPECT_THROW(m.Read(7), StoreError);
}

TEST(MemoFile, ReadsAShortLastBlockAndRefusesBlocksPastTheEnd) {
  ScratchDir dir;
  const std::string path = dir / "t.dbt";
  std::string b(512, '\0');
  // Byte 0 is the next free block, 3 here, and byte 16 mirrors the 0x03 a created file has.
  b[0] = 3;
  b[16] = 3;
  b += std::string("one\x1A\x1A", 5) + std::string(507, '\0');
  // Block 2 starts at 1024 and is short with no terminator; Read returns it up to the end of the
  // file.
  b += "two without end";  // block 2, short, no terminator
  WriteBytes(path, b);
  MemoFile m;
  ASSERT_TRUE(m.Open(path, OpenMode::kShared));
  EXPECT_EQ(m.Read(1), "one");
  EXPECT_EQ(m.Read(2), "two without end");
  // The header now claims 9 blocks while the file holds 3, so block 5 lies past the end; the read
  // must throw naming the path and leave the bytes as they were.
  b[0] = 9;  // next free claims more blocks than the file has
  WriteBytes(path, b);
  try {
    m.Read(5);
    ADD_FAILURE();
  } catch (const StoreError& e) {
    EXPECT_EQ(e.file(), path);
  }
  EXPECT_EQ(ReadBytes(path), b);
}

TEST(MemoFile, FindsTheMemoFileWhateverItsCase) {
  ScratchDir dir;
  WriteBytes(dir / "UPPER.DBF", "");
  WriteBytes(dir / "upper.dbt", "");
  WriteBytes(dir / "lower.dbf", "");
  WriteBytes(dir / "LOWER.DBT", "");
  // An existing memo file matching the table's name in any case is found; with none, the name
  // follows the table's base name and the case of its extension.
  EXPECT_EQ(MemoPathFor(dir / "UPPER.DBF"), dir / "upper.dbt");
  EXPECT_EQ(MemoPathFor(dir / "lower.dbf"), dir / "LOWER.DBT");
  EXPECT_EQ(MemoPathFor(dir / "NEW.DBF"), dir / "NEW.DBT");
  EXPECT_EQ(MemoPathFor(dir / "new.dbf"), dir / "new.dbt");
}

}  // namespace
}  // namespace veldor::store
