// Opening the contact and dispute tables, and the creation of a record
// with its code from the configuration counter.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "disputes/disputes.h"
#include "platform/common/blanks.h"
#include "platform/store/error.h"
#include "records/records.h"
#include "session/guards.h"
#include "toolkit/catalogue.h"
#include "toolkit/toolkit.h"

namespace veldor::disputes {
namespace {

constexpr int kWaitLitige = 30;  // wait value of the LITIGE opens
constexpr int kWaitOthers = 0;   // wait value of the LITREG and LITCOD opens

constexpr int kAttachArea = 6;
constexpr std::string_view kCodePrefix = "95";
constexpr int kLastNumber = 9999;  // the counter's four digits, after which it starts again at 1
constexpr std::string_view kTypeMenuTitle = "C O N T A C T  - CREATION";
constexpr std::string_view kRecorded = "CONTACT ENREGISTRE";

// The next record code from ATTACH's VISITNUM, which is advanced. The
// configuration table is opened exclusively, so while another station
// draws its number this one waits (with the open notice) and then reads
// the counter that station left: two stations never get the same number.
// A counter outside 1..9999 (a new or damaged configuration) starts at 1.
std::string NextRecordCode(Session& s) {
  const AreaGuard area(s);
  toolkit::NET_USE(s, kAttachArea, "ATTACH", true, 0, "");
  const CloseGuard close(s, kAttachArea);
  store::WorkArea& attach = s.ws.Current();
  attach.GoTop();
  if (attach.Eof()) throw store::StoreError(attach.path(), "the configuration record is missing");
  const Value counter = attach.FieldGet("VISITNUM");
  int number = counter.is_num() ? int(std::lround(counter.num())) : 0;
  if (number < 1 || number > kLastNumber) number = 1;
  attach.FieldPut("VISITNUM", Value::Num(number < kLastNumber ? number + 1 : 1));
  return std::string(kCodePrefix) + toolkit::PAD(std::to_string(number), 4);
}

// A public variable holding a code or a reference, as text.
std::string CodeText(const Value& v) {
  if (v.is_num()) return std::to_string(std::lround(v.num()));
  return v.is_str() ? v.str() : std::string();
}
Value CodeValue(const Value& v) { return Value::Str(CodeText(v)); }

}  // namespace

store::WorkArea& OpenArea(Session& s, std::string_view alias) {
  store::WorkArea* area = s.ws.Area(alias);
  if (area == nullptr) throw store::StoreError(std::string(alias), "the table is not open");
  return *area;
}

store::WorkArea& LitigeArea(Session& s) { return OpenArea(s, "LITIGE"); }

bool LIT_INIT(Session& s) {
  const toolkit::TableDef& litige = *toolkit::FindTable("LITIGE");

  // Missing index files are built under an exclusive open: nobody may
  // append while the keys are read. When every file is there the table is
  // not opened exclusively at all, so that one station's open record form
  // never keeps another from recording a contact.
  auto missing = [&s](const toolkit::IndexDef& ix) { return !std::filesystem::exists(s.paths.File(ix.tag, ".NTX")); };
  if (std::any_of(litige.indexes.begin(), litige.indexes.end(), missing)) {
    toolkit::NET_USE(s, kLitigeArea, "LITIGE", true, kWaitLitige, "");
    for (const toolkit::IndexDef& ix : litige.indexes)
      if (missing(ix)) s.ws.Current().CreateIndex(s.paths.File(ix.tag, ".NTX").string(), ix.key, false, ix.descending);
  }

  // The file lock keeps other stations from changing the table between the
  // attaching of one index file and the next.
  toolkit::NET_USE(s, kLitigeArea, "LITIGE", false, kWaitLitige, "");
  toolkit::FIL_LOCK(s);
  for (const toolkit::IndexDef& ix : litige.indexes) s.ws.Current().SetIndex(s.paths.File(ix.tag, ".NTX").string());
  toolkit::CheckIndexKeys(s, "LITIGE");
  s.ws.Current().SetOrder(1);
  s.ws.Current().Unlock();

  toolkit::NET_USE(s, kLitregArea, "LITREG", false, kWaitOthers, "");
  toolkit::NET_USE(s, kLitcodArea, "LITCOD", false, kWaitOthers, "");
  s.ws.Select(kLitigeArea);
  return true;
}

void LIT_CLOSE(Session& s) {
  for (const int area : {kLitigeArea, kLitregArea, kLitcodArea})
    if (s.ws.Area(area) != nullptr) s.ws.Close(area);
}

void CRELIT(Session& s) {
  const ScopeExit close([&s] { LIT_CLOSE(s); });
  const AreaGuard area(s);
  const console::ColorGuard colour(s.con);

  s.ws.Select(kLitcodArea);
  store::WorkArea& litcod = s.ws.Current();
  const std::string chosen = toolkit::KVOMENU(s, kTypeMenuTitle, CodeText(s.pub.MRCODE), s.pub.LCD);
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
  store::WorkArea& event = OpenArea(s, "EVENT");
  store::WorkArea& client = records::ClientArea(s);

  const std::string code = NextRecordCode(s);
  s.ws.Select(litige.number());
  toolkit::ADD_REC(s);
  litige.FieldPut("REGION", CodeValue(s.pub.M_Reg));
  litige.FieldPut("D_ECR", Value::Dat(s.Today()));
  litige.FieldPut("CODE", Value::Str(code));
  litige.FieldPut("RESP", CodeValue(s.pub.M_Resp));
  litige.FieldPut("CLIENT", CodeValue(s.pub.MCLI));
  litige.FieldPut("TYPE", Value::Str(type));

  // Esc in the form keeps the record as it was appended: it still gets its
  // event and moves the customer's dates.
  LITFMT(s, RecordForm::kCreate);

  s.ws.Select(event.number());
  toolkit::ADD_REC(s);
  records::STORE_EVENT(s);
  event.Unlock();

  s.ws.Select(client.number());
  client.FieldPut("DERNVISIT", litige.FieldGet("D_ECR"));
  client.FieldPut("RELANCE", litige.FieldGet("A_DATE"));
  client.FieldPut("CLISTATUS", Value::Str("1"));
  toolkit::ALARM(s, kRecorded);
}

bool IsDispute(std::string_view type) {
  while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
  return type == "IMPAYEE" || type == "LITIGE";
}

}  // namespace veldor::disputes
