// The parser of the dBASE expression language.
//
// Grammar, lowest precedence first; one function below per line:
//
//   or        := and { ".OR." and }
//   and       := not { ".AND." not }
//   not       := ( ".NOT." | "!" ) not | relation
//   relation  := sum { ( "<" | "<=" | ">" | ">=" | "=" | "==" | "<>" | "#" | "!=" | "$" ) sum }
//   sum       := product { ( "+" | "-" ) product }
//   product   := power { ( "*" | "/" | "%" ) power }
//   power     := unary { ( "^" | "**" ) unary }
//   unary     := ( "-" | "+" ) unary | primary
//   primary   := number | string | ".T." | ".F." | ".Y." | ".N."
//              | name "(" [ or { "," or } ] ")"
//              | name "->" name
//              | name
//              | "(" or ")"
//
// Strings are written between "...", '...' or [...]. Keywords and names are
// case-insensitive.

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

#include "platform/store/expr.h"
#include "platform/store/expr_tree.h"

namespace veldor::store {

using expr_detail::Builtin;
using expr_detail::FindBuiltin;
using expr_detail::Node;
using expr_detail::Op;
using expr_detail::Program;

namespace {

// This is the lead of every ExprError message; it names the whole expression text.
std::string Quote(std::string_view text) { return "expression \"" + std::string(text) + "\" : "; }

// How deep parentheses, unary operators and calls may nest. Far beyond any
// real expression; it keeps hostile text from exhausting the stack of the
// parser and of the evaluator.
constexpr int kMaxDepth = 200;

// kPower is lexed from both "^" and "**", and kNe from "#", "!=" and "<>". kEnd is also the
// default kind of a Token.
enum class Tok {
  kEnd,
  kNumber,
  kString,
  kLogical,
  kName,
  kLParen,
  kRParen,
  kComma,
  kArrow,
  kPlus,
  kMinus,
  kStar,
  kSlash,
  kPercent,
  kPower,
  kEq,
  kExactEq,
  kNe,
  kLt,
  kLe,
  kGt,
  kGe,
  kDollar,
  kNot,
  kAnd,
  kOr,
};

// Only the fields named for the kind are meaningful. text is a view into the expression text, so a
// Token is valid only while that text lives.
struct Token {
  Tok kind = Tok::kEnd;
  int pos = 1;            // 1-based
  std::string_view text;  // as written
  std::string str;        // kString: the contents
  double number = 0;      // kNumber
  int decimals = 0;       // kNumber: digits written after the point
  bool logical = false;   // kLogical
};

// A name starts with a letter or underscore and goes on with letters, digits or underscores.
bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Only a-z are changed, the same rule as UPPER.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Compares name, ignoring case, with an upper-case constant of the same length.
bool NameIs(std::string_view name, std::string_view upper) {
  if (name.size() != upper.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(name[i])) != upper[i]) return false;
  return true;
}

// Splits the text into tokens, one at a time.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  // Leading whitespace is skipped, and pos is set before the end check, so the kEnd token sits one
  // past the last character. For "1 +" it is at position 4, where "operand expected" is then
  // reported.
  Token Next() {
    while (i_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[i_]))) ++i_;
    Token t;
    t.pos = static_cast<int>(i_) + 1;
    if (i_ >= text_.size()) return t;
    const size_t start = i_;
    const char c = text_[i_];
    const char next = i_ + 1 < text_.size() ? text_[i_ + 1] : '\0';
    auto simple = [&](Tok kind, size_t len) {
      t.kind = kind;
      i_ += len;
      t.text = text_.substr(start, len);
      return t;
    };
    // This is tested before the dot-word case, so ".5" lexes as a number and ".AND." as an
    // operator.
    if (IsDigit(c) || (c == '.' && IsDigit(next))) return LexNumber(t);
    if (c == '.') return LexDotWord(t);
    if (IsNameStart(c)) {
      while (i_ < text_.size() && IsNameChar(text_[i_])) ++i_;
      t.kind = Tok::kName;
      t.text = text_.substr(start, i_ - start);
      return t;
    }
    switch (c) {
      case '"':
      case '\'': return LexString(t, c);
      case '[': return LexString(t, ']');
      case '(': return simple(Tok::kLParen, 1);
      case ')': return simple(Tok::kRParen, 1);
      case ',': return simple(Tok::kComma, 1);
      case '+': return simple(Tok::kPlus, 1);
      // Each two-character operator is chosen by peeking at next, so "->" is read as an arrow,
      // never as a minus followed by ">".
      case '-': return next == '>' ? simple(Tok::kArrow, 2) : simple(Tok::kMinus, 1);
      case '*': return next == '*' ? simple(Tok::kPower, 2) : simple(Tok::kStar, 1);
      case '/': return simple(Tok::kSlash, 1);
      case '%': return simple(Tok::kPercent, 1);
      case '^': return simple(Tok::kPower, 1);
      case '$': return simple(Tok::kDollar, 1);
      case '#': return simple(Tok::kNe, 1);
      case '=': return next == '=' ? simple(Tok::kExactEq, 2) : simple(Tok::kEq, 1);
      case '!': return next == '=' ? simple(Tok::kNe, 2) : simple(Tok::kNot, 1);
      case '<':
        if (next == '=') return simple(Tok::kLe, 2);
        if (next == '>') return simple(Tok::kNe, 2);
        return simple(Tok::kLt, 1);
      case '>': return next == '=' ? simple(Tok::kGe, 2) : simple(Tok::kGt, 1);
      default: break;
    }
    // Any character not handled above ends lexing with an error at its position.
    throw ExprError(text_, t.pos, "unexpected character '" + std::string(1, c) + "'");
  }

 private:
  // Only digits and an optional point are read, with no exponent: "1e5" lexes as the number 1
  // followed by the name e5. "12.50" gives 12.5 with 2 decimals, and "5." gives 5 with 0 decimals.
  Token LexNumber(Token& t) {
    const size_t start = i_;
    while (i_ < text_.size() && IsDigit(text_[i_])) ++i_;
    // "5.AND." must leave the point to the operator; "5." alone is a number.
    if (i_ < text_.size() && text_[i_] == '.' &&
        !(i_ + 1 < text_.size() && std::isalpha(static_cast<unsigned char>(text_[i_ + 1])))) {
      ++i_;
      const size_t frac = i_;
      while (i_ < text_.size() && IsDigit(text_[i_])) ++i_;
      t.decimals = static_cast<int>(i_ - frac);
    }
    t.kind = Tok::kNumber;
    t.text = text_.substr(start, i_ - start);
    std::string digits(t.text);
    // The text is brought to a form with digits on both sides of any point before conversion: ".5"
    // becomes "0.5", and "5." becomes "5".
    if (digits.front() == '.') digits.insert(digits.begin(), '0');
    if (digits.back() == '.') digits.pop_back();
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), t.number);
    if (r.ec != std::errc()) throw ExprError(text_, t.pos, "number out of range");
    return t;
  }

  // Letters are read up to the closing point, ignoring case, so ".t." and ".Y." are both true. A
  // word with no closing point, or a word that is not one of those listed, fails at the opening
  // point.
  Token LexDotWord(Token& t) {
    const size_t start = i_;
    size_t j = i_ + 1;
    while (j < text_.size() && std::isalpha(static_cast<unsigned char>(text_[j]))) ++j;
    if (j >= text_.size() || text_[j] != '.') throw ExprError(text_, t.pos, "unexpected character '.'");
    const std::string_view word = text_.substr(start + 1, j - start - 1);
    if (NameIs(word, "T") || NameIs(word, "Y")) {
      t.kind = Tok::kLogical;
      t.logical = true;
    } else if (NameIs(word, "F") || NameIs(word, "N")) {
      t.kind = Tok::kLogical;
      t.logical = false;
    } else if (NameIs(word, "AND")) {
      t.kind = Tok::kAnd;
    } else if (NameIs(word, "OR")) {
      t.kind = Tok::kOr;
    } else if (NameIs(word, "NOT")) {
      t.kind = Tok::kNot;
    } else {
      throw ExprError(text_, t.pos, "unknown operator ." + std::string(word) + ".");
    }
    // Lexing resumes after the closing point.
    i_ = j + 1;
    t.text = text_.substr(start, i_ - start);
    return t;
  }

  // There is no escape: the string ends at the first closing character, so a quote can only be
  // written inside a different delimiter, as in "it's". An unclosed string fails at its opening
  // position.
  Token LexString(Token& t, char close) {
    const size_t start = i_;
    const size_t end = text_.find(close, i_ + 1);
    if (end == std::string_view::npos) throw ExprError(text_, t.pos, "unclosed string");
    t.kind = Tok::kString;
    t.str = std::string(text_.substr(start + 1, end - start - 1));
    i_ = end + 1;
    t.text = text_.substr(start, i_ - start);
    return t;
  }

  std::string_view text_;
  size_t i_ = 0;
};

