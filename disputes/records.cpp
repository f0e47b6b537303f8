// Opening the contact and dispute tables, and the creation of a record
// with its code from the configuration counter.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <string>

#include "disputes/disputes.h"
#include "disputes/layout.h"
#include "platform/common/blanks.h"
#include "platform/common/scope_exit.h"
#include "platform/store/error.h"
#include "records/records.h"
#include "session/guards.h"
#include "toolkit/catalogue.h"
#include "toolkit/tables.h"
#include "toolkit/toolkit.h"

namespace veldor::disputes {
namespace {

// The tables LIT_INIT opens and LIT_CLOSE closes.
constexpr toolkit::Table kRecordTables[] = {toolkit::Table::kLitige, toolkit::Table::kLitreg, toolkit::Table::kLitcod};

constexpr std::string_view kCodePrefix = "95";
constexpr int kLastNumber = 9999;  // the counter's four digits, after which it starts again at 1
constexpr std::string_view kTypeMenuTitle = "C O N T A C T  - CREATION";
constexpr std::string_view kRecorded = "CONTACT ENREGISTRE";

// Equal once trailing blanks are dropped, in any case (index keys are
// written in either).
bool SameText(std::string_view a, std::string_view b) {
  a = TrimRight(a);
  b = TrimRight(b);
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
  });
}

// The four digits after the prefix of a record code, 0 when they are not
// digits.
int NumberOf(std::string_view code) {
  code = Trim(code);
  if (code.size() != kCodePrefix.size() + 4 || code.substr(0, kCodePrefix.size()) != kCodePrefix) return 0;
  int n = 0;
  for (const char c : code.substr(kCodePrefix.size())) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::string CodeOf(int number) { return std::string(kCodePrefix) + toolkit::PAD(std::to_string(number), 4); }
int After(int number) { return number < kLastNumber ? number + 1 : 1; }

// LITIGE's order keyed on CODE, 0 when none is attached.
int CodeOrder(const store::WorkArea& litige) {
  for (int n = 1; n <= litige.OrderCount(); ++n)
    if (SameText(Trim(litige.IndexKey(n)), "CODE")) return n;
  return 0;
}

// Reads LITIGE on its code order for `look`, then puts it back on its
// order and record.
template <typename Look>
auto OnCodeOrder(store::WorkArea& litige, Look look) {
  const int order = litige.IndexOrd();
  const int64_t at = litige.RecNo();
  const ScopeExit back([&litige, order, at] {
    litige.SetOrder(order);
    litige.Goto(at);
  });
  litige.SetOrder(CodeOrder(litige));
  return look();
}

// Whether a live record carries `code`.
bool CodeTaken(store::WorkArea& litige, const std::string& code) {
  return OnCodeOrder(litige, [&] {
    if (litige.IndexOrd() == 0) {
      bool taken = false;
      litige.Eval([&] { taken = taken || (!litige.Deleted() && SameText(litige.FieldGet("CODE").str(), code)); });
      return taken;
    }
    litige.Seek(Value::Str(code), true);
    for (; !litige.Eof() && SameText(litige.FieldGet("CODE").str(), code); litige.Skip())
      if (!litige.Deleted()) return true;
    return false;
  });
}

// The number after the highest code of the records, 1 when there is none.
int AfterHighestCode(store::WorkArea& litige) {
  return OnCodeOrder(litige, [&] {
    int highest = 0;
    if (litige.IndexOrd() == 0) {
      litige.Eval([&] { highest = std::max(highest, NumberOf(litige.FieldGet("CODE").str())); });
    } else {
      litige.GoBottom();
      if (!litige.Eof()) highest = NumberOf(litige.FieldGet("CODE").str());
    }
    return After(highest);
  });
}

// The next record code from ATTACH's VISITNUM, which is advanced. The
// configuration table is opened exclusively, so while another station
// draws its number this one waits (with the open notice) and then reads
// the counter that station left: two stations never get the same number.
// A counter outside 1..9999 (a new or damaged configuration) goes on after
// the highest code of the records, and a code a live record carries (a
// counter put back, or wrapped past 9999) is passed over: a code is never
// handed out twice while its record lives.
std::string NextRecordCode(Session& s, store::WorkArea& litige) {
  const AreaGuard area(s);
  const toolkit::TableGuard open_attach(s, toolkit::Table::kAttach);
  store::WorkArea& attach = open_attach.area();
  attach.GoTop();
  if (attach.Eof()) throw store::StoreError(attach.path(), "the configuration record is missing");
  const Value counter = attach.FieldGet("VISITNUM");
  int number = counter.is_num() ? int(std::lround(counter.num())) : 0;
  if (number < 1 || number > kLastNumber) number = AfterHighestCode(litige);
  for (int tried = 1; CodeTaken(litige, CodeOf(number)); ++tried) {
    if (tried == kLastNumber) throw store::StoreError(litige.path(), "every contact code is taken by a record");
    number = After(number);
  }
  attach.FieldPut("VISITNUM", Value::Num(After(number)));
  return CodeOf(number);
}

// A public variable holding a code or a reference, as text.
std::string CodeText(const Value& v) {
  if (v.is_num()) return std::to_string(std::lround(v.num()));
  return v.is_str() ? v.str() : std::string();
}
Value CodeValue(const Value& v) { return Value::Str(CodeText(v)); }

}  // namespace

