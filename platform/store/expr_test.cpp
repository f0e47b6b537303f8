/*
 * Tests the Expr compiler and evaluator against TestEnv, an in-memory ExprEnv that supplies two
 * work areas of fields, memory variables, registered plain functions and lazy forms. Each test
 * compiles text with Expr::Compile for a home area, then calls Eval or EvalBool with the same
 * environment. It compares the result to an expected Value, or the thrown ExprError to an expected
 * message and position. Some tests flip env.exact between evaluations of one compiled Expr, which
 * shows the EXACT setting is read when an expression runs, not when it compiles. The counters
 * boom_calls and pad_chars let tests see how many calls or characters an evaluation needed.
 */
#include "platform/store/expr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace veldor::store {
namespace {

// Uppercases a name so that every lookup in TestEnv is case-insensitive. The maps are keyed by
// uppercase names, so "clinom" and "CLINOM" find the same entry.
std::string Up(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char matters for bytes such as \x82. They are negative where char is
  // signed, and passing a negative value to toupper is undefined.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Two work areas of plain values, variables and two registered functions.
class TestEnv : public ExprEnv {
 public:
  // Area 1 carries the alias CLIENT and area 2 STOCK. The variable CLINOM shares its name with a
  // field of area 1, so tests can show that a field of the home area wins, while M-> or a home
  // area without that field reaches the variable.
  TestEnv() {
    areas_[1] = {"CLIENT",
                 {{"CLINOM", Value::Str("DUPONT    ")},
                  {"CLISTATUS", Value::Str("1")},
                  {"CLIPROFESS", Value::Str("MACO")},
                  {"CLISOLDE", Value::Num(123.45, 2)},
                  {"DERNVISIT", Value::Dat(Date::FromYmd(1989, 12, 31))},
                  {"CLISCRAMBL", Value::Bool(true)}}};
    // STLIB keeps a trailing blank, which shows up in concatenations such as "VIS DUPONT    ".
    areas_[2] = {"STOCK", {{"STLIB", Value::Str("VIS ")}, {"STPRIXV", Value::Num(2.5, 2)}}};
    vars_["N"] = Value::Num(5, 0);
    vars_["CLINOM"] = Value::Str("VARIABLE");
    vars_["M_ACT"] = Value::Str("MACO");
    vars_["M_DAT1"] = Value::Dat(Date::FromYmd(1990, 1, 1));
    // TWICE keeps its argument's decimals: twice(1.5) gives 3 with 1 decimal.
    functions_["TWICE"] = [](std::span<const Value> a, const ExprCall&) {
      return Value::Num(a[0].num() * 2, a[0].decimals());
    };
    // Captures this so that each call bumps boom_calls, which ShortCircuit reads to tell whether a
    // branch ran.
    functions_["BOOM"] = [this](std::span<const Value>, const ExprCall&) {
      ++boom_calls;
      return Value::Bool(true);
    };
    // PAD(k, n): n characters, those of k then code 0; MIX(t, key): t with
    // each character XOR the key's while the key lasts. Both also have
    // lazy forms, which count the characters they work out.
    functions_["PAD"] = [](std::span<const Value> a, const ExprCall&) {
      // A negative length clamps to zero through std::max, and a fractional length is truncated by
      // the size_t conversion.
      std::string out(size_t(std::max(0.0, a[1].num())), '\0');
      for (size_t i = 0; i < out.size() && i < a[0].str().size(); ++i) out[i] = a[0].str()[i];
      return Value::Str(out);
    };
    functions_["MIX"] = [](std::span<const Value> a, const ExprCall&) {
      // A non-text first argument yields the literal "not a text", which
      // LazyComparisonStopsAtTheFirstDifference compares against.
      if (!a[0].is_str()) return Value::Str("not a text");
      std::string out = a[0].str();
      // XORs only over the shorter of text and key, so the text's characters past the key's end
      // stay unchanged.
      for (size_t i = 0; i < out.size() && i < a[1].str().size(); ++i) out[i] = char(out[i] ^ a[1].str()[i]);
      return Value::Str(out);
    };
    // PAD's lazy form streams characters through StartPad and NextPad. MIX's form gives only
    // combine, which XORs one text byte with one key byte, matching what the plain MIX does per
    // character.
    lazy_["PAD"] = {.start = StartPad, .next = NextPad};
    lazy_["MIX"] = {.combine = [](unsigned char t, unsigned char k) { return static_cast<unsigned char>(t ^ k); }};
  }

  // The state of PAD's lazy form.
  struct PadState {
    // Points into the first argument's string rather than holding a copy.
    const std::string* key;
    // Index of the next key character NextPad returns.
    size_t i;
    // Points at the owning TestEnv's pad_chars, so that NextPad can count without access to the
    // environment.
    int* made;
  };
  // Returns false to send the call down the plain PAD path, as for PAD(K, -1). On success it
  // reports the stream's length, which is n truncated.
  static bool StartPad(std::span<const Value> a, const ExprCall& call, ExprStreamState& state, size_t& length) {
    if (!a[0].is_str() || !a[1].is_num() || a[1].num() < 0) return false;  // the plain call then
    length = size_t(a[1].num());
    // Reaches the counter through call.env, which these tests only ever pass as a TestEnv.
    state.Emplace(PadState{&a[0].str(), 0, &static_cast<TestEnv&>(call.env).pad_chars});
    return true;
  }
  // Counts each character it produces. It returns the key's byte while the key lasts and 0 after:
  // for K "\x01" and n 10 it gives 1, then nine zeros.
  static unsigned char NextPad(ExprStreamState& state) {
    PadState& p = state.As<PadState>();
    ++*p.made;
    const size_t i = p.i++;
    return i < p.key->size() ? static_cast<unsigned char>((*p.key)[i]) : 0;
  }
  // A null result tells the evaluator that the function has no lazy form.
  const ExprLazyForm* FindLazyForm(std::string_view name) override {
    const auto it = lazy_.find(Up(name));
    return it == lazy_.end() ? nullptr : &it->second;
  }
  void Set(const std::string& name, Value v) { vars_[name] = std::move(v); }

  // An empty alias means the home area. An alias that names no area leaves area 0, which is not in
  // the map, so "NOPE->X" finds nothing and compiles to "unknown field". The FieldRef's field is
  // the index in the area's vector.
  std::optional<FieldRef> FindField(int home_area, std::string_view alias, std::string_view name) override {
    int area = home_area;
    if (!alias.empty()) {
      area = 0;
      // No break: if two areas shared an alias the last would win, but the two aliases here
      // differ.
      for (const auto& [n, a] : areas_)
        if (a.alias == Up(alias)) area = n;
    }
    const auto it = areas_.find(area);
    if (it == areas_.end()) return std::nullopt;
    for (size_t i = 0; i < it->second.fields.size(); ++i)
      if (it->second.fields[i].first == Up(name)) return FieldRef{area, static_cast<int>(i)};
    return std::nullopt;
  }
  const ExprFunction* FindFunction(std::string_view name) override {
    const auto it = functions_.find(Up(name));
    return it == functions_.end() ? nullptr : &it->second;
  }
  // at() throws std::out_of_range for a ref FindField did not make; MutatedTextOnlyRaisesExprError
  // would report that as a failure.
  Value GetField(FieldRef ref) override { return areas_.at(ref.area).fields.at(ref.field).second; }
  // Area 1 gives 7 and area 2 gives 14, which the RECNO() checks rely on.
  int64_t RecNo(int area) override { return area * 7; }
  // Only area 2 reports its record deleted, so DELETED() is false in area 1 and true in area 2.
  bool Deleted(int area) override { return area == 2; }
  // An absent variable returns nullopt, which Eval turns into "variable ... does not exist" at run
  // time.
  std::optional<Value> GetVariable(std::string_view name) override {
    const auto it = vars_.find(Up(name));
    if (it == vars_.end()) return std::nullopt;
    return it->second;
  }
  // Read on each call, so tests can toggle exact between evaluations of one compiled Expr.
  bool Exact() override { return exact; }
  // A fixed day keeps DATE() and YEAR(DATE()) checks stable from run to run.
  Date Today() override { return Date::FromYmd(2024, 2, 29); }

  bool exact = true;
  int boom_calls = 0;
  int pad_chars = 0;  // characters PAD's lazy form worked out

 private:
  // One work area: its alias and its fields in order, looked up by index through FieldRef.
  struct Area {
    std::string alias;
    std::vector<std::pair<std::string, Value>> fields;
  };
  std::map<int, Area> areas_;
  std::map<std::string, Value> vars_;
  std::map<std::string, ExprFunction> functions_;
  std::map<std::string, ExprLazyForm> lazy_;
};

Value S(std::string s) { return Value::Str(std::move(s)); }
Value N(double v, int dec = 0) { return Value::Num(v, dec); }
Value B(bool b) { return Value::Bool(b); }
Value D(int y, int m, int d) { return Value::Dat(Date::FromYmd(y, m, d)); }

// Renders a value for failure messages. kNil falls out of the switch to "NIL".
std::string Show(const Value& v) {
  switch (v.type()) {
    case ValueType::kCharacter: return "\"" + v.str() + "\"";
    case ValueType::kNumeric: return std::to_string(v.num()) + " (" + std::to_string(v.decimals()) + " dec)";
    case ValueType::kDate: return "date " + v.date().Dtos();
    case ValueType::kLogical: return v.logical() ? ".T." : ".F.";
    case ValueType::kNil: break;
  }
  return "NIL";
}

// Compiles and evaluates fresh each time, so nothing is shared between cases. The home area
// defaults to 1.
Value Evaluate(TestEnv& env, const std::string& text, int home = 1) { return Expr::Compile(text, env, home).Eval(env); }

struct Case {
  const char* text;
  Value want;
};

// Each case runs under its own trace. An ExprError becomes a test failure, and the remaining cases
// still run.
void Check(TestEnv& env, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      const Value got = Evaluate(env, c.text);
      EXPECT_EQ(got, c.want) << "got " << Show(got) << ", want " << Show(c.want);
    } catch (const ExprError& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

// Covers literals, operator precedence, decimals carried through arithmetic, string quoting and
// concatenation, field and variable lookup, and comparisons of each type.
TEST(Expr, OperatorsLiteralsFieldsAndVariables) {
  TestEnv env;
  Check(env, {
                 // Numbers carry the decimals they are shown with.
                 {"1+2", N(3)},
                 {"1.50+2", N(3.5, 2)},
                 {".5*2", N(1, 1)},
                 {"5.", N(5)},
                 {"1.5*1.25", N(1.875, 3)},
                 {"10/4", N(2.5, 2)},
                 {"10/5", N(2)},
                 {"10/0", N(0)},
                 {"7.5%0", N(0, 1)},
                 {"7%3", N(1)},
                 {"2^10", N(1024)},
                 {"2**3", N(8)},
                 {"2+3*4", N(14)},
                 {"(2+3)*4", N(20)},
                 {"-3+1", N(-2)},
                 {"--2", N(2)},
                 {"+2", N(2)},
                 // Strings in three kinds of quotes; "-" moves blanks to the end.
                 {"'AB'+\"CD\"+[EF]", S("ABCDEF")},
                 {"'AB  '-'CD'", S("ABCD  ")},
                 {"'  '-'X'", S("X  ")},
                 {"[it's]", S("it's")},
                 // Fields of the home area and through an alias; M-> forces a variable.
                 {"CLINOM", S("DUPONT    ")},
                 {"clinom", S("DUPONT    ")},
                 {"STOCK->STLIB", S("VIS ")},
                 {"stock -> stlib + CLINOM", S("VIS DUPONT    ")},
                 {"CLIENT->CLISOLDE*2", N(246.9, 2)},
                 {"M->CLINOM", S("VARIABLE")},
                 {"MEMVAR->n", N(5)},
                 {"n*2", N(10)},
                 // Logical operators and their precedence.
                 {".T. .AND. .F.", B(false)},
                 {".t..or..f.", B(true)},
                 {".NOT. .T.", B(false)},
                 {"!.F.", B(true)},
                 {".Y. .AND. !.N.", B(true)},
                 {".NOT. 1 = 2", B(true)},
                 {"1=1 .OR. 1=2 .AND. 1=2", B(true)},
                 {"(1=1 .OR. 1=2) .AND. 1=2", B(false)},
                 {"5=5.AND.6=6", B(true)},
                 {"CLISCRAMBL", B(true)},
                 // Comparisons of every type.
                 {"1 < 2", B(true)},
                 {"2 >= 2", B(true)},
                 {"1.0 = 1", B(true)},
                 {".F. < .T.", B(true)},
                 {"DERNVISIT < M_Dat1", B(true)},
                 {"VAL(CLISTATUS)<3 .AND. CLIPROFESS=M_ACT .AND. DERNVISIT<M_Dat1", B(true)},
                 {"'AB' $ 'XABY'", B(true)},
                 {"'AC' $ 'XABY'", B(false)},
                 {"'ABC' < 'ABD'", B(true)},
                 {"'\x82' > 'z'", B(true)},  // code page 850 e acute sorts after z, unsigned
                 {"CLINOM == 'DUPONT'", B(false)},
                 {"CLINOM == 'DUPONT    '", B(true)},
                 // Registered functions, and the four-letter abbreviations.
                 {"TWICE(21)", N(42)},
                 {"twice(1.5)", N(3, 1)},
                 {"SUBS('ABC',2)", S("BC")},
                 {"ALLT(' x ')", S("x")},
             });
}

// "=" and the ordering operators under EXACT on and off.
TEST(Expr, ExactRule) {
  // One expression with its expected result under each EXACT setting.
  struct ExactCase {
    const char* text;
    bool on;   // result with EXACT on
    bool off;  // result with EXACT off
  };
  const ExactCase cases[] = {
      {"CLINOM = 'DUPONT'", true, true},                                    // trailing blanks ignored / prefix
      {"CLINOM = 'DUP'", false, true},   {"'DUP' = CLINOM", false, false},  // the right side is longer
      {"CLINOM = ''", false, true},                                         // an empty right side matches when off
      {"'' = ''", true, true},           {"CLINOM <> 'DUP'", true, false},  {"CLINOM # 'DUP'", true, false},
      {"CLINOM != 'DUP'", true, false},  {"CLINOM == 'DUP'", false, false},  // == ignores the setting
      {"'AB' < 'ABC'", true, true},      {"'ABC' > 'AB'", true, false},     {"'ABC' >= 'AB'", true, true},
      {"'AB ' <= 'AB'", true, true},     {"'AB ' > 'AB'", false, false},
  };
  TestEnv env;
  for (const ExactCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Compiled once and evaluated under both settings, so a difference between on and off can only
    // come from evaluation.
    const Expr e = Expr::Compile(c.text, env, 1);
    env.exact = true;
    EXPECT_EQ(e.EvalBool(env), c.on);
    env.exact = false;
    EXPECT_EQ(e.EvalBool(env), c.off);
  }
}

TEST(Expr, BuiltinFunctions) {
  TestEnv env;
  // The expected DESCEND of a date: the negated day count plus a fixed offset, computed from the
  // same Date call the field was built with.
  const double descend_date = -static_cast<double>(Date::FromYmd(1989, 12, 31).days() + 719163);
  Check(env, {
                 {"SUBSTR('ABCDEF',2,3)", S("BCD")},
                 {"SUBSTR('ABCDEF',2)", S("BCDEF")},
                 {"SUBSTR('ABCDEF',0,2)", S("AB")},
                 {"SUBSTR('ABCDEF',7)", S("")},
                 {"SUBSTR('ABCDEF',6,5)", S("F")},
                 {"SUBSTR('ABCDEF',-2)", S("EF")},
                 {"SUBSTR('ABCDEF',-10,2)", S("AB")},
                 {"SUBSTR('ABCDEF',2,-1)", S("")},
                 {"SUBSTR('',1,1)", S("")},
                 {"SUBSTR(CLINOM,1,5)", S("DUPON")},
                 {"LEFT('ABC',5)", S("ABC")},
                 {"LEFT('ABC',-1)", S("")},
                 {"RIGHT('ABC',2)", S("BC")},
                 {"RIGHT('ABC',9)", S("ABC")},
                 {"STR(123)", S("       123")},
                 {"STR(1.5)", S("       1.5")},
                 {"STR(3.7,5)", S("    4")},
                 {"STR(-2.5,4)", S("  -3")},
                 {"STR(2.675,6,2)", S("  2.68")},
                 {"STR(1.005,5,2)", S(" 1.01")},
                 {"STR(12345,3)", S("***")},
                 {"STR(5,0)", S("")},
                 {"STR(1/3,6,3)", S(" 0.333")},
                 {"STR(-0.4,3)", S("  0")},
                 {"STR(CLISOLDE,8,1)", S("   123.5")},
                 {"STRZERO(42,5)", S("00042")},
                 {"STRZERO(-5,4)", S("-005")},
                 {"STRZERO(123456,3)", S("***")},
                 {"VAL('  12')", N(12)},
                 {"VAL('-3.50')", N(-3.5, 2)},
                 {"VAL('12abc')", N(12)},
                 {"VAL('abc')", N(0)},
                 {"VAL('')", N(0)},
                 {"VAL('+7')", N(7)},
                 {"VAL('1.2.3')", N(1.2, 1)},
                 {"VAL('.5')", N(0.5, 1)},
                 {"VAL('-')", N(0)},
                 {"TRIM('  A  ')", S("  A")},
                 {"RTRIM('A  ')", S("A")},
                 {"LTRIM('  A  ')", S("A  ")},
                 {"ALLTRIM('  A  ')", S("A")},
                 {"ALLTRIM('   ')", S("")},
                 {"UPPER('abc\x82z')", S("ABC\x82Z")},  // only a-z change
                 {"LOWER('ABC\x90')", S("abc\x90")},
                 {"SPACE(3)", S("   ")},
                 {"SPACE(-1)", S("")},
                 {"REPLICATE('ab',3)", S("ababab")},
                 {"REPLICATE('ab',0)", S("")},
                 {"LEN(CLINOM)", N(10)},
                 {"LEN('')", N(0)},
                 {"AT('C','ABC')", N(3)},
                 {"AT('','ABC')", N(0)},
                 {"AT('Z','ABC')", N(0)},
                 {"EMPTY('   ')", B(true)},
                 {"EMPTY(0)", B(true)},
                 {"EMPTY(.F.)", B(true)},
                 {"EMPTY(CTOD(''))", B(true)},
                 {"EMPTY('a')", B(false)},
                 {"EMPTY(0.01)", B(false)},
                 {"RECNO()", N(7)},
                 {"DELETED()", B(false)},
                 {"INT(-3.7)", N(-3)},
                 {"ABS(-2.5)", N(2.5, 1)},
                 {"ROUND(2.345,2)", N(2.35, 2)},
                 {"ROUND(-2.5,0)", N(-3)},
                 {"ROUND(1250,-2)", N(1300)},
                 {"MAX(1,2)", N(2)},
                 {"MIN(1.5,2)", N(1.5, 1)},
                 {"MAX(DERNVISIT,M_DAT1)", D(1990, 1, 1)},
                 {"CHR(65)", S("A")},
                 {"CHR(321)", S("A")},
                 {"ASC('A')", N(65)},
                 {"ASC('')", N(0)},
                 {"DESCEND('AB')", S("\xBF\xBE")},
                 {"DESCEND(CHR(0))", S(std::string(1, '\0'))},
                 {"DESCEND(5)", N(-5)},
                 {"DESCEND(.T.)", B(false)},
                 {"DESCEND(DERNVISIT)", N(descend_date)},
                 {"DESCEND(CTOD(''))", N(0)},
                 {"IIF(1=1,'Y','N')", S("Y")},
                 {"IF(.F.,1,2)", N(2)},
             });
}

// Dates: the 1980 epoch of two-digit years, arithmetic and conversions.
TEST(Expr, Dates) {
  // The epoch comments describe two-digit years: 80 and up map to the 1900s, 79 and below to the
  // 2000s. The overlong cases show an empty date rather than a wrapped year.
  TestEnv env;
  Check(env, {
                 {"CTOD('01/01/80')", D(1980, 1, 1)},
                 {"CTOD('31/12/79')", D(2079, 12, 31)},
                 {"CTOD('29/02/00')", D(2000, 2, 29)},
                 {"CTOD('31/02/99')", Value::Dat(Date())},
                 {"CTOD('15/06/1975')", D(1975, 6, 15)},
                 // More digits than a date holds: no date, never a year wrapped.
                 {"CTOD('01/01/4294969296')", Value::Dat(Date())},
                 {"DTOS(CTOD('01/01/4294969296'))", S("        ")},
                 {"CTOD('0000000000001/01/2000')", Value::Dat(Date())},
                 {"DTOS(CTOD('05/03/81'))", S("19810305")},
                 {"DTOS(CTOD(''))", S("        ")},
                 {"DTOC(DERNVISIT)", S("31/12/89")},
                 {"DTOC(CTOD('x'))", S("  /  /  ")},
                 {"DERNVISIT + 1", D(1990, 1, 1)},
                 {"1 + DERNVISIT", D(1990, 1, 1)},
                 {"CTOD('01/03/00') - 1", D(2000, 2, 29)},
                 {"M_DAT1 - DERNVISIT", N(1)},
                 {"DERNVISIT - CTOD('')", N(0)},
                 {"EMPTY(CTOD('') + 5)", B(true)},
                 {"YEAR(DERNVISIT)*10000+MONTH(DERNVISIT)*100+DAY(DERNVISIT)", N(19891231)},
                 {"YEAR(CTOD(''))", N(0)},
                 {"DOW(CTOD('29/02/24'))", N(5)},  // a Thursday
                 {"DATE()", D(2024, 2, 29)},
             });
}

// Only the branch that decides is evaluated: BOOM() counts its calls.
TEST(Expr, ShortCircuit) {
  struct ShortCase {
    const char* text;
    Value want;
    int calls;
  };
  const ShortCase cases[] = {
      {".F. .AND. BOOM()", B(false), 0},      {".T. .OR. BOOM()", B(true), 0},
      {".T. .AND. BOOM()", B(true), 1},       {"IIF(.T., 1, IIF(BOOM(), 2, 3))", N(1), 0},
      {"IIF(.F., BOOM(), .F.)", B(false), 0}, {"IIF(1=2, 'never', 'x') + IIF(BOOM(), 'y', 'z')", S("xy"), 1},
  };
  // A fresh TestEnv per case resets boom_calls to zero.
  for (const ShortCase& c : cases) {
    SCOPED_TRACE(c.text);
    TestEnv env;
    EXPECT_EQ(Evaluate(env, c.text), c.want);
    EXPECT_EQ(env.boom_calls, c.calls);
  }
}

// Constant operands are worked out once when compiled; what they would
// fail on still fails only when evaluated, and a fold never makes a type
// known that was not.
TEST(Expr, ConstantsFoldWithoutChangingWhatFails) {
  // Folding must not move errors to compile time nor settle a type early. The checks after Check
  // compile expressions whose evaluation alone should fail or vary.
  TestEnv env;
  Check(env, {
                 {"SPACE(3) + 'X'", S("   X")},
                 {"CLINOM = SPACE(2) + 'DUPONT'", B(false)},
                 {"-(2*3) + N", N(-1)},
                 {".F. .AND. LEN(SPACE(100000)) > 0", B(false)},  // never evaluated: no error
                 {".F. .AND. DESCEND(1) = 'A'", B(false)},        // the type stays unknown
                 {"YEAR(DATE()) + 0", N(2024)},                   // the date of the evaluation
             });
  // Compiling this constant must succeed. Only Eval may raise the "string too long" error.
  const Expr e = Expr::Compile("LEN(SPACE(100000))", env, 1);
  EXPECT_THROW(e.Eval(env), ExprError);
  env.exact = false;
  // The comparison has two constant operands yet is not folded to a fixed result: its value
  // changes with env.exact.
  const Expr cmp = Expr::Compile("'ABC' = 'AB'", env, 1);  // comparisons follow EXACT when they run
  EXPECT_TRUE(cmp.EvalBool(env));
  env.exact = true;
  EXPECT_FALSE(cmp.EvalBool(env));
}

// A comparison with MIX(text, PAD(...)) or PAD(...) works the pad out a
// character at a time and stops at the first that decides. It gives what
// the plain comparison gives (the same with + "", which keeps it plain),
// for every operator, both EXACT settings and either side.
TEST(Expr, LazyComparisonMatchesThePlainOne) {
  // f is compared against MIX(X, PAD(K, KN)) and PAD(X, LEN(X)). For "key shorter than the text",
  // PAD gives the single byte 1, and 'A' XOR 1 turns "ABC" into "@BC", equal to f.
  struct LazyCase {
    const char* what;
    std::string f, x, k;  // the plain operand, MIX's text, PAD's characters
    int n;                // PAD's length
  };
  // Builds keys holding zero bytes, which leave MIX's text unchanged. In "a blank made by the
  // key", 'D' XOR 'd' gives a blank, so the lazy side ends in one.
  const std::string nul(1, '\0');
  const LazyCase cases[] = {
      {"equal", "ABC", "ABC", "", 3},
      {"differ at the first", "XBC", "ABC", "", 3},
      {"differ at the last", "ABX", "ABC", "", 3},
      {"plain shorter", "AB", "ABC", "", 3},
      {"plain longer", "ABCD", "ABC", "", 3},
      {"plain with trailing blanks", "ABC  ", "ABC", "", 3},
      {"lazy with trailing blanks", "ABC", "ABC  ", "", 5},
      {"a blank made by the key", "ABC", "ABCD", nul + nul + nul + "d", 4},
      {"a blank inside the plain side", "A C", "ABC", "", 3},
      {"a blank inside the lazy side", "ABC", "A C", "", 3},
      {"blanks then a character", "AB ", "AB C", "", 4},
      {"key shorter than the text", "@BC", "ABC", "\x01", 1},
      {"key longer than the text", "@BC", "ABC", "\x01", 10},
      {"key changes the first", "ABC", "ABC", "\x01", 3},
      {"both empty", "", "", "", 0},
      {"blanks against nothing", "   ", "", "", 0},
      {"bytes compare unsigned", "\xE9", "a", "", 1},
      {"a control character against trailing blanks", "AB\x01", "AB ", "", 3},
      {"trailing blanks against a control character", "AB ", "AB\x01", "", 3},
      {"scrambled blanks", "\x21\x2F\x3F", "   ", "\x01\x0F\x1F", 30},
  };
  // Seven operators, each run under both EXACT settings and with the lazy call on either side.
  const char* ops[] = {"=", "==", "<>", "<", "<=", ">", ">="};
  TestEnv env;
  for (const LazyCase& c : cases) {
    SCOPED_TRACE(c.what);
    env.Set("F", S(c.f));
    env.Set("X", S(c.x));
    env.Set("K", S(c.k));
    env.Set("KN", N(c.n));
    for (const bool exact : {true, false}) {
      env.exact = exact;
      for (const char* op : ops) {
        // PAD(X, LEN(X)) reproduces X itself, so the lazy stream carries the text without MIX.
        for (const std::string lazy : {"MIX(X, PAD(K, KN))", "PAD(X, LEN(X))"}) {
          for (const bool left : {false, true}) {
            const std::string text = left ? lazy + " " + op + " F" : "F " + std::string(op) + " " + lazy;
            // Adding + '' makes the operand a concatenation, which no lazy form covers. The plain
            // result serves as the reference.
            const std::string plain =
                left ? lazy + " + '' " + op + " F" : "F " + std::string(op) + " " + lazy + " + ''";
            SCOPED_TRACE(text + (exact ? ", EXACT on" : ", EXACT off"));
            EXPECT_EQ(Evaluate(env, text), Evaluate(env, plain));
          }
        }
      }
    }
  }
}

TEST(Expr, LazyComparisonStopsAtTheFirstDifference) {
  TestEnv env;
  env.Set("F", S("XBCDEFGHIJ"));
  env.Set("X", S("ABCDEFGHIJ"));
  env.Set("K", S(""));
  // Resets the counter, evaluates, and returns how many PAD characters the lazy form produced.
  const auto made = [&](const char* text) {
    env.pad_chars = 0;
    Evaluate(env, text);
    return env.pad_chars;
  };
  // F and X differ at the first character, so one character of the 30-long pad decides "<>".
  EXPECT_EQ(made("F <> MIX(X, PAD(K, 30))"), 1);
  EXPECT_EQ(made("F == MIX(X, PAD(K, 30)) + 'A'"), 0);  // plain: the lazy form is not used
  EXPECT_EQ(made("F == PAD(K, 3)"), 0);                 // the lengths differ: no character needed
  env.Set("F", S("ABCDEFGHIX"));
  // Here they differ only at the tenth character: ten are produced and none of the remaining
  // twenty.
  EXPECT_EQ(made("MIX(X, PAD(K, 30)) <> F"), 10);  // differs at the last: all made, none after
  // Arguments the lazy form leaves aside go the plain way, errors included.
  EXPECT_EQ(Evaluate(env, "F = MIX(5, PAD(K, 3))"), B(false));
  EXPECT_EQ(Evaluate(env, "'not a text' = MIX(5, PAD(K, 3))"), B(true));
  // StartPad rejects a negative length, so both sides take the plain PAD, which gives an empty
  // string.
  EXPECT_EQ(Evaluate(env, "PAD(K, -1) = ''"), Evaluate(env, "PAD(K, -1) + '' = ''"));
  // Falls to the plain path: a numeric variable against PAD's text is a type mismatch at run time.
  EXPECT_THROW(Evaluate(env, "N = PAD(K, 3)"), ExprError);
  EXPECT_THROW(Evaluate(env, "NOSUCH = PAD(K, 3)"), ExprError);
}

// DESCEND turns ascending byte order of fixed-width keys into descending.
TEST(Expr, DescendReversesOrder) {
  TestEnv env;
  std::mt19937 rng(20240229);
  // Byte values are drawn only from 1 to 255.
  std::uniform_int_distribution<int> byte(1, 255);  // CHR(0) maps to itself
  for (int i = 0; i < 500; ++i) {
    std::string a(4, ' ');
    std::string b(4, ' ');
    for (char& c : a) c = static_cast<char>(byte(rng));
    for (char& c : b) c = static_cast<char>(byte(rng));
    // Every third pair shares a first byte, so ordering must be decided by later bytes.
    b[0] = (i % 3 == 0) ? a[0] : b[0];  // share prefixes now and then
    // A quote would end the quoted literal early, so those pairs are skipped.
    if (a.find_first_of("'") != std::string::npos || b.find_first_of("'") != std::string::npos) continue;
    const std::string da = Evaluate(env, "DESCEND('" + a + "')").str();
    const std::string db = Evaluate(env, "DESCEND('" + b + "')").str();
    // Compares as unsigned bytes, the same order the comparisons in the other tests use.
    const auto ua = [](const std::string& s) { return std::vector<unsigned char>(s.begin(), s.end()); };
    // DESCEND must reverse strict order: a below b exactly when DESCEND(b) is below DESCEND(a).
    EXPECT_EQ(ua(a) < ua(b), ua(db) < ua(da)) << i;
  }
  // Numbers and dates as well, including the empty date, which must sort before a real one and so
  // descend after it.
  for (const auto& [lo, hi] : {std::pair{"-3", "2"},
                               {"1.5", "1.75"},
                               {"CTOD('01/01/80')", "CTOD('02/01/80')"},
                               {"CTOD('')", "CTOD('01/01/80')"}}) {
    SCOPED_TRACE(std::string(lo) + " < " + hi);
    EXPECT_TRUE(Evaluate(env, std::string("DESCEND(") + lo + ") > DESCEND(" + hi + ")").logical());
  }
}

// Compile errors name the text and the 1-based position of the fault.
TEST(Expr, CompileErrorsNameThePosition) {
  struct BadCase {
    const char* text;
    int pos;
    const char* what;
  };
  const BadCase cases[] = {
      {"CLINOM = ", 10, "operand expected"},
      {"", 1, "operand expected"},
      {"   ", 4, "operand expected"},
      {"1 +", 4, "operand expected"},
      {"(1+2", 5, "')' expected"},
      {"SUBSTR('a',1", 13, "')' or ',' expected"},
      {"'abc", 1, "unclosed string"},
      {"[abc", 1, "unclosed string"},
      {"1 2", 3, "operator expected"},
      {"CLINOM)", 7, "operator expected"},
      {"FOO(1)", 1, "unknown function FOO"},
      {"SUBSTR('a')", 1, "SUBSTR takes 2 to 3 arguments, not 1"},
      {"DATE(1)", 1, "DATE takes 0 arguments, not 1"},
      {"SUBSTR(1,2)", 8, "SUBSTR: argument 1 is numeric"},
      {"IIF(1,2,3)", 5, "IIF: argument 1 is numeric"},
      {"1 + 'a'", 3, "type mismatch: numeric and character"},
      {"'a' < 1", 5, "type mismatch: character and numeric"},
      {"1 .AND. .T.", 3, "type mismatch: numeric and logical"},
      {"NOPE->X", 1, "unknown field NOPE->X"},
      {"STOCK->CLINOM", 1, "unknown field STOCK->CLINOM"},
      {"STOCK->", 8, "field name expected after ->"},
      {"STOCK->1", 8, "field name expected after ->"},
      {".X.", 1, "unknown operator .X."},
      {"1 .AND", 3, "unexpected character '.'"},
      {"a @ b", 3, "unexpected character '@'"},
      {".NOT. 1", 1, ".NOT. needs a logical operand, not numeric"},
      {"-'a'", 1, "numeric operand expected, not character"},
      {"CTOD('') * 2", 10, "type mismatch: date and numeric"},
  };
  TestEnv env;
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      Expr::Compile(c.text, env, 1);
      ADD_FAILURE() << "compiled";
    } catch (const ExprError& e) {
      // Positions are 1-based. One past the end marks a missing operand, as for "1 +" at 4.
      EXPECT_EQ(e.position(), c.pos);
      EXPECT_EQ(std::string(e.what()),
                "expression \"" + std::string(c.text) + "\" : " + c.what + " at position " + std::to_string(c.pos));
    }
  }
  // Deep nesting must end in an ExprError rather than exhaust the stack, for parentheses here and
  // for unary minus below.
  const std::string deep = std::string(1000, '(') + "1" + std::string(1000, ')');
  EXPECT_THROW(Expr::Compile(deep, env, 1), ExprError);
  EXPECT_THROW(Expr::Compile(std::string(1000, '-') + "1", env, 1), ExprError);
}

// Faults that only data can show are raised by Eval, also with a position.
TEST(Expr, RunTimeErrors) {
  struct BadCase {
    const char* text;
    const char* what;
  };
  const BadCase cases[] = {
      {"NOSUCHVAR + 1", "variable NOSUCHVAR does not exist at position 1"},
      {"CLINOM + N", "type mismatch: character and numeric at position 8"},
      {"IIF(N, 1, 2)", "IIF: the condition is numeric at position 5"},
      {"N .AND. .T.", "logical operand expected, not numeric at position 3"},
      {"TRIM(N)", "TRIM: argument 1 is numeric at position 6"},
      {"MAX(N, CLINOM)", "type mismatch: numeric and character at position 1"},
      {"SPACE(N*100000)", "SPACE: string too long at position 1"},
      {"SPACE(100000)", "SPACE: string too long at position 1"},  // constant, still at run time
      {"DERNVISIT + N*10000000", "date out of range at position 11"},
  };
  TestEnv env;
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Compiles because variable types are unknown until run time, so every fault here surfaces
    // only from Eval.
    const Expr e = Expr::Compile(c.text, env, 1);  // types unknown until run time
    try {
      e.Eval(env);
      ADD_FAILURE() << "evaluated";
    } catch (const ExprError& err) {
      EXPECT_EQ(std::string(err.what()), "expression \"" + std::string(c.text) + "\" : " + c.what);
    }
  }
}

