// "SELECTION CLIENT": the screen with which the representative finds a
// customer, by reference, name, postal code or further criteria, and creates
// customers and prospects.
//
// A search never unscrambles a record. The name and the town begin with five
// characters scrambled under the fixed pad, the same in every record, so the
// typed beginning of a name is scrambled once and sought in the name index
// as stored; the other criteria go into the filter text M_FILTER, which names
// the screen's variables and never holds what was typed, and which the
// store's expression engine evaluates with the variables looked up by name.
//
// The result table "C:TEMPCLIN", one character field CLIREF as wide as the
// customer table's, one record per match in the order of the search:
//
//   +--------+----------------------+
//   | flag   | CLIREF               |
//   | 1 byte | width of CLIENT's    |
//   +--------+----------------------+

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "customers/customers.h"
#include "platform/common/blanks.h"
#include "platform/common/cp850.h"
#include "platform/console/keys.h"
#include "platform/console/menu.h"
#include "platform/store/dbf.h"
#include "platform/store/error.h"
#include "platform/store/expr.h"
#include "platform/store/journal.h"
#include "protection/protection.h"
#include "session/guards.h"
#include "toolkit/catalogue.h"
#include "toolkit/toolkit.h"

namespace veldor::customers {
namespace {

using records::ClientOrder;
using records::SetClientOrder;

constexpr int kTop = 0, kLeft = 0, kBottom = 22, kRight = 79;
constexpr int kResultArea = 99;
constexpr std::string_view kResultFile = toolkit::kSelectionListFile;
using records::kLiveFilter;
// The first date the criteria accept; dates left on it add no condition.
Date BaseDate() { return Date::FromYmd(1989, 1, 1); }
constexpr int kFollowUpDays = 30;

std::string Text(const Value& v) { return v.is_str() ? v.str() : std::string(); }
bool Is(const Value& v, std::string_view what) { return Text(v) == what; }
bool OneOf(const Value& v, std::string_view letters) {
  return v.is_str() && v.str().size() == 1 && letters.find(v.str()[0]) != std::string_view::npos;
}

// One run of the selection screen.
class Selection {
 public:
  Selection(Session& s, bool cre_cli) : s_(s), vars_(s.Vars<SelectionVars>()), cre_cli_(cre_cli) {}

  SelectionResult Run() {
    const AreaGuard entry_area(s_);
    s_.pub.F_Ran = RANDOM(s_.pub.SEED, kFixedPadLength, kPadRange);
    RegisterScrambleFunctions(s_.ws);
    SelectionResult result = SelectionResult::kListed;
    for (;;) {
      std::optional<SelectionResult> stop = Pass();
      if (stop) {
        result = *stop;
        break;
      }
    }
    SetClientOrder(Client(), ClientOrder::kReference);
    if (result == SelectionResult::kListed) result = OpenResult();
    s_.con.Restore(buffer_);  // WOUT of the selection window
    s_.ws.set_exact(true);
    s_.ws.set_softseek(false);
    return result;
  }

 private:
  store::WorkArea& Client() { return records::ClientArea(s_); }
  int Width(std::string_view field) {
    store::WorkArea& c = Client();
    const int pos = c.FieldPos(field);
    return pos < 0 ? 0 : c.Fields()[pos].len;
  }
  Value Blanks(std::string_view field) { return Value::Str(std::string(size_t(Width(field)), ' ')); }

