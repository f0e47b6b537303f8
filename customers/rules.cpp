// The customer record rules: activity and SIRET checks, the risk marker,
// single-field display unscrambling and the allocation of prospect numbers.

#include <cmath>
#include <string>

#include "customers/customers.h"
#include "platform/store/error.h"
#include "protection/protection.h"
#include "toolkit/toolkit.h"

namespace veldor::customers {
namespace {

// Each valid code followed by a comma, so that a search for code + "," can
// only match a whole code.
constexpr std::string_view kActivityCodes = "MACO,COUV,PEIN,FACA,CHAR,ISOL,PLAT,INDU,LOCA,DIVS,CETC,";
constexpr int kSiretLength = 14;
constexpr int kRiskRow = 22, kRiskCol = 72;
constexpr std::string_view kRiskLabel = "RISQ ";
constexpr int kAttachArea = 6;
constexpr int kReferenceOrder = 1;  // CLIENT's orders as the start-up attaches them

std::string_view Trim(std::string_view s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The per-record pad for `length` display characters of the current CLIENT
// record. The record routines scramble no more than kRecordPadLength
// characters under it and leave the rest of a wider field in clear, so a
// longer pad would garble that clear tail on screen: the pad stops there.
std::string DisplayPad(Session& s, size_t length) {
  const int selected = s.ws.Selected();
  if (!s.ws.Select("CLIENT")) throw store::StoreError("CLIENT", "the customer table is not open");
  const int n = int(std::min<size_t>(length, kRecordPadLength));
  std::string pad = RANDOM(REC_SEED(s, s.pub.SEED), n, kPadRange);
  s.ws.Select(selected);
  return pad;
}

std::string NumberText(const Value& v) {
  if (v.is_num()) return std::to_string(std::llround(v.num()));
  if (v.is_str()) return std::string(Trim(v.str()));
  return "0";
}

// Whether a visible customer carries the whole reference ref; moves the
// customer table, leaving the reference order controlling.
bool HasReference(store::WorkArea& client, const std::string& ref) {
  const int pos = client.FieldPos("CLIREF");
  std::string whole = ref;
  if (pos >= 0) whole.resize(size_t(client.Fields()[size_t(pos)].len), ' ');
  client.SetOrder(kReferenceOrder);
  return client.Seek(Value::Str(whole), false);
}

}  // namespace

// Trailing blanks are the field's padding (head office's field may be wider
// than a code). A code must be a whole entry of the list: the tail of an
// entry ("ETC") or a text spanning two ("CO,COUV") is no activity.
bool V_Proff(std::string_view proff) {
  const size_t end = proff.find_last_not_of(' ');
  if (end == std::string_view::npos) return true;
  const std::string entry = std::string(proff.substr(0, end + 1)) + ",";
  for (size_t at = kActivityCodes.find(entry); at != std::string_view::npos;
       at = kActivityCodes.find(entry, at + 1))
    if (at == 0 || kActivityCodes[at - 1] == ',') return entry.find(',') == entry.size() - 1;
  return false;
}

bool SIRET(std::string_view code) {
  const std::string_view trimmed = Trim(code);
  return trimmed.empty() || trimmed.size() == kSiretLength;
}

void CHK_RISK(Session& s) {
  const int row = s.con.Row(), col = s.con.Col();
  const std::string colour = s.con.Color();
  store::WorkArea* client = s.ws.Area("CLIENT");
  const Value risk = client ? client->FieldGet("CLIRISQUE") : Value();
  const std::string code = risk.is_str() ? risk.str() : std::string(1, ' ');
  // Blanks as wide as a marker, so that the previous customer's marker goes
  // entirely, its risk code included.
  std::string marker(kRiskLabel.size() + code.size(), ' ');
  if (!Trim(code).empty()) {
    s.con.SetColor("*" + colour);
    marker = std::string(kRiskLabel) + code;
  }
  s.con.Say(kRiskRow, kRiskCol, marker);
  s.con.SetColor(colour);
  s.con.SetPos(row, col);
}

std::string UNS_NOM(Session& s, std::string_view nom) {
  const size_t fixed = std::min<size_t>(nom.size(), kFixedPadLength);
  s.pub.V_Ran = DisplayPad(s, nom.size() - fixed);
  return UNSCRAMBLE(nom.substr(0, fixed), s.pub.F_Ran) + UNSCRAMBLE(nom.substr(fixed), s.pub.V_Ran);
}

std::string UNS_FIELD(Session& s, std::string_view nom) {
  s.pub.V_Ran = DisplayPad(s, nom.size());
  return UNSCRAMBLE(nom, s.pub.V_Ran);
}

std::string AllocateProspectRef(Session& s, std::string_view postal_code) {
  const int selected = s.ws.Selected();
  toolkit::NET_USE(s, kAttachArea, "ATTACH", true, 0, "");
  store::WorkArea& attach = s.ws.Current();
  store::WorkArea* client = s.ws.Area("CLIENT");
  if (client == nullptr) throw store::StoreError("CLIENT", "the customer table is not open");

  const std::string owner = s.pub.M_Resp.is_str() ? s.pub.M_Resp.str() : std::string();
  const std::string head = std::string(postal_code.substr(0, std::min<size_t>(2, postal_code.size()))) +
                           (owner.size() > 1 ? owner.substr(1, 2) : std::string());
  std::string ref;
  for (;;) {
    const Value counter = attach.FieldGet("NUM_CLI");
    const std::string tail = head + toolkit::PAD(NumberText(counter), 5);
    attach.FieldPut("NUM_CLI", Value::Num(std::round(counter.is_num() ? counter.num() : 0) + 1));
    if (HasReference(*client, "C" + tail) || HasReference(*client, "P" + tail)) continue;
    ref = "P" + tail;
    break;
  }
  s.ws.Close(kAttachArea);
  s.ws.Select(selected);
  return ref;
}

}  // namespace veldor::customers
