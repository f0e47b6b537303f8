/*
 * Checks the code page 850 literal and its conversions both ways, the parsing, printing and
 * arithmetic of dates, and the typing and equality of values.
 */
#include <gtest/gtest.h>

#include "platform/common/cp850.h"
#include "platform/common/date.h"
#include "platform/common/value.h"

namespace veldor {
namespace {

TEST(Cp850, LiteralAndRoundTrip) {
  constexpr std::string_view m = "Matériel"_cp850;
  ASSERT_EQ(m.size(), 8u);
  EXPECT_EQ(static_cast<uint8_t>(m[3]), 0x82);  // é
  EXPECT_EQ("╔═╗"_cp850, "\xC9\xCD\xBB");
  EXPECT_EQ("►"_cp850, "\x10");
  // Decoding the converted literal gives back the source text.
  EXPECT_EQ(cp850::ToUtf8(m), "Matériel");
  // A character without a byte in the code page, the euro sign here, comes out as '?'.
  EXPECT_EQ(cp850::FromUtf8("Crème brûlée €"),
            "Cr\x8Ame br\x96l\x82"
            "e ?");
  EXPECT_EQ(cp850::ToGlyph(0x19), U'↓');
}

TEST(Date, TextFormsAndEpoch) {
  EXPECT_TRUE(Date::FromDtos("        ").empty());
  EXPECT_TRUE(Date::FromDtos("00000000").empty());
  EXPECT_TRUE(Date::FromDtos("20230230").empty());
  const Date d = Date::FromDtos("19960813");
  EXPECT_EQ(d.Dmy(), "13/08/96");
  EXPECT_EQ(d.Dtos(), "19960813");
  // Typed day-first texts and their stored form: two-digit years pivot at 80, and texts that are
  // blank or impossible give eight blanks.
  struct {
    const char* typed;
    const char* dtos;
  } cases[] = {{"01/02/80", "19800201"},   {"31/12/79", "20791231"}, {"29/02/24", "20240229"},
               {"15/06/1975", "19750615"}, {"  /  /  ", "        "}, {"32/01/20", "        "}};
  for (auto& c : cases) EXPECT_EQ(Date::FromDmy(c.typed).Dtos(), c.dtos) << c.typed;
  EXPECT_EQ((Date::FromDtos("20240228") + 2).Dtos(), "20240301");
  EXPECT_EQ(Date::FromDtos("20240301") - Date::FromDtos("20240228"), 2);
  // The empty date sorts before the first day of year 1.
  EXPECT_LT(Date(), Date::FromDtos("00010101"));
  EXPECT_EQ(Date::FromDtos("20261212").weekday(), 6);  // a Saturday
}

TEST(Value, Types) {
  EXPECT_EQ(Value().type(), ValueType::kNil);
  EXPECT_EQ(TypeLetter(Value::Num(1.5, 2).type()), 'N');
  EXPECT_EQ(Value::Str("A"), Value::Str("A"));
  EXPECT_NE(Value::Num(1), Value::Str("1"));
}

}  // namespace
}  // namespace veldor