  // One pass: the first screen, then whichever path its entries ask for.
  // nullopt = start a new pass.
  std::optional<SelectionResult> Pass() {
    if (store::WorkArea* here = s_.ws.Area()) here->ClearFilter();
    vars_.M_FILTER = std::string(kLiveFilter);
    toolkit::WIN(s_, kTop, kLeft, kBottom, kRight, buffer_, "SELECTION CLIENT");

    SetClientOrder(records::SelectClient(s_), ClientOrder::kReference);
    Client().GoTop();
    mfref_ = Blanks("CLIREF");
    vars_.CLIN = Blanks("CLINOM");
    vars_.MCP = Blanks("CLICP");
    Value choix = Value::Str("N");
    s_.con.settings().intensity = true;
    s_.con.SetMouse(true);

    Prompt(4, 12, "NOM DU CLIENT  :  ", vars_.CLIN, "@!");
    Prompt(5, 12, "CODE POSTAL    :  ", vars_.MCP, "99999");
    Prompt(6, 12, "NUMERO CLIENT  :  ", mfref_, "");
    Prompt(8, 5, "AUTRES CRITERES (O/N) :  ", choix, "@!").Valid([&choix] { return OneOf(choix, "ON"); });
    s_.GetList.Read();

    name_typed_ = !vars_.CLIN.blank();
    cp_typed_ = !vars_.MCP.blank();
    if (mfref_.blank() && !name_typed_ && !cp_typed_ && Is(choix, "N")) return SelectionResult::kLeft;
    if (!mfref_.blank()) return ReferencePath();
    if (!Is(choix, "N")) {
      if (std::optional<SelectionResult> contact = FurtherCriteria(); contact != SelectionResult::kListed)
        return contact;
    }
    Search();
    return SelectionResult::kListed;
  }

  // Writes text at (row, col) and adds an entry on var just after it.
  console::Get& Prompt(int row, int col, std::string_view text, Value& var, std::string_view picture) {
    s_.con.Say(row, col, text);
    return s_.GetList.AddVar(row, col + int(text.size()) + 1, var, picture);
  }

  // --- by reference ---------------------------------------------------------

  std::optional<SelectionResult> ReferencePath() {
    const bool can_create = name_typed_ && cp_typed_ && cre_cli_;
    const std::string ref = Text(mfref_);
    if (can_create && ref[0] == '*') {
      if (!toolkit::CONFIRM(s_, 11, 5, "O", "Créer un prospect ? "_cp850)) return std::nullopt;
      Create(AllocateProspectRef(s_, Text(vars_.MCP)));
      return std::nullopt;
    }
    records::SelectClient(s_);
    if (FindLive(ref)) return SelectionResult::kCurrent;
    if (FindLive(ProspectTwin(ref))) {
      toolkit::ALARM(s_, "ATTENTION - C'est un PROSPECT pas un CLIENT");
      s_.con.ClearTypeahead();
      return SelectionResult::kCurrent;
    }
    toolkit::ALARM(s_, "NUMERO CLIENT INEXISTANT OU CLIENT SUPPRIME");
    // A reference stays with its customer after a deletion: creating it
    // again would give a second record that no reference search finds.
    if (can_create && !Exists(ref) && toolkit::CONFIRM(s_, 11, 5, "O", "Créer un Client ? "_cp850)) Create(ref);
    return std::nullopt;
  }

  // Whether any record, live or deleted, has the reference ref.
  bool Exists(const std::string& ref) {
    store::WorkArea& c = Client();
    SetClientOrder(c, ClientOrder::kReference);
    return c.Seek(Value::Str(ref), false);
  }

  // The reference with a prospect's first letter ("P"), ref not empty.
  static std::string ProspectTwin(std::string ref) {
    ref[0] = 'P';
    return ref;
  }

  // Seeks ref in the reference order; true when it stands on a live record.
  bool FindLive(const std::string& ref) {
    store::WorkArea& c = Client();
    SetClientOrder(c, ClientOrder::kReference);
    if (!c.Seek(Value::Str(ref), false)) return false;
    return store::Expr::Compile(kLiveFilter, s_.ws, c.number()).EvalBool(s_.ws);
  }