TEST(Expr, EmptyCopiesAndEvalBool) {
  TestEnv env;
  // A default-constructed Expr is empty and has empty text.
  const Expr none;
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.text(), "");
  const Expr e = Expr::Compile("CLINOM", env, 1);
  // The copy keeps the source text and can be evaluated on its own.
  const Expr copy = e;
  EXPECT_EQ(copy.text(), "CLINOM");
  // EvalBool on a non-logical result gives false rather than throwing.
  EXPECT_FALSE(copy.EvalBool(env));                                  // not logical
  EXPECT_TRUE(Expr::Compile("RECNO() = 14", env, 2).EvalBool(env));  // bare names in the home area
  EXPECT_TRUE(Expr::Compile("STLIB = 'VIS' .AND. DELETED()", env, 2).EvalBool(env));
  // Home area 2 has no CLINOM field, so the bare name reaches the variable.
  EXPECT_EQ(Expr::Compile("CLINOM", env, 2).Eval(env), S("VARIABLE"));  // no such field in area 2
}

// Mutated expressions never crash: they compile and evaluate, or raise ExprError.
TEST(Expr, MutatedTextOnlyRaisesExprError) {
  const std::vector<std::string> seeds = {
      "VAL(CLISTATUS)<3 .AND. CLIPROFESS=M_ACT .AND. DERNVISIT<M_Dat1",
      "SUBSTR(CLINOM,1,5)+DTOS(DERNVISIT)",
      "IIF(CLISCRAMBL, STR(CLISOLDE,10,2), SPACE(10)) $ 'ABC'",
      "STOCK->STLIB + STRZERO(N, 5) - TRIM(M->CLINOM)",
      "DESCEND(DTOS(DATE() - 30)) >= [X] .OR. .NOT. EMPTY(CTOD('01/01/80'))",
      "ROUND(STOCK->STPRIXV * 1.206 / N ^ 2, 2) % 7 == MAX(1, -2.5)",
      "REPLICATE('ab', 3) + CHR(ASC('A')) + LEFT(UPPER(LOWER(CLINOM)), AT('O', CLINOM))",
  };
  // Operator characters, quotes, digits, keyword letters and high bytes, so that edits tend to
  // make text the parser partly accepts.
  const std::string alphabet = "().,+-*/%^$#!<>=[]'\"\\ 0123456789.TFANDORNOT->@&?_abcXYZ\x82\xff";
  std::mt19937 rng(4242);
  TestEnv env;
  int compiled = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string s = seeds[rng() % seeds.size()];
    const int edits = 1 + static_cast<int>(rng() % 4);
    // Stops once an edit leaves the text empty, since the duplicate edit below takes rng() %
    // s.size().
    for (int k = 0; k < edits && !s.empty(); ++k) {
      // at may equal the size, which inserts at the end or, in the truncate case, keeps
      // everything.
      const size_t at = rng() % (s.size() + 1);
      switch (rng() % 5) {
        case 0: s.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
        case 1:
          // Erases 1 to 3 characters; erase clamps a count past the end.
          if (at < s.size()) s.erase(at, 1 + rng() % 3);
          break;
        case 2:
          if (at < s.size()) s[at] = alphabet[rng() % alphabet.size()];
          break;
        case 3: s.resize(at); break;
        default: {
          // Copies a slice of up to 8 characters from elsewhere in the text, which tends to
          // unbalance brackets and quotes.
          const size_t from = rng() % s.size();
          s.insert(at, s.substr(from, 1 + rng() % 8));
        }
      }
    }
    try {
      // Picks home area 1 or 2, so bare names resolve against either area's fields.
      const Expr e = Expr::Compile(s, env, 1 + static_cast<int>(rng() % 2));
      ++compiled;
      // Alternates EXACT so that both comparison rules are exercised.
      env.exact = (i % 2) == 0;
      e.Eval(env);
    } catch (const ExprError&) {
    } catch (const std::exception& e) {
      ADD_FAILURE() << "\"" << s << "\": " << e.what();
    }
  }
  // Without this floor the test could pass with every mutant rejected at compile time and Eval
  // never reached.
  EXPECT_GT(compiled, 1000);  // the mutations still reach the evaluator
}

}  // namespace
}  // namespace veldor::store
