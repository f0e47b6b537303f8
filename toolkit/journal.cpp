#include "platform/store/journal.h"

#include "toolkit/toolkit.h"

namespace veldor::toolkit {

namespace {
// In the local drive: it may hold customer records as they stood before a
// save, and only this station undoes its own saves.
constexpr std::string_view kJournalFile = "C:\\SAVE.JNL";
}  // namespace

store::JournalRecovery OpenJournal(Session& s,
                                   const std::function<void(const store::JournalRecovery&)>& before_removal) {
  const std::string path = s.paths.File(kJournalFile, ".JNL").string();
  store::JournalRecovery undone = store::Journal::Recover(path, s.ws.file_options(), before_removal);
  s.ws.set_journal_path(path);
  return undone;
}

}  // namespace veldor::toolkit