  // Appends a record for ref with what was typed, lets the card complete it
  // and stores it scrambled; the table's orders take its keys as it is
  // written. The record stays locked by its append; the next record lock the
  // main loop takes in the table replaces that lock.
  void Create(const std::string& ref) {
    store::WorkArea& c = records::SelectClient(s_);
    // The appended record is there whole, or marked deleted by the next
    // start (its reference is not taken then).
    store::AtomicSave save(s_.ws);
    toolkit::ADD_REC(s_);
    c.FieldPut("CLIREF", Value::Str(ref));
    c.FieldPut("CLINOM", vars_.CLIN);
    c.FieldPut("CLICP", vars_.MCP);
    c.FieldPut("CLIREGION", s_.pub.M_Resp);
    c.FieldPut("CLISCRAMBL", Value::Bool(false));
    CLIENT(s_, CardMode::kCreate);
    records::SelectClient(s_);
    SCRAM_CLI(s_, s_.pub.SEED);
    c.Commit();
    save.Commit();
  }

  // --- further criteria -----------------------------------------------------

  // kListed to go on with the search, kCurrent when a contact was found,
  // nullopt for a new pass.
  std::optional<SelectionResult> FurtherCriteria() {
    vars_.M_CLIC = Blanks("CLICONTACT");
    vars_.M_ACT = Blanks("CLIPROFESS");
    Value fax = Value::Str("N");
    vars_.M_CLIP = Value::Str(" ");
    vars_.T_Min = Value::Num(0);
    Value gamme = Value::Str("N");
    Value relance = Value::Str("N");
    vars_.M_Dat1 = Value::Dat(BaseDate());
    vars_.M_Dat2 = vars_.M_Dat1;
    vars_.M_R_S = Value::Dat(BaseDate());
    vars_.M_R_E = Value::Dat(s_.Today() + kFollowUpDays);

    const auto in_range = [this](const Value& d) {
      return d.is_date() && !d.date().empty() && d.date() >= BaseDate() && d.date() <= s_.Today();
    };
    int row = 10;
    Prompt(row++, 17, "CONTACT            :", vars_.M_CLIC, "");
    Prompt(row++, 17, "ACTIVITE           :", vars_.M_ACT, "@!").Valid([this] { return V_Proff(Text(vars_.M_ACT)); });
    Prompt(row++, 17, "EQUIPEE FAX  (O/N) :", fax, "@!").Valid([&fax] { return OneOf(fax, "ON"); });
    Prompt(row++, 17, "CLI/PROSPECT (C/P) :", vars_.M_CLIP, "@!").Valid([this] { return OneOf(vars_.M_CLIP, " CP"); });
    Prompt(row++, 17, "TAILLE MINIMUM     :", vars_.T_Min, "999");
    Prompt(row++, 17, "GAMME SOLVEK (O/N) :", gamme, "@!").Valid([&gamme] { return OneOf(gamme, "ON"); });
    Prompt(row++, 17, "A RELANCER (O/N)   :", relance, "@!").Valid([&relance] { return OneOf(relance, "ON"); });
    Prompt(row++, 17, "PAS VISITE DEPUIS  :", vars_.M_Dat1, "").Valid([&] { return in_range(vars_.M_Dat1); });
    Prompt(row++, 17, "PAS COMMANDE DEPUIS:", vars_.M_Dat2, "").Valid([&] { return in_range(vars_.M_Dat2); });
    s_.con.Say(row + 1, 17, "ATTENTION !! La recherche peut être longue !!"_cp850);
    s_.GetList.Read();

    if (!vars_.M_CLIC.blank()) {
      if (FindContact()) return SelectionResult::kCurrent;
      toolkit::ALARM(s_, "CLIENT INEXISTANT OU SUPPRIME");
      return std::nullopt;
    }

    std::string& f = vars_.M_FILTER;
    if (!vars_.M_ACT.blank()) f += ".AND.CLIPROFESS=M_ACT";
    if (Is(fax, "O")) f += ".AND.CLIFAX<>SCRAMBLE(SPACE(15),RANDOM(REC_SEED (SEED), 30, 31))";
    if (!vars_.M_CLIP.blank()) f += ".AND.CLIREF=M_CLIP";
    if (vars_.T_Min.is_num() && vars_.T_Min.num() > 0) f += ".AND.VAL(CLITAILLE)>=T_Min";
    if (Is(gamme, "O")) {
      if (const int range = PickRange(); range > 0) f += ".AND.Q_" + std::to_string(range) + "<>0";
    }
    if (Is(relance, "O")) {
      FollowUpWindow();
      f += ".AND.RELANCE>=M_R_S.AND.RELANCE<M_R_E";
    }
    if (vars_.M_Dat1.is_date() && vars_.M_Dat1.date() > BaseDate()) f += ".AND.DERNVISIT<M_Dat1";
    if (vars_.M_Dat2.is_date() && vars_.M_Dat2.date() > BaseDate()) f += ".AND.DCANNEE<M_Dat2";
    return SelectionResult::kListed;
  }

