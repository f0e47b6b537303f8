/*
 * Tests of customer field scrambling against the pads and shift rules of keys.h. They check which
 * bytes each pad covers for both field kinds, and that the fixed pad gives equal name prefixes
 * equal stored prefixes across records. They also check that scrambling then unscrambling restores
 * every value, wrapped bytes included, and that a negative key changes nothing.
 */
#include "protection/customer_scramble.h"

#include <gtest/gtest.h>

#include <vector>

#include "protection/keys.h"

namespace veldor {
namespace {

// Reads a byte as 0-255 so pad sums compare as plain integers rather than signed chars.
int Code(const std::string& s, size_t i) { return static_cast<unsigned char>(s[i]); }

TEST(CustomerScramble, PadsFollowTheFieldKind) {
  const double key = 1234;
  const int64_t recno = 17;
  const CustomerPads pads = MakeCustomerPads(key, recno);
  ASSERT_EQ(pads.fixed, RANDOM(key, 5, 31));
  ASSERT_EQ(pads.record, RANDOM(RecordSeed(key, recno), 30, 31));

  // Longer than both pads cover, so the clear tail is visible too.
  const std::string clear(40, 'A');
  const std::string name = ScrambleCustomerField(*FindScrambledField("CLINOM"), clear, pads);
  ASSERT_EQ(name.size(), clear.size());
  // 'A' is 65 and pad codes are 1-31, so each sum stays below 256 and no wrap occurs.
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(Code(name, i), 'A' + Code(pads.fixed, i)) << i;
  // Positions 5-34 take the record pad from its index 0, showing the restart after the fixed pad.
  for (size_t i = 5; i < 35; ++i) EXPECT_EQ(Code(name, i), 'A' + Code(pads.record, i - 5)) << i;
  // Positions 35-39 lie past both pads and stay in clear.
  for (size_t i = 35; i < 40; ++i) EXPECT_EQ(name[i], 'A') << i;

  // The lower-case name exercises the case-insensitive lookup.
  const std::string phone = ScrambleCustomerField(*FindScrambledField("cliphone"), clear, pads);
  // A record-pad field starts the record pad at position 0, so only its first 30 bytes change.
  for (size_t i = 0; i < 30; ++i) EXPECT_EQ(Code(phone, i), 'A' + Code(pads.record, i)) << i;
  for (size_t i = 30; i < 40; ++i) EXPECT_EQ(phone[i], 'A') << i;
}

TEST(CustomerScramble, EqualNamePrefixesStoreEqualPrefixesOnly) {
  const ScrambledField& town = *FindScrambledField("CLIVILLE");
  const std::string a = ScrambleCustomerField(town, "LYON                ", MakeCustomerPads(1234, 1));
  const std::string b = ScrambleCustomerField(town, "LYON                ", MakeCustomerPads(1234, 2));
  // Same key, different record numbers: the fixed pad depends only on the key, so the first five
  // bytes agree while the record pads make the rest differ.
  EXPECT_EQ(a.substr(0, 5), b.substr(0, 5));
  EXPECT_NE(a.substr(5), b.substr(5));
}

TEST(CustomerScramble, RecordRoundTripsAndLeavesClearFieldsAlone) {
  struct Case {
    double key;
    int64_t recno;
  };
  // The cases cover a large record number, key 0 and a fractional key.
  const std::vector<Case> cases = {{1234, 1}, {1234, 999999}, {0, 5}, {87654.5, 3}};
  for (const Case& c : cases) {
    // Bytes near 255 wrap when a pad is added and must come back.
    std::vector<NamedText> rec = {
        {"CLIREF", "C690700001"},
        {"CLINOM", std::string("\xFF\xFE\xE9LE DUPONT") + std::string(22, ' ')},
        {"CLIVILLE", "ST"},  // shorter than the fixed pad
        {"CLIEMAIL", "contact@dupont.fr"},
        {"CLICP", "69007"},
        {"CNTRL", ""},
    };
    const std::vector<NamedText> clear = rec;
    ScrambleCustomerFields(rec, c.key, c.recno);
    // CLIREF and CLICP are not in the scrambled list, so they keep their values.
    EXPECT_EQ(rec[0].value, clear[0].value);
    EXPECT_EQ(rec[4].value, clear[4].value);
    EXPECT_NE(rec[1].value, clear[1].value);
    EXPECT_NE(rec[3].value, clear[3].value);
    // An empty value has no bytes to shift and stays empty.
    EXPECT_EQ(rec[5].value, "");
    UnscrambleCustomerFields(rec, c.key, c.recno);
    // Unscrambling restores every field, including the bytes that wrapped past 255 and the value
    // shorter than the fixed pad.
    for (size_t i = 0; i < rec.size(); ++i) EXPECT_EQ(rec[i].value, clear[i].value) << rec[i].name;
  }
}

TEST(CustomerScramble, NegativeKeyChangesNothingAndListIsComplete) {
  std::vector<NamedText> rec = {{"CLINOM", "DURAND"}, {"CLIFAX", "04 78 00 00 00"}};
  ScrambleCustomerFields(rec, -1, 12);
  EXPECT_EQ(rec[0].value, "DURAND");
  EXPECT_EQ(rec[1].value, "04 78 00 00 00");
  // The count matches the fourteen entries of the field table.
  EXPECT_EQ(CustomerScrambledFields().size(), 14u);
  EXPECT_EQ(FindScrambledField("CLIREF"), nullptr);
  EXPECT_EQ(FindScrambledField("CLISTATUS"), nullptr);
}

}  // namespace
}  // namespace veldor