// Used only to build error messages.
const char* TypeName(ValueType t) {
  switch (t) {
    case ValueType::kCharacter: return "character";
    case ValueType::kNumeric: return "numeric";
    case ValueType::kDate: return "date";
    case ValueType::kLogical: return "logical";
    case ValueType::kNil: break;
  }
  return "nil";
}

// The recursive-descent parser: one function per line of the grammar.
class Parser {
 public:
  // Advance reads the first token here, so a lexing error in it is thrown from the constructor.
  // text must outlive the Parser, because the lexer and the tokens hold views into it.
  Parser(std::string_view text, ExprEnv& env, int home_area)
      : text_(text), lexer_(text), env_(env), home_area_(home_area) {
    Advance();
  }

  // Empty text fails with "operand expected". Tokens left over after a full expression, as in "1
  // 2", fail with "operator expected" at the first one.
  Node ParseAll() {
    if (tok_.kind == Tok::kEnd) Fail(tok_.pos, "operand expected");
    Node root = ParseOr();
    if (tok_.kind != Tok::kEnd) Fail(tok_.pos, "operator expected");
    return root;
  }

 private:
  // Counts nesting while a grammar function recurses into itself.
  class Depth {
   public:
    // Nesting is counted only by .NOT., unary signs, parentheses and calls. The destructor takes
    // the count back down, even when a Fail unwinds through an enclosing level.
    explicit Depth(Parser& p) : p_(p) {
      if (++p_.depth_ > kMaxDepth) p_.Fail(p_.tok_.pos, "expression nested too deeply");
    }
    ~Depth() { --p_.depth_; }
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;

