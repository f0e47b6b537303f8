// The line a failure that ends the program leaves for the representative.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "app/app.h"
#include "platform/store/error.h"
#include "session/testing/session_rig.h"
#include "toolkit/tables.h"
#include "toolkit/toolkit.h"

namespace veldor {
namespace {

// Each store account is matched to a French phrase placed after "le fichier NAME ", and several
// wordings share one phrase: "in use by another station" and "the index is open exclusively
// elsewhere" both give "est utilisé par un autre poste". An account no rule matches gives "est
// inutilisable".
TEST(FailureLine, FrenchAndNamingTheFile) {
  struct Case {
    std::string account;   // the store's own words
    std::string expected;  // what the representative reads after "le fichier NAME "
  };
  const Case cases[] = {
      {"in use by another station", "est utilisé par un autre poste"},
      {"the index is open exclusively elsewhere", "est utilisé par un autre poste"},
      {"damaged memo file: block 7 is past the end", "est endommagé"},
      {"damaged table: record 3", "est endommagé"},
      {"record lock refused", "reste verrouillé par un autre poste"},
      {"the customer table is not open", "n'est pas ouvert"},
      {"cannot open: No such file or directory", "est introuvable ou illisible"},
      {"write error: No space left on device", "ne peut pas être écrit (disque plein ou protégé)"},
      {"index file full", "ne peut plus grandir (disque ou fichier plein)"},
      {"something nobody foresaw", "est inutilisable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account);
    // The error carries the path as given, so the line names "data/CLIENT.DBF" whole. Whatever the
    // phrase, it closes on the same fixed sentence.
    const std::string line = FailureLine(store::StoreError("data/CLIENT.DBF", c.account));
    EXPECT_EQ(line,
              "veldor : le fichier data/CLIENT.DBF " + c.expected + " : le programme s'arrête, prévenez le siège.");
    // The line must stay a single line, so no phrase may carry a newline.
    EXPECT_EQ(line.find('\n'), std::string::npos);
  }
  // A wait given up gets its own sentence, naming the file as passed ("CLIENT", without path). It
  // drops "prévenez le siège".
  EXPECT_EQ(FailureLine(toolkit::WaitAbandoned("CLIENT")),
            "veldor : attente abandonnée, le fichier CLIENT reste pris par un autre poste : le programme s'arrête.");
  // Any other exception gets the generic line, and its own message never appears in it.
  EXPECT_EQ(FailureLine(std::runtime_error("bad_alloc")),
            "veldor : erreur inattendue : le programme s'arrête, prévenez le siège.");
}

// A screen reaching a table nobody opened ends on the line naming that
// table's file.
TEST(FailureLine, ATableThatIsNotOpenIsNamed) {
  test::SessionRig<> rig;
  // A bare rig opens none of these tables, so each OpenArea must throw StoreError. The line names
  // the file as the catalogue gives it, "C:TEMPCLIN" included.
  for (const auto& [table, file] :
       {std::pair{toolkit::Table::kEvent, "EVENT"}, std::pair{toolkit::Table::kClient, "CLIENT"},
        std::pair{toolkit::Table::kSelectionList, "C:TEMPCLIN"}}) {
    try {
      toolkit::OpenArea(rig.s, table);
      // Reaching this line means OpenArea returned normally.
      ADD_FAILURE() << file << " found open";
    } catch (const store::StoreError& e) {
      EXPECT_EQ(FailureLine(e), "veldor : le fichier " + std::string(file) +
                                    " n'est pas ouvert : le programme s'arrête, prévenez le siège.");
    }
  }
}

}  // namespace
}  // namespace veldor
