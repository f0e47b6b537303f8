#include "platform/store/journal.h"

#include "toolkit/toolkit.h"

namespace veldor::toolkit {

namespace {
// In the local drive: it may hold customer records as they stood before a
// save, and only this station undoes its own saves.
constexpr std::string_view kJournalFile = "C:\\SAVE.JNL";
}  // namespace

void OpenJournal(Session& s) {
  const std::string path = s.paths.File(kJournalFile, ".JNL").string();
  store::Journal::Recover(path, s.ws.file_options());
  s.ws.set_journal_path(path);
}

}  // namespace veldor::toolkit