   private:
    Parser& p_;
  };

  // Every parse error goes through here as an ExprError that carries the 1-based position.
  [[noreturn]] void Fail(int pos, const std::string& what) const { throw ExprError(text_, pos, what); }
  [[noreturn]] void Mismatch(int pos, ValueType l, ValueType r) const {
    Fail(pos, std::string("type mismatch: ") + TypeName(l) + " and " + TypeName(r));
  }

  void Advance() { tok_ = lexer_.Next(); }

  // Consumes the token only when it is of the given kind.
  bool Accept(Tok kind) {
    if (tok_.kind != kind) return false;
    Advance();
    return true;
  }

  // The message names what was wanted, and the position is that of the token actually found.
  void Expect(Tok kind, const char* what) {
    if (!Accept(kind)) Fail(tok_.pos, std::string(what) + " expected");
  }

  // or := and { ".OR." and }
  Node ParseOr() {
    Node left = ParseAnd();
    while (tok_.kind == Tok::kOr) {
      // The position of the operator token is kept so that type errors point at the operator.
      const int pos = tok_.pos;
      Advance();
      left = MakeBinary(Op::kOr, pos, std::move(left), ParseAnd());
    }
    return left;
  }

  // and := not { ".AND." not }
  Node ParseAnd() {
    Node left = ParseNot();
    while (tok_.kind == Tok::kAnd) {
      const int pos = tok_.pos;
      Advance();
      left = MakeBinary(Op::kAnd, pos, std::move(left), ParseNot());
    }
    return left;
  }

  // not := ( ".NOT." | "!" ) not | relation
  Node ParseNot() {
    // "!" and ".NOT." lex alike, and the recursion allows "!!x"; each level counts toward
    // kMaxDepth.
    if (tok_.kind != Tok::kNot) return ParseRelation();
    const Depth depth(*this);
    const int pos = tok_.pos;
    Advance();
    return MakeUnary(Op::kNot, pos, ParseNot());
  }