store::WorkArea& LitigeArea(Session& s) { return toolkit::OpenArea(s, toolkit::Table::kLitige); }

bool LIT_INIT(Session& s) {
  const toolkit::TableDef& litige = toolkit::Def(toolkit::Table::kLitige);

  // Missing index files are built under an exclusive open: nobody may
  // append while the keys are read. When every file is there the table is
  // not opened exclusively at all, so that one station's open record form
  // never keeps another from recording a contact.
  auto missing = [&s](const toolkit::IndexDef& ix) { return !std::filesystem::exists(s.paths.File(ix.tag, ".NTX")); };
  if (std::any_of(litige.indexes.begin(), litige.indexes.end(), missing)) {
    toolkit::Use(s, toolkit::Table::kLitige, {toolkit::OpenAs::Mode::kExclusive, false});
    for (const toolkit::IndexDef& ix : litige.indexes)
      if (missing(ix)) s.ws.Current().CreateIndex(s.paths.File(ix.tag, ".NTX").string(), ix.key, false, ix.descending);
  }

  // Existing index files are attached without a lock: the store checks an
  // index's update counter at each use, so a change another station makes
  // between one attaching and the next is read like any later change, and
  // a record lock held elsewhere (a contact form open) never stops a card.
  toolkit::Use(s, toolkit::Table::kLitige).SetOrder(1);
  toolkit::Use(s, toolkit::Table::kLitreg);
  toolkit::Use(s, toolkit::Table::kLitcod);
  toolkit::SelectArea(s, toolkit::Table::kLitige);
  return true;
}

void LIT_CLOSE(Session& s) {
  for (const toolkit::Table table : kRecordTables)
    if (const int area = toolkit::Def(table).area; s.ws.Area(area) != nullptr) s.ws.Close(area);
}

namespace {

// CRELIT's work; the record tables are closed however it ends.
void NewRecord(Session& s, std::string_view customer, std::string_view type_code) {
  const ScopeExit close([&s] { LIT_CLOSE(s); });
  const AreaGuard area(s);
  const console::ColorGuard colour(s.con);

  store::WorkArea& litcod = toolkit::SelectArea(s, toolkit::Table::kLitcod);
  const std::string chosen = toolkit::KVOMENU(s, kTypeMenuTitle, type_code, s.pub.LCD);
  toolkit::HLOFF(s, s.pub.LCD);
  s.con.ClearScreen();
  s.GetList.Clear();
  // The return line and Esc leave no type: nothing is created and no
  // number is drawn.
  if (Trim(chosen).empty()) return;
  const std::string type(Trim(litcod.FieldGet("LIBELLE").str()));
  if (type.empty()) return;

  // Every table the record goes to is checked before a number is drawn.
  store::WorkArea& litige = LitigeArea(s);
  store::WorkArea& event = toolkit::OpenArea(s, toolkit::Table::kEvent);
  store::WorkArea& client = records::ClientArea(s);

  const std::string code = NextRecordCode(s, litige);
  // The record, its event and the customer's dates reach the files whole or
  // not at all (the code drawn stays used).
  store::AtomicSave save(s.ws);
  s.ws.Select(litige.number());
  toolkit::ADD_REC(s);
  litige.FieldPut("REGION", CodeValue(s.pub.M_Reg));
  litige.FieldPut("D_ECR", Value::Dat(s.Today()));
  litige.FieldPut("CODE", Value::Str(code));
  litige.FieldPut("RESP", CodeValue(s.pub.M_Resp));
  litige.FieldPut("CLIENT", Value::Str(std::string(customer)));
  litige.FieldPut("TYPE", Value::Str(type));

  // Esc in the form keeps the record as it was appended: it still gets its
  // event and moves the customer's dates.
  LITFMT(s, RecordForm::kCreate);

  s.ws.Select(event.number());
  {
    const toolkit::AppendedRecord mirror(s);
    records::STORE_EVENT(s);
  }

  s.ws.Select(client.number());
  records::ChangeCustomer(s, [&s, &litige](records::CustomerChange&) { MoveCustomerDates(s, litige, std::nullopt); });
  save.Commit();
  toolkit::ALARM(s, kRecorded);
}

}  // namespace

void CRELIT(Session& s, std::string_view customer, std::string_view type_code) {
  // A wait given up between the record and its event leaves neither.
  records::UndoneIfGivenUp(s, [&] { NewRecord(s, customer, type_code); });
}

bool IsDispute(std::string_view type) {
  while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
  return type == "IMPAYEE" || type == "LITIGE";
}

}  // namespace veldor::disputes
