// The record routines on a customer table whose widths are head office's,
// not the catalogue's: a 40-byte name, a 20-byte telephone, a 40-byte street.

#include <gtest/gtest.h>

#include "platform/store/error.h"
#include "protection/protection.h"
#include "session/testing/session_rig.h"

namespace veldor {
namespace {

constexpr double kKey = 1234;

class ScrambleTest : public ::testing::Test {
 protected:
  // A CLIENT table of `n` clear records, open exclusively in area 1 on record 1.
  store::WorkArea& MakeClients(int n, bool with_flag = true) {
    // CLIVILLE at 3 bytes is narrower than the fixed pad, and CLICA is numeric.
    std::vector<store::FieldDef> fields = {
        {"CLIREF", 'C', 6, 0},    {"CLINOM", 'C', 40, 0}, {"CLIVILLE", 'C', 3, 0}, {"CLIRUE", 'C', 40, 0},
        {"CLIPHONE", 'C', 20, 0}, {"CLICP", 'C', 5, 0},   {"CLICA", 'N', 10, 2},
    };
    // Leaving the flag out lets a test reach the missing-field error.
    if (with_flag) fields.push_back({"CLISCRAMBL", 'L', 1, 0});
    const std::string path = rig_.Data("CLIENT.DBF");
    s().ws.CreateTable(path, fields);
    s().ws.Select(1);
    EXPECT_TRUE(s().ws.Use(path, {}, true));
    store::WorkArea& a = s().ws.Current();
    for (int i = 1; i <= n; ++i) {
      a.AppendBlank();
      a.FieldPut("CLIREF", Value::Str("C0000" + std::to_string(i)));
      a.FieldPut("CLINOM", Value::Str(std::string(kName)));
      // Stored as "LYO" in the 3-byte field.
      a.FieldPut("CLIVILLE", Value::Str("LYON"));
      a.FieldPut("CLIRUE", Value::Str(std::string(kStreet)));
      // Fourteen bytes in a 20-byte field, so six trailing blanks are stored with it.
      a.FieldPut("CLIPHONE", Value::Str("04 78 00 00 00"));
      a.FieldPut("CLICP", Value::Str("69001"));
      if (with_flag) a.FieldPut("CLISCRAMBL", Value::Bool(false));
    }
    a.GoTop();
    return a;
  }

  std::string Field(std::string_view name) { return s().ws.Current().FieldGet(name).str(); }
  bool Flag() { return s().ws.Current().FieldGet("CLISCRAMBL").logical(); }
  Session& s() { return rig_.s; }

  // 40 bytes: every byte position of the name is told apart.
  static constexpr std::string_view kName = "ETABLISSEMENTS DUPONT ET FILS MENUISERIE";
  static constexpr std::string_view kStreet = "12 RUE DES TANNEURS ZONE ARTISANALE NORD";

