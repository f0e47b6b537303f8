// The customer record rules: the CLIENT area, activity and SIRET checks,
// single-field display unscrambling and the allocation of prospect numbers.

#include <cmath>
#include <string>

#include "platform/common/blanks.h"
#include "platform/store/error.h"
#include "protection/protection.h"
#include "records/records.h"
#include "session/guards.h"
#include "toolkit/tables.h"
#include "toolkit/toolkit.h"

namespace veldor::records {
namespace {

constexpr int kSiretLength = 14;

// The per-record pad for `length` display characters of the current CLIENT
// record. The record routines scramble no more than kRecordPadLength
// characters under it and leave the rest of a wider field in clear, so a
// longer pad would garble that clear tail on screen: the pad stops there.
std::string DisplayPad(Session& s, size_t length) {
  const AreaGuard keep(s);
  SelectClient(s);
  const int n = int(std::min<size_t>(length, kRecordPadLength));
  return RANDOM(REC_SEED(s, s.pub.SEED), n, kPadRange);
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
  SetClientOrder(client, ClientOrder::kReference);
  return client.Seek(Value::Str(whole), false);
}

}  // namespace

store::WorkArea& ClientArea(Session& s) { return toolkit::OpenArea(s, toolkit::Table::kClient); }

store::WorkArea& SelectClient(Session& s) {
  store::WorkArea& client = ClientArea(s);
  s.ws.Select(client.number());
  return client;
}

void SetClientOrder(store::WorkArea& client, ClientOrder order) { client.SetOrder(static_cast<int>(order)); }

bool IsProspect(std::string_view ref) { return !ref.empty() && ref[0] == 'P'; }

// Trailing blanks are the field's padding (head office's field may be wider
// than a code). A code must be a whole entry of the list: the tail of an
// entry ("ETC") or a text spanning two ("CO,COUV") is no activity.
bool V_Proff(std::string_view proff) {
  const size_t end = proff.find_last_not_of(' ');
  if (end == std::string_view::npos) return true;
  const std::string entry = std::string(proff.substr(0, end + 1)) + ",";
  for (size_t at = kActivityCodes.find(entry); at != std::string_view::npos; at = kActivityCodes.find(entry, at + 1))
    if (at == 0 || kActivityCodes[at - 1] == ',') return entry.find(',') == entry.size() - 1;
  return false;
}

bool SIRET(std::string_view code) {
  const std::string_view trimmed = Trim(code);
  return trimmed.empty() || trimmed.size() == kSiretLength;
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
  const AreaGuard keep(s);
  store::WorkArea& client = ClientArea(s);
  const toolkit::TableGuard open_attach(s, toolkit::Table::kAttach);
  store::WorkArea& attach = open_attach.area();

  const std::string owner = s.pub.M_Resp.is_str() ? s.pub.M_Resp.str() : std::string();
  const std::string head = std::string(postal_code.substr(0, std::min<size_t>(2, postal_code.size()))) +
                           (owner.size() > 1 ? owner.substr(1, 2) : std::string());
  std::string ref;
  for (;;) {
    const Value counter = attach.FieldGet("NUM_CLI");
    const std::string tail = head + toolkit::PAD(NumberText(counter), 5);
    attach.FieldPut("NUM_CLI", Value::Num(std::round(counter.is_num() ? counter.num() : 0) + 1));
    if (HasReference(client, "C" + tail) || HasReference(client, "P" + tail)) continue;
    ref = "P" + tail;
    break;
  }
  return ref;
}

}  // namespace veldor::records