  // The first live record, in natural order, whose stored contact is the
  // typed one scrambled under that record's pad; the contact is compared as
  // typed, case included. The walk goes in record order, whatever order
  // controls, so that of two customers sharing a contact the first in the
  // file is found; the reference order is given back afterwards.
  bool FindContact() {
    store::WorkArea& c = records::SelectClient(s_);
    SetClientOrder(c, ClientOrder::kNatural);
    const bool found = c.Locate("CLICONTACT=SCRAMBLE(M_CLIC,RANDOM(REC_SEED(SEED),30,31)).AND.VAL(CLISTATUS)<3");
    SetClientOrder(c, ClientOrder::kReference);
    return found;
  }

  // The "GAMMES" pick: the chosen range number, 0 after Esc.
  int PickRange() {
    std::vector<std::string> labels;
    SET_FAM_ARR(labels);
    const int n = int(labels.size());
    console::Screen::Saved under;
    toolkit::WIN(s_, 10, 40, 11 + n, 60, under, "GAMMES", "");
    if (!s_.pub.MENUCLR.empty()) s_.con.SetColor(s_.pub.MENUCLR);
    std::vector<console::MenuPrompt> prompts;
    for (int i = 0; i < n; ++i) prompts.push_back({10 + i + 1, 42, "   " + labels[size_t(i)] + "    ", ""});
    const int chosen = console::MenuTo(s_.con, prompts);
    toolkit::HLOFF(s_, s_.pub.LCD);
    toolkit::WOUT(s_, 10, 40, 11 + n, 60, under);
    return chosen;
  }

  // The "RELANCE" window: the follow-up dates. The selection window's
  // restore removes it.
  void FollowUpWindow() {
    console::Screen::Saved under;
    toolkit::WIN(s_, 15, 40, 18, 62, under, "RELANCE", "");
    if (!s_.pub.MENUCLR.empty()) s_.con.SetColor(s_.pub.MENUCLR);
    Prompt(16, 42, "APRES LE :", vars_.M_R_S, "");
    Prompt(17, 42, "AVANT LE :", vars_.M_R_E, "");
    s_.GetList.Read();
    toolkit::HLOFF(s_, s_.pub.LCD);
  }

  // --- the search ---------------------------------------------------------

  // Writes the references of the matching records into "C:TEMPCLIN". From
  // here on strings compare on the length of the right-hand one.
  void Search() {
    vars_.CLIN = Value::Str(std::string(Trim(Text(vars_.CLIN))));
    vars_.MCP = Value::Str(std::string(Trim(Text(vars_.MCP))));
    s_.ws.set_exact(false);
    store::WorkArea& c = records::SelectClient(s_);
    refs_.clear();
    const int ref_pos = c.FieldPos("CLIREF");

    if (name_typed_ || cp_typed_) {
      // The keys of both orders begin with the stored field the walk stays
      // within: the scrambled name's first five characters, the postal code.
      std::string prefix;
      if (name_typed_) {
        const std::string& name = vars_.CLIN.str();
        prefix = SCRAMBLE(std::string_view(name).substr(0, kFixedPadLength), s_.pub.F_Ran);
        SetClientOrder(c, ClientOrder::kName);
        if (cp_typed_) vars_.M_FILTER += ".AND.CLICP=MCP";
      } else {
        prefix = vars_.MCP.str();
        SetClientOrder(c, ClientOrder::kPostalCode);
      }
      c.EvalKeyRange(
          Value::Str(prefix), [&] { refs_.push_back(std::move(c.FieldGet(ref_pos).str())); }, vars_.M_FILTER);
    } else {
      SetClientOrder(c, ClientOrder::kNatural);  // the full read goes in record order
      c.Scan([&] { refs_.push_back(std::move(c.FieldGet(ref_pos).str())); }, vars_.M_FILTER);
    }
    WriteResult(Width("CLIREF"));
  }