  // relation := sum { relop sum }
  Node ParseRelation() {
    // Relations chain left to right, so "a < b = .T." parses as (a < b) = .T.; BinaryType checks
    // each pair of types.
    Node left = ParseSum();
    for (;;) {
      Op op;
      switch (tok_.kind) {
        case Tok::kLt: op = Op::kLt; break;
        case Tok::kLe: op = Op::kLe; break;
        case Tok::kGt: op = Op::kGt; break;
        case Tok::kGe: op = Op::kGe; break;
        case Tok::kEq: op = Op::kEq; break;
        case Tok::kExactEq: op = Op::kExactEq; break;
        case Tok::kNe: op = Op::kNe; break;
        case Tok::kDollar: op = Op::kContains; break;
        default: return left;
      }
      const int pos = tok_.pos;
      Advance();
      left = MakeBinary(op, pos, std::move(left), ParseSum());
    }
  }

  // sum := product { ( "+" | "-" ) product }
  Node ParseSum() {
    // Operators of equal level group to the left, so 1 - 2 - 3 is (1 - 2) - 3.
    Node left = ParseProduct();
    while (tok_.kind == Tok::kPlus || tok_.kind == Tok::kMinus) {
      const Op op = tok_.kind == Tok::kPlus ? Op::kAdd : Op::kSub;
      const int pos = tok_.pos;
      Advance();
      left = MakeBinary(op, pos, std::move(left), ParseProduct());
    }
    return left;
  }

  // product := power { ( "*" | "/" | "%" ) power }
  Node ParseProduct() {
    Node left = ParsePower();
    for (;;) {
      Op op;
      switch (tok_.kind) {
        case Tok::kStar: op = Op::kMul; break;
        case Tok::kSlash: op = Op::kDiv; break;
        case Tok::kPercent: op = Op::kMod; break;
        default: return left;
      }
      const int pos = tok_.pos;
      Advance();
      left = MakeBinary(op, pos, std::move(left), ParsePower());
    }
  }

  // power := unary { ( "^" | "**" ) unary }
  Node ParsePower() {
    // A unary sign binds tighter than power, so "-2^2" parses as (-2)^2. Power groups to the left,
    // so 2^3^2 is (2^3)^2.
    Node left = ParseUnary();
    while (tok_.kind == Tok::kPower) {
      const int pos = tok_.pos;
      Advance();
      left = MakeBinary(Op::kPow, pos, std::move(left), ParseUnary());
    }
    return left;
  }

  // unary := ( "-" | "+" ) unary | primary
  Node ParseUnary() {
    if (tok_.kind != Tok::kMinus && tok_.kind != Tok::kPlus) return ParsePrimary();
    const Depth depth(*this);
    const bool minus = tok_.kind == Tok::kMinus;
    const int pos = tok_.pos;
    Advance();
    Node operand = ParseUnary();
    // An operand whose type is known only at run time (kNil) is let through; only a known
    // non-numeric type fails here.
    if (operand.type != ValueType::kNil && operand.type != ValueType::kNumeric)
      Fail(pos, std::string("numeric operand expected, not ") + TypeName(operand.type));
    // A unary plus leaves no node of its own once the type check has passed.
    if (!minus) return operand;
    return MakeUnary(Op::kNeg, pos, std::move(operand));
  }

  // primary := literal | call | field | variable | "(" or ")"
  Node ParsePrimary() {
    Node n;
    n.pos = tok_.pos;
    switch (tok_.kind) {
      case Tok::kNumber:
        n.literal = Value::Num(tok_.number, tok_.decimals);
        n.type = ValueType::kNumeric;
        Advance();
        return n;
      case Tok::kString:
        // String literals are held to the same kMaxString limit that Length enforces at run time.
        if (tok_.str.size() > expr_detail::kMaxString) Fail(n.pos, "string too long");
        // The string is moved out of the token, which Advance replaces right after.
        n.literal = Value::Str(std::move(tok_.str));
        n.type = ValueType::kCharacter;
        Advance();
        return n;
      case Tok::kLogical:
        n.literal = Value::Bool(tok_.logical);
        n.type = ValueType::kLogical;
        Advance();
        return n;
      // Parentheses return the inner node itself; no node is added for them.
      case Tok::kLParen: {
        const Depth depth(*this);
        Advance();
        Node inner = ParseOr();
        Expect(Tok::kRParen, "')'");
        return inner;
      }
      case Tok::kName: return ParseName();
      default: Fail(tok_.pos, "operand expected");
    }
  }