  test::SessionRig<> rig_;
};

TEST_F(ScrambleTest, StoresEachFieldUnderItsPadOverTheTablesOwnWidths) {
  store::WorkArea& a = MakeClients(3);
  a.Goto(2);
  ASSERT_TRUE(SCRAM_CLI(s(), kKey));
  // The pads for record 2, the record scrambled above.
  const CustomerPads pads = MakeCustomerPads(kKey, 2);
  const std::string name = Field("CLINOM");
  ASSERT_EQ(name.size(), 40u);
  // The first five name bytes go under the fixed pad, the next thirty under the record's pad.
  EXPECT_EQ(name.substr(0, 5), SCRAMBLE(kName.substr(0, 5), pads.fixed));
  EXPECT_EQ(name.substr(5, 30), SCRAMBLE(kName.substr(5, 30), pads.record));
  EXPECT_EQ(name.substr(35), kName.substr(35)) << "name bytes beyond 35 stay in clear";
  const std::string street = Field("CLIRUE");
  EXPECT_EQ(street.substr(0, 30), SCRAMBLE(kStreet.substr(0, 30), pads.record));
  EXPECT_EQ(street.substr(30), kStreet.substr(30)) << "other fields beyond 30 stay in clear";
  EXPECT_EQ(Field("CLIPHONE"), SCRAMBLE("04 78 00 00 00      ", pads.record)) << "trailing blanks scrambled too";
  EXPECT_EQ(Field("CLIVILLE"), SCRAMBLE("LYO", pads.fixed)) << "a town narrower than the fixed pad";
  EXPECT_EQ(Field("CLIREF"), "C00002");
  EXPECT_EQ(Field("CLICP"), "69001");
  EXPECT_TRUE(Flag());
  // The record was written back: another record number's pads differ.
  a.Goto(1);
  EXPECT_EQ(Field("CLINOM"), kName);
  a.Goto(2);
  EXPECT_EQ(Field("CLINOM"), name);
}

TEST_F(ScrambleTest, RoundTripAndSecondCallsChangeNothing) {
  MakeClients(1);
  SCRAM_CLI(s(), kKey);
  const std::string once = Field("CLINOM") + Field("CLIRUE") + Field("CLIPHONE");
  // Already flagged, so this second call must leave the bytes exactly as they were.
  SCRAM_CLI(s(), kKey);
  EXPECT_EQ(Field("CLINOM") + Field("CLIRUE") + Field("CLIPHONE"), once);
  UNSCRAM_CLI(s(), kKey);
  EXPECT_FALSE(Flag());
  EXPECT_EQ(Field("CLINOM"), kName);
  EXPECT_EQ(Field("CLIRUE"), kStreet);
  UNSCRAM_CLI(s(), kKey);
  EXPECT_EQ(Field("CLINOM"), kName) << "unscrambling a clear record is harmless";
}

TEST_F(ScrambleTest, NegativeKeyOnlySwitchesTheFlag) {
  MakeClients(1);
  // A negative key sets the flag but leaves every field byte unchanged.
  SCRAM_CLI(s(), -1);
  EXPECT_TRUE(Flag());
  EXPECT_EQ(Field("CLINOM"), kName);
  EXPECT_EQ(Field("CLIPHONE"), "04 78 00 00 00      ");
  UNSCRAM_CLI(s(), -1);
  EXPECT_FALSE(Flag());
  EXPECT_EQ(Field("CLINOM"), kName);
}

TEST_F(ScrambleTest, WithoutTheFlagFieldTheErrorNamesTheTable) {
  MakeClients(1, /*with_flag=*/false);
  try {
    SCRAM_CLI(s(), kKey);
    FAIL() << "no error";
  } catch (const store::StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("CLIENT.DBF"), std::string::npos) << e.what();
  }
  // The error came before any write, so the name is still in clear.
  EXPECT_EQ(Field("CLINOM"), kName) << "nothing half-scrambled";
}

TEST_F(ScrambleTest, RecordSeedFollowsTheCurrentRecord) {
  store::WorkArea& a = MakeClients(3);
  a.Goto(3);
  EXPECT_EQ(REC_SEED(s(), kKey), RecordSeed(kKey, 3));
  // Expects a negative key to come back from REC_SEED unchanged.
  EXPECT_EQ(REC_SEED(s(), -5), -5);
}

// The registered SCRAMBLE and RANDOM compare lazily; over scrambled
// records, blank, filled and half-filled, every comparison gives what the
// plain one gives (+ "" keeps it plain), with EXACT on and off.
TEST_F(ScrambleTest, RegisteredFunctionsCompareLazilyAsThePlainCall) {
  store::WorkArea& a = MakeClients(6);
  const char* phones[] = {"", "04 78 00 00 00", "04", "                  0", " ", "04 78 00 00 00 99 99"};
  for (int r = 1; r <= 6; ++r) {
    a.Goto(r);
    // Each phone is set while the record is still clear, then scrambled; record 1's empty phone is
    // stored as 20 blanks.
    a.FieldPut("CLIPHONE", Value::Str(phones[r - 1]));
    ASSERT_TRUE(SCRAM_CLI(s(), kKey));
  }
  s().pub.SEED = kKey;
  RegisterScrambleFunctions(s().ws);
  // REC_SEED(SEED) takes area 1's record number, so each record is compared against its own pad.
  const std::string pad = "RANDOM(REC_SEED(SEED), 30, 31)";
  const std::string exprs[] = {
      "CLIPHONE <> SCRAMBLE(SPACE(20), " + pad + ")", "CLIPHONE = SCRAMBLE('04 78 00 00 00', " + pad + ")",
      "CLIPHONE == SCRAMBLE(SPACE(20), " + pad + ")", "SCRAMBLE(SPACE(15), " + pad + ") < CLIPHONE",
      "CLIPHONE >= SCRAMBLE('04', " + pad + ")",      "CLIPHONE = " + pad,
  };
  for (int r = 1; r <= 6; ++r) {
    a.Goto(r);
    for (const bool exact : {true, false}) {
      s().ws.set_exact(exact);
      for (const std::string& e : exprs) {
        SCOPED_TRACE(e + " on record " + std::to_string(r) + (exact ? ", EXACT on" : ", EXACT off"));
        // Inserts + '' after the last ')': "CLIPHONE = RANDOM(REC_SEED(SEED), 30, 31)" becomes
        // "CLIPHONE = RANDOM(REC_SEED(SEED), 30, 31) + ''", and the concatenation turns the value
        // into a plain string.
        const std::string plain = e.substr(0, e.rfind(')') + 1) + " + ''" + e.substr(e.rfind(')') + 1);
        EXPECT_EQ(store::Expr::Compile(e, s().ws, 1).Eval(s().ws), store::Expr::Compile(plain, s().ws, 1).Eval(s().ws));
      }
    }
  }
  // The blank phones are those the fax criterion leaves out.
  s().ws.set_exact(false);
  const store::Expr has_phone = store::Expr::Compile(exprs[0], s().ws, 1);
  std::vector<bool> got;
  for (int r = 1; r <= 6; ++r) {
    a.Goto(r);
    got.push_back(has_phone.EvalBool(s().ws));
  }
  // Records 1 and 5 (empty and a single blank) scramble to the same bytes as twenty blanks, so <>
  // is false for them only.
  EXPECT_EQ(got, (std::vector<bool>{false, true, true, true, false, true}));
}

TEST_F(ScrambleTest, SpeedoColumnFollowsTheRecordNumber) {
  store::WorkArea& a = MakeClients(10);
  struct Case {
    int64_t recno, total;
    int col;
  };
  // 79 × 1 / 10 = 7, 79 × 5 / 10 = 39, 79 × 10 / 10 = 79, and a zero total gives column 0.
  for (const Case& c : {Case{1, 10, 7}, Case{5, 10, 39}, Case{10, 10, 79}, Case{1, 0, 0}}) {
    // A cleared screen leaves only this case's mark to find.
    s().con.ClearScreen();
    a.Goto(c.recno);
    SPEEDO(s(), 12, c.total);
    EXPECT_EQ(s().con.screen().Text(12, c.col, 1), std::string(1, kSpeedoMark))
        << "record " << c.recno << " of " << c.total;
  }
}

}  // namespace
}  // namespace veldor
