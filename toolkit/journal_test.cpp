// The undo of the station's journal at start-up, as the representative
// meets it when head office delivered a table again meanwhile.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/store/journal.h"
#include "platform/testing/testutil.h"
#include "toolkit/test_rig.h"
#include "toolkit/toolkit.h"

namespace veldor::toolkit {
namespace {

namespace fs = std::filesystem;
using testing::Rig;

// Writes a three-record table whose CLIREF is `ref_len` wide. A second call with another width
// replaces the file with a different layout.
void MakeClient(const std::string& path, int ref_len) {
  store::Workspace ws;
  ws.CreateTable(path, {{"CLIREF", 'C', ref_len, 0}, {"CLINOM", 'C', 20, 0}});
  ASSERT_TRUE(ws.Use(path, "", true));
  for (int i = 0; i < 3; ++i) {
    ws.Current().AppendBlank();
    ws.Current().FieldPut("CLINOM", Value::Str("NOM " + std::to_string(i)));
  }
}

TEST(OpenJournal, AJournalOfATableDeliveredAgainIsSetAsideAndTheRepresentativeTold) {
  Rig r("{Esc}");
  const std::string client = r.Data("CLIENT.DBF");
  const std::string journal = r.s.paths.File("C:\\SAVE.JNL", ".JNL").string();
  MakeClient(client, 8);
  {
    store::Workspace ws;
    ws.set_journal_path(journal);
    ASSERT_TRUE(ws.Use(client));
    // The block ends without a commit, so the journal stays on disk as it would after the program
    // was killed.
    store::AtomicSave save(ws);  // never committed: a kill
    ws.Current().Goto(2);
    ASSERT_TRUE(ws.Current().RLock());
    ws.Current().FieldPut("CLINOM", Value::Str("OURS"));
    ws.Current().Unlock();
  }
  ASSERT_TRUE(fs::exists(journal));
  // The wider reference changes the layout, so the journal no longer matches the table it names.
  MakeClient(client, 12);  // head office's new delivery, a wider reference
  const std::string delivered = test::ReadBytes(client);

  try {
    // The refusal must end the program with kSaveRefusedExit; the rig's scripted Esc ends its
    // wait.
    OpenJournal(r.s);
    ADD_FAILURE() << "the journal was undone";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code, kSaveRefusedExit);
  }
  // Row 8 is kRefusedRow with the table's name; the refusal's own lines follow on the rows below
  // it.
  EXPECT_EQ(r.At(8, 0, 22), "   Table CLIENT.DBF : ");
  EXPECT_NE(r.At(9, 0, 80).find("sauvegarde de ce poste"), std::string::npos);
  EXPECT_NE(r.At(11, 0, 80).find("Le si"), std::string::npos);
  EXPECT_NE(r.At(12, 0, 80).find("veldor-db verify"), std::string::npos);
  // The refused undo leaves the delivered bytes as they were. The journal is renamed with
  // ".refused" instead of being erased.
  EXPECT_EQ(test::ReadBytes(client), delivered) << "nothing written";
  EXPECT_FALSE(fs::exists(journal));
  EXPECT_TRUE(fs::exists(journal + ".refused")) << "kept for head office";
}

}  // namespace
}  // namespace veldor::toolkit