  void WriteResult(int width) {
    if (const int open = s_.ws.AreaOf("TEMPCLIN")) s_.ws.Close(open);
    // A row at a time: a full search may list most of the customers.
    s_.ws.WriteTable(s_.paths.File(kResultFile, ".DBF").string(), {{"CLIREF", 'C', width, 0}}, refs_.size(),
                     [this](size_t r, std::vector<Value>& row) { row.push_back(Value::Str(refs_[r])); });
  }

  // Opens the result table, counts it and relates it to CLIENT;
  // kNothingFound after the empty-result message when nothing matched.
  SelectionResult OpenResult() {
    store::WorkArea* result = nullptr;
    {
      const AreaGuard selected(s_);
      toolkit::NET_USE(s_, kResultArea, kResultFile, true, "");
      result = &s_.ws.Current();
    }
    const int64_t count = result->LastRec();
    if (count == 0) {
      DECODE_REPLY(s_, -1);
      return SelectionResult::kNothingFound;
    }
    int64_t customers = 0;
    for (const std::string& ref : refs_) customers += IsProspect(ref) ? 0 : 1;
    vars_.N_Cli = Value::Num(double(customers));
    vars_.N_Rec = Value::Num(double(count));
    result->GoTop();
    // CLIENT's controlling order is the reference order here, so each move of
    // the result seeks its customer there.
    result->SetRelation(Client().number(), "CLIREF");
    return SelectionResult::kListed;
  }

  Session& s_;
  SelectionVars& vars_;  // the screen's public variables
  bool cre_cli_;
  console::Screen::Saved buffer_;  // the screen under the selection window
  Value mfref_;                    // the typed reference
  bool name_typed_ = false, cp_typed_ = false;
  std::vector<std::string> refs_;  // references of the matches, in search order
};

}  // namespace

std::span<const PublicVariable<SelectionVars>> SelectionVars::Public() {
  using V = SelectionVars;
  static constexpr PublicVariable<V> kNames[] = {
      {"M_FILTER", [](const V& v) { return Value::Str(v.M_FILTER); }},
      {"N_Cli", [](const V& v) { return v.N_Cli; }},
      {"N_Rec", [](const V& v) { return v.N_Rec; }},
      {"M_CLIC", [](const V& v) { return v.M_CLIC; }},
      {"M_TEL", [](const V& v) { return v.M_TEL; }},
      {"M_ACT", [](const V& v) { return v.M_ACT; }},
      {"CLIN", [](const V& v) { return v.CLIN; }},
      {"MCP", [](const V& v) { return v.MCP; }},
      {"M_CLIP", [](const V& v) { return v.M_CLIP; }},
      {"T_Min", [](const V& v) { return v.T_Min; }},
      {"M_Dat1", [](const V& v) { return v.M_Dat1; }},
      {"M_Dat2", [](const V& v) { return v.M_Dat2; }},
      {"M_R_S", [](const V& v) { return v.M_R_S; }},
      {"M_R_E", [](const V& v) { return v.M_R_E; }},
  };
  return kNames;
}

SelectionResult R_CLI(Session& s, bool cre_cli) { return Selection(s, cre_cli).Run(); }

}  // namespace veldor::customers
