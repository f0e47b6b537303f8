// The help screens: the command menu of the memo editors, and elsewhere the
// place help was asked from followed by the topics and their texts.

#include "app/help.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/common/cp850.h"
#include "platform/console/keys.h"
#include "platform/console/menu.h"
#include "records/records.h"
#include "session/guards.h"
#include "toolkit/toolkit.h"

namespace veldor {
namespace {

namespace key = console::key;

// Title of both help windows.
constexpr std::string_view kTitle = "AIDE";

// ---- the memo editors' command menu

constexpr int kEditorTop = 15, kEditorLeft = 48, kEditorBottom = 22, kEditorRight = 79;
constexpr int kEditorMenuCol = 51;

// Each command and the keys that give it to the editor.
struct EditorCommand {
  std::string_view text;
  // These keys are stuffed into the input for the editor to read. Continuer has none, so choosing
  // it just returns to editing.
  std::vector<int> keys;
};

// Built once, on the first call; a menu choice c stands for entry c - 1.
const std::vector<EditorCommand>& EditorCommands() {
  static const std::vector<EditorCommand> commands = {
      {"Continuer la modification", {}},
      {"Sauve et Terminer", {key::kCtrlW, key::kEsc}},
      {"Terminer sans sauvegarde", {key::kEsc, key::kEsc}},
      {"Efface Ligne", {key::kCtrlY}},
      {"Efface Mot", {key::kCtrlT}},
      {"Reformatage Paragraphe", {key::kCtrlB}},
  };
  return commands;
}

// Shows the editor commands as a menu in a window at rows 15-22, columns 48-79, with entries from
// row 16. The screen under the window is put back before the chosen command's keys are stuffed, so
// the editor reads them once the window is gone. Always returns true.
bool EditorHelp(Session& s) {
  console::Screen::Saved under;
  toolkit::WIN(s, kEditorTop, kEditorLeft, kEditorBottom, kEditorRight, under, kTitle);
  std::vector<console::MenuPrompt> prompts;
  for (const EditorCommand& c : EditorCommands())
    prompts.push_back({kEditorTop + 1 + int(prompts.size()), kEditorMenuCol, std::string(c.text), {}});
  // The menu starts on the first entry; a result of 0 or less stuffs no keys.
  const int choice = console::MenuTo(s.con, prompts, 1);
  toolkit::WOUT(s, kEditorTop, kEditorLeft, kEditorBottom, kEditorRight, under);
  if (choice > 0) s.con.Stuff(EditorCommands()[size_t(choice - 1)].keys);
  return true;
}

// ---- the topics

constexpr int kTopicTop = 10, kTopicLeft = 4, kTopicBottom = 20, kTopicRight = 44;
constexpr int kTopicMenuCol = 7;
// A topic's text stands in a window across the screen whose last line is
// row 22, above the frame's bottom on row 23.
constexpr int kTextLastRow = 22, kTextBottom = 23, kTextCol = 3;
// The activity list is shown as two lines split after 60 characters. The min keeps substr from
// starting past the end of a shorter list, where it would throw.
constexpr size_t kActivityLine = 60;

// The order gives each topic its case number in TopicText, 1 to 6. Topic 6 has no case, so it
// shows the default line.
const std::vector<std::string_view>& Topics() {
  static const std::vector<std::string_view> topics = {
      "Sélection CLient(s)"_cp850,
      "Profession / Activité"_cp850,
      "Choisir un article",
      "Modification Ligne de commande",
      "Code Paiement",
      "Reformatage Paragraphe",
  };
  return topics;
}

std::vector<std::string> TopicText(int topic) {
  switch (topic) {
    case 1:
      return {std::string("Recherche par Code Postale ou Nom = Tapez les premiers chiffres"),
              std::string("Numéro Client = Cxxxxxxxxx pour un client ou Pxxxxxxxx pour un prospect"_cp850),
              "",
              std::string("Pour créer un client/prospect, renseignez les zones 'NOM' et 'Code Postale'"_cp850),
              std::string("              et mettre '*' à gauche en zone 'NUMERO' (Création prospect)"_cp850),
              std::string("                          ou son numéro (Cxxxxxxxxx)  (Création Client)"_cp850)};
    case 2: {
      const std::string_view codes = records::kActivityCodes;
      return {std::string(codes.substr(0, kActivityLine)),
              std::string(codes.substr(std::min(kActivityLine, codes.size())))};
    }
    case 3: return {"F5 pour le catalogue / tarif"};
    case 4:
      return {std::string("Si vous voulez changer l'article, selectionnez \"ART\" avec <-"),
              std::string("vous pouvez ensuite tapez F5 pour obtenir le tarif / catalogue"),
              "",
              std::string("Sélectionnez le '+' pour ajouter une ligne"_cp850),
              "",
              "les zones :",
              std::string("  \"LI\"      est \"O\" si la ligne est à livrée sinon \"N\""_cp850),
              std::string("  \"PRIX U\"  est normalement le prix tarif, mais vous pouvez le modifier"),
              std::string("  \"REM\"     est la % remise a appliquer à cette ligne"_cp850),
              "",
              "Tapez Esc pour terminer la saisie"};
    case 5:
      return {std::string("CODE PAIEMENT  - Si Montant = 0, Code = Espace , sinon:"),
              std::string("0 - Déjà reglé"_cp850),
              std::string("2 - Traite à la livraison"_cp850),
              "3 - Cheque joint",
              std::string("5 - Cheque à la livraison"_cp850),
              std::string("6 - Traite à l'acceptation"_cp850),
              std::string("7 - Traite acceptée (L.C.R.)"_cp850),
              "9 - Financement"};
    default: return {"Aide n'est pas disponible"};
  }
}

// Rings the alarm with the place help was asked from, the line number right-aligned in ten columns
// (42 becomes eight blanks then 42). It then offers the topics and shows the chosen one's text,
// returning false when no topic is chosen.
bool TopicHelp(Session& s, std::string_view procedure, int line, std::string_view variable) {
  char number[16];
  std::snprintf(number, sizeof number, "%10d", line);
  std::string where(procedure);
  where.append(" ").append(number).append(" ").append(variable);
  toolkit::ALARM(s, where);

  console::Screen::Saved under;
  toolkit::WIN(s, kTopicTop, kTopicLeft, kTopicBottom, kTopicRight, under, kTitle);
  std::vector<console::MenuPrompt> prompts;
  for (std::string_view t : Topics())
    prompts.push_back({kTopicTop + 1 + int(prompts.size()), kTopicMenuCol, std::string(t), {}});
  const int topic = console::MenuTo(s.con, prompts, 1);
  toolkit::WOUT(s, kTopicTop, kTopicLeft, kTopicBottom, kTopicRight, under);
  if (topic == 0) return false;

  const std::vector<std::string> text = TopicText(topic);
  // The window grows upwards so the last text line is always row 22: topic 4's eleven lines give
  // top 11, with the text on rows 12 to 22.
  const int top = kTextLastRow - int(text.size());
  const int right = console::Screen::kCols - 1;
  // The same buffer can be reused because the topic menu's window has already been restored.
  toolkit::WIN(s, top, 0, kTextBottom, right, under, kTitle);
  for (size_t i = 0; i < text.size(); ++i) s.con.Say(top + 1 + int(i), kTextCol, text[i]);
  // Only Esc closes the text; every other key is read and dropped.
  while (s.con.InKey(0) != key::kEsc) {
  }
  toolkit::WOUT(s, top, 0, kTextBottom, right, under);
  return true;
}

}  // namespace

// Keeps the cursor position across the help. It drops the variable's text up to its first '>'
// (M->COMMENTAIR becomes COMMENTAIR). The two memo editors' procedures and the COMMENTAIR variable
// get the editor command menu; every other call gets the topics.
bool HELP_ME(Session& s, std::string_view procedure, int line, std::string_view variable) {
  const console::PositionGuard cursor(s.con);
  if (const size_t gt = variable.find('>'); gt != std::string_view::npos) variable.remove_prefix(gt + 1);
  if (procedure == "T_COMMENT" || procedure == "ED_MEMO" || variable == "COMMENTAIR") return EditorHelp(s);
  return TopicHelp(s, procedure, line, variable);
}

}  // namespace veldor