  // name "(" args ")" | name "->" name | name
  Node ParseName() {
    Node n;
    n.pos = tok_.pos;
    // The view points into the expression text, not into the token, so it stays valid after
    // Advance.
    const std::string_view name = tok_.text;
    Advance();
    if (tok_.kind == Tok::kLParen) return ParseCall(name, n.pos);
    if (tok_.kind == Tok::kArrow) {
      Advance();
      if (tok_.kind != Tok::kName) Fail(tok_.pos, "field name expected after ->");
      const std::string_view field = tok_.text;
      Advance();
      if (NameIs(name, "M") || NameIs(name, "MEMVAR")) {
        n.op = Op::kVariable;
        n.name = std::string(field);
        return n;
      }
      const auto ref = env_.FindField(home_area_, name, field);
      if (!ref) Fail(n.pos, "unknown field " + std::string(name) + "->" + std::string(field));
      n.op = Op::kField;
      n.field = *ref;
      // The node name keeps the alias as written, as in "CUST->NAME".
      n.name = std::string(name) + "->" + std::string(field);
      return n;
    }
    // A bare name that is a field of the home area wins over a variable of the same name; M->name
    // reaches the variable.
    if (const auto ref = env_.FindField(home_area_, {}, name)) {
      n.op = Op::kField;
      n.field = *ref;
    } else {
      n.op = Op::kVariable;
    }
    n.name = std::string(name);
    return n;
  }

  // Arguments are full expressions, and an empty list is allowed. n.name is uppercased so it can
  // be compared with the built-in names.
  Node ParseCall(std::string_view name, int pos) {
    const Depth depth(*this);
    Node n;
    n.pos = pos;
    n.name = Upper(name);
    Advance();  // "("
    if (tok_.kind != Tok::kRParen) {
      do {
        n.kids.push_back(ParseOr());
      } while (Accept(Tok::kComma));
    }
    Expect(Tok::kRParen, "')' or ','");

    const Builtin* builtin = nullptr;
    const ExprFunction* user = nullptr;
    // A built-in of that exact name wins; then a registered function; only
    // then the four-letter abbreviations of the built-ins (SUBS for SUBSTR).
    if (const Builtin* b = FindBuiltin(name); b && b->name == n.name) {
      builtin = b;
    } else if ((user = env_.FindFunction(name)) == nullptr) {
      // b is either null or an abbreviation match, used only when no registered function has the
      // name.
      builtin = b;
    }
    if (user) {
      n.op = Op::kUser;
      n.user = user;
      return n;
    }
    // An ambiguous or unknown name ends here, reported in upper case.
    if (!builtin) Fail(pos, "unknown function " + n.name);
    n.builtin = builtin;
    // The full name replaces the abbreviation, so SUBS(...) is reported and evaluated as SUBSTR.
    n.name = std::string(builtin->name);
    CheckArguments(n);
    return n;
  }

  // A wrong count gives, for example, "SUBSTR takes 2 to 3 arguments, not 1". For the type check,
  // '*' in arg_types accepts any type, and an argument of unknown type (kNil) is left for run
  // time.
  void CheckArguments(Node& n) {
    const Builtin& b = *n.builtin;
    const int count = static_cast<int>(n.kids.size());
    if (count < b.min_args || count > b.max_args) {
      std::string want = std::to_string(b.min_args);
      if (b.max_args != b.min_args) want += " to " + std::to_string(b.max_args);
      Fail(n.pos, n.name + " takes " + want + (b.max_args == 1 ? " argument" : " arguments") + ", not " +
                      std::to_string(count));
    }
    for (int i = 0; i < count; ++i) {
      const char want = b.arg_types[i];
      const ValueType have = n.kids[i].type;
      if (want != '*' && have != ValueType::kNil && TypeLetter(have) != want)
        Fail(n.kids[i].pos, n.name + ": argument " + std::to_string(i + 1) + " is " + TypeName(have));
    }
    // A built-in without a function, IF or IIF, becomes an Op::kIif node.
    n.op = b.fn ? Op::kBuiltin : Op::kIif;
    n.type = b.result;
    // The result type is that of the branches only when they agree: IIF(x, 1, 2) is numeric, while
    // IIF(x, 1, "a") stays kNil.
    if (n.op == Op::kIif && n.kids[1].type == n.kids[2].type) n.type = n.kids[1].type;
    Fold(n);
  }

