/*
 * Builds the Session and answers the variable lookups of expressions. The constructor hands the
 * workspace a resolver and a clock that both call back into this session, so the workspace asks
 * the session for each public name and for today's date. Names match without regard to ASCII case.
 * The shared PublicState is searched first, then each subsystem struct made through Vars, in the
 * map's type_index order. The printer gets French texts, converted by the _cp850 literal.
 */
#include "session/session.h"

#include <ctime>

#include "platform/common/cp850.h"

namespace veldor {
namespace {

// tm_year counts from 1900 and tm_mon from 0, so a local date of tm_year 124, tm_mon 2, tm_mday 15
// gives 2024-03-15.
Date SystemToday() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return Date::FromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

printer::Printer::Config FrenchPrinter() {
  printer::Printer::Config config;
  config.texts.choice_title = std::string("Imprimer sur"_cp850);
  config.texts.pdf = "PDF";
  config.texts.text_file = std::string("Fichier texte"_cp850);
  config.texts.written = std::string("Imprimé dans "_cp850);
  config.texts.sent = std::string("Envoyé à "_cp850);
  config.texts.failed = std::string("Non imprimé : "_cp850);
  return config;
}

}  // namespace

// Only a–z are folded, by subtracting 32 ('m' 109 becomes 'M' 77). Every other byte must match
// exactly, accented CP850 letters included, and names of different lengths never match.
bool SameVariableName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::optional<Value> PublicState::Lookup(std::string_view name) const {
  using Entry = PublicVariable<PublicState>;
  // The first matching entry wins, so the order only matters if a name were listed twice. M_Reg
  // and M_Resp are already Values and are returned as stored.
  static constexpr Entry kEntries[] = {
      {"fref", [](const PublicState& p) { return Value::Str(p.fref); }},
      {"MENUCLR", [](const PublicState& p) { return Value::Str(p.MENUCLR); }},
      {"PICKCLR", [](const PublicState& p) { return Value::Str(p.PICKCLR); }},
      {"New_Tarif", [](const PublicState& p) { return Value::Bool(p.New_Tarif); }},
      {"MDAT_MAX", [](const PublicState& p) { return Value::Dat(p.MDAT_MAX); }},
      {"M_Reg", [](const PublicState& p) { return p.M_Reg; }},
      {"M_Resp", [](const PublicState& p) { return p.M_Resp; }},
      {"F_Ran", [](const PublicState& p) { return Value::Str(p.F_Ran); }},
      {"V_Ran", [](const PublicState& p) { return Value::Str(p.V_Ran); }},
      {"SEED", [](const PublicState& p) { return Value::Num(p.SEED); }},
      {"M_Control", [](const PublicState& p) { return Value::Str(p.M_Control); }},
      {"LCD", [](const PublicState& p) { return Value::Bool(p.LCD); }},
      {"MT", [](const PublicState& p) { return Value::Str(p.MT); }},
  };
  for (const Entry& e : kEntries)
    if (SameVariableName(e.name, name)) return e.get(*this);
  return std::nullopt;
}

// Members are built in declaration order, so con exists before GetList takes it. SetToday needs
// ws, which is built by then.
Session::Session(std::unique_ptr<console::Backend> backend, Paths p, std::function<Date()> today)
    : con(std::move(backend)), printer(FrenchPrinter()), paths(std::move(p)) {
  SetToday(std::move(today));
  // The resolver captures this, so the session must stay at one address, which is why copying is
  // deleted.
  ws.SetVariableResolver([this](std::string_view name) { return LookupVariable(name); });
}

std::optional<Value> Session::LookupVariable(std::string_view name) const {
  // A subsystem variable that shares a name with a shared one is hidden behind the shared one.
  if (std::optional<Value> shared = pub.Lookup(name)) return shared;
  for (const auto& [type, slot] : vars_)
    if (std::optional<Value> own = slot->Lookup(name)) return own;
  return std::nullopt;
}

void Session::SetToday(std::function<Date()> today) {
  // An empty function falls back to the system clock. The workspace's lambda reads today_ at each
  // call.
  today_ = today ? std::move(today) : std::function<Date()>(SystemToday);
  ws.SetToday([this] { return today_(); });
}

}  // namespace veldor
