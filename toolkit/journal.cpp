#include "platform/store/journal.h"

#include <filesystem>
#include <string>

#include "platform/common/cp850.h"
#include "session/session.h"
#include "toolkit/catalogue.h"
#include "toolkit/toolkit.h"

namespace veldor::toolkit {

namespace {
// In the local drive: it may hold customer records as they stood before a
// save, and only this station undoes its own saves.
constexpr std::string_view kJournalFile = "C:\\SAVE.JNL";

// What the representative reads when the undo was refused: the table,
// then what happened and who must act.
constexpr std::string_view kRefusedLines[] = {
    "   La dernière sauvegarde de ce poste n'a pas pu être annulée :"_cp850,
    "   le dossier des fichiers a changé depuis (table remplacée ou abîmée)."_cp850,
    "   Rien n'a été modifié. Le siège doit vérifier le dossier :"_cp850,
    "   veldor-db verify nomme la sauvegarde à moitié faite."_cp850,
    "",
    "   Tapez Esc pour quitter le programme.",
};
constexpr int kRefusedRow = 8;

// The files the catalogue puts in the data folder: the only ones an undo
// may write.
store::JournalScope Scope(const Session& s) {
  store::JournalScope scope{s.paths.data(), {}, {}};
  for (const TableDef& t : Tables()) {
    if (t.file.starts_with("C:")) continue;  // the local drive is not journaled
    scope.tables.push_back(std::string(t.file) + ".DBF");
    for (const IndexDef& ix : t.indexes) scope.indexes.push_back(std::string(ix.tag) + ".NTX");
  }
  for (const WorkIndexDef& w : WorkIndexes())
    if (!w.table.starts_with("C:")) scope.indexes.push_back(std::string(w.tag) + ".NTX");
  return scope;
}

// The refusal on the screen until Esc; the program ends after.
[[noreturn]] void ShowRefusal(Session& s, const store::JournalRefused& refused) {
  s.con.ClearScreen();
  int row = kRefusedRow;
  const std::string table = std::filesystem::path(refused.file()).filename().string();
  s.con.Say(row, 0, "   Table " + table + " :");
  for (std::string_view line : kRefusedLines) s.con.Say(++row, 0, line);
  s.con.Refresh();
  s.con.ClearTypeahead();
  while (s.con.InKey(0) != console::key::kEsc) {
  }
  throw ProgramEnd{kSaveRefusedExit};
}

}  // namespace

store::JournalRecovery OpenJournal(Session& s,
                                   const std::function<void(const store::JournalRecovery&)>& before_removal) {
  const std::string path = s.paths.File(kJournalFile, ".JNL").string();
  store::JournalRecovery undone;
  try {
    undone = store::Journal::Recover(path, Scope(s), s.ws.file_options(), before_removal);
  } catch (const store::JournalRefused& refused) {
    ShowRefusal(s, refused);
  }
  s.ws.set_journal_path(path);
  return undone;
}

}  // namespace veldor::toolkit