  // A node whose operands are all constant becomes the literal of its value,
  // worked out once here instead of at every record (SPACE(15)). Only nodes
  // whose type is known fold, so that the types the checks after this see
  // stay the same; comparisons do not, as they follow the EXACT setting of
  // the time they run. A node that fails keeps its failure for run time,
  // where it may never be evaluated.
  void Fold(Node& n) const {
    if (n.type == ValueType::kNil) return;
    for (const Node& k : n.kids)
      if (k.op != Op::kLiteral) return;
    switch (n.op) {
      case Op::kBuiltin:
        if (!n.builtin->pure) return;
        break;
      case Op::kNeg:
      case Op::kNot:
      case Op::kAnd:
      case Op::kOr:
      case Op::kAdd:
      case Op::kSub:
      case Op::kMul:
      case Op::kDiv:
      case Op::kMod:
      case Op::kPow:
      case Op::kContains: break;
      default: return;
    }
    // The node is evaluated against a scratch Program with the same text and home area, so any
    // error it raises would quote the same expression.
    Program scratch;
    scratch.text = std::string(text_);
    scratch.home_area = home_area_;
    Value v;
    try {
      expr_detail::Evaluator ev(scratch, env_);
      v = ev.Eval(n);
    } catch (const ExprError&) {
      return;
    }
    // A result of a type other than the static one is not folded, so the types seen by later
    // checks stay as they were.
    if (v.type() != n.type) return;
    Node literal;
    literal.op = Op::kLiteral;
    literal.pos = n.pos;
    literal.type = n.type;
    literal.literal = std::move(v);
    // The literal replaces the node together with its kids.
    n = std::move(literal);
  }

  // A comparison with a call that has a lazy form on either side, a
  // generated text or a two-argument combination keyed by one, is evaluated
  // lazily (see Op::kLazyCompare); the right side is looked at first.
  void FuseLazy(Node& n) const {
    // Only a user-function call on one side is considered; the right side is tried first, and the
    // first match ends the search.
    for (const int side : {1, 0}) {
      const Node& k = n.kids[size_t(side)];
      if (k.op != Op::kUser) continue;
      const ExprLazyForm* form = env_.FindLazyForm(k.name);
      if (form == nullptr) continue;
      const ExprLazyForm* generate = nullptr;
      const ExprLazyForm* combine = nullptr;
      if (form->start != nullptr && form->next != nullptr) {
        generate = form;
      } else if (form->combine != nullptr && k.kids.size() == 2 && k.kids[1].op == Op::kUser) {
        const ExprLazyForm* key = env_.FindLazyForm(k.kids[1].name);
        if (key != nullptr && key->start != nullptr && key->next != nullptr) {
          generate = key;
          combine = form;
        }
      }
      if (generate == nullptr) continue;
      // The comparison operator is saved in cmp before op is overwritten, and lazy_left records
      // which side was fused.
      n.cmp = n.op;
      n.op = Op::kLazyCompare;
      n.lazy_left = side == 0;
      // The forms are copied into the node rather than pointed to.
      n.generate = *generate;
      if (combine != nullptr) n.combine = *combine;
      return;
    }
  }

  Node MakeUnary(Op op, int pos, Node operand) {
    // .NOT. accepts a logical operand or one of unknown type; the sign case is already checked in
    // ParseUnary, so it is typed numeric here.
    if (op == Op::kNot && operand.type != ValueType::kNil && operand.type != ValueType::kLogical)
      Fail(pos, std::string(".NOT. needs a logical operand, not ") + TypeName(operand.type));
    Node n;
    n.op = op;
    n.pos = pos;
    n.type = op == Op::kNot ? ValueType::kLogical : ValueType::kNumeric;
    n.kids.push_back(std::move(operand));
    Fold(n);
    return n;
  }

  Node MakeBinary(Op op, int pos, Node left, Node right) {
    Node n;
    n.op = op;
    n.pos = pos;
    // The type is worked out before the kids are moved, so a mismatch fails at the operator
    // position before any node exists.
    n.type = BinaryType(op, pos, left.type, right.type);
    n.kids.reserve(2);
    n.kids.push_back(std::move(left));
    n.kids.push_back(std::move(right));
    // Comparisons are never folded, since their result follows the EXACT setting at run time; they
    // may become lazy instead.
    if (expr_detail::IsComparison(op))
      FuseLazy(n);
    else
      Fold(n);
    return n;
  }

