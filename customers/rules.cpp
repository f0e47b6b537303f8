// The customer record rules: activity and SIRET checks, the risk marker,
// single-field display unscrambling and the allocation of prospect numbers.

#include <cmath>
#include <string>

#include "customers/customers.h"
#include "customers/selection_index.h"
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
constexpr int kAttachArea = 6;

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

}  // namespace

bool V_Proff(std::string_view proff) {
  if (proff.empty()) return true;
  return kActivityCodes.find(std::string(proff) + ",") != std::string_view::npos;
}

bool SIRET(std::string_view code) {
  const std::string_view trimmed = Trim(code);
  return trimmed.empty() || trimmed.size() == kSiretLength;
}

void CHK_RISK(Session& s) {
  const int row = s.con.Row(), col = s.con.Col();
  const std::string colour = s.con.Color();
  std::string marker(5, ' ');
  store::WorkArea* client = s.ws.Area("CLIENT");
  const Value risk = client ? client->FieldGet("CLIRISQUE") : Value();
  if (risk.is_str() && !Trim(risk.str()).empty()) {
    s.con.SetColor("*" + colour);
    marker = "RISQ " + risk.str();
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
    if (selection_detail::FindReference(s, *client, "C" + tail)) continue;
    if (selection_detail::FindReference(s, *client, "P" + tail)) continue;
    ref = "P" + tail;
    break;
  }
  s.ws.Close(kAttachArea);
  s.ws.Select(selected);
  return ref;
}

}  // namespace veldor::customers