  // The result type of a binary operator; kNil when it depends on operands
  // known only at run time. Fails when both operand types are known and the
  // operator does not apply to them (the evaluator checks the same at run time).
  ValueType BinaryType(Op op, int pos, ValueType l, ValueType r) const {
    using VT = ValueType;
    // A check applies only to sides whose type is known; the evaluator checks the kNil sides at
    // run time.
    const bool known = l != VT::kNil && r != VT::kNil;
    auto mismatch = [&]() { Mismatch(pos, l, r); };
    switch (op) {
      case Op::kAnd:
      case Op::kOr:
        if ((l != VT::kNil && l != VT::kLogical) || (r != VT::kNil && r != VT::kLogical)) mismatch();
        return VT::kLogical;
      case Op::kContains:
        if ((l != VT::kNil && l != VT::kCharacter) || (r != VT::kNil && r != VT::kCharacter)) mismatch();
        return VT::kLogical;
      case Op::kEq:
      case Op::kExactEq:
      case Op::kNe:
      case Op::kLt:
      case Op::kLe:
      case Op::kGt:
      case Op::kGe:
        if (known && l != r) mismatch();
        return VT::kLogical;
      case Op::kMul:
      case Op::kDiv:
      case Op::kMod:
      case Op::kPow:
        if ((l != VT::kNil && l != VT::kNumeric) || (r != VT::kNil && r != VT::kNumeric)) mismatch();
        return VT::kNumeric;
      case Op::kAdd:
        // One character side makes the result character even when the other side is unknown, as in
        // "'a' + x".
        if (!known) return l == VT::kCharacter || r == VT::kCharacter ? VT::kCharacter : VT::kNil;
        if (l == VT::kCharacter && r == VT::kCharacter) return VT::kCharacter;
        if (l == VT::kNumeric && r == VT::kNumeric) return VT::kNumeric;
        // Date plus a number, in either order, is a date.
        if ((l == VT::kDate && r == VT::kNumeric) || (l == VT::kNumeric && r == VT::kDate)) return VT::kDate;
        Mismatch(pos, l, r);
      case Op::kSub:
        if (!known) return l == VT::kCharacter || r == VT::kCharacter ? VT::kCharacter : VT::kNil;
        if (l == VT::kCharacter && r == VT::kCharacter) return VT::kCharacter;
        if (l == VT::kNumeric && r == VT::kNumeric) return VT::kNumeric;
        // Only date minus a number gives a date; date minus date gives the number of days between
        // them, and number minus date is a mismatch.
        if (l == VT::kDate && r == VT::kNumeric) return VT::kDate;
        if (l == VT::kDate && r == VT::kDate) return VT::kNumeric;
        Mismatch(pos, l, r);
      default: break;
    }
    return VT::kNil;
  }

  std::string_view text_;
  Lexer lexer_;
  ExprEnv& env_;
  int home_area_;
  Token tok_;
  // This is the current nesting, kept by Depth.
  int depth_ = 0;
};

}  // namespace

// Example: compiling "1 +" gives the message: expression "1 +" : operand expected at position 4.
ExprError::ExprError(std::string_view text, int position, const std::string& what)
    : std::runtime_error(Quote(text) + what + " at position " + std::to_string(position)), position_(position) {}

Expr Expr::Compile(std::string_view text, ExprEnv& env, int home_area) {
  // The text is copied into the Program before parsing, because the lexer and tokens view
  // program->text, which the shared Program keeps alive.
  auto program = std::make_shared<Program>();
  program->text = std::string(text);
  program->home_area = home_area;
  Parser parser(program->text, env, home_area);
  // A parse error propagates as ExprError, and no Expr is returned.
  program->root = parser.ParseAll();
  Expr e;
  // Copies of the Expr share this Program and its tree through the shared pointer.
  e.program_ = std::move(program);
  return e;
}

const std::string& Expr::text() const {
  static const std::string kEmpty;
  // A default-constructed Expr has no program and returns a static empty string.
  return program_ ? program_->text : kEmpty;
}

}  // namespace veldor::store
