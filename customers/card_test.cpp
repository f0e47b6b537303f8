// The customer card as the representative meets it: where each text and
// entry stands in every mode, which keys leave it, what it writes back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "customers/card_fixture.h"
#include "customers/customers.h"
#include "platform/common/cp850.h"
#include "platform/console/attr.h"

namespace veldor::customers {
namespace {

using testing::Customer;
using testing::Field;
using testing::Fixture;

// Create and change are the modes in which the card reads its entries; with no keys queued, CLIENT
// then throws KeysExhausted once the screen is drawn, so the tests use this to choose between
// expecting the throw and a plain return.
bool Entered(CardMode mode) { return mode == CardMode::kCreate || mode == CardMode::kChange; }
using testing::MakeEmptyEvents;
using testing::OpenCustomer;
using testing::Row;

// A customer with a value in every field the card shows. The two-line comment stays under the
// three shown lines, so no arrow appears, and CLIRISQUE "A" gives the "RISQ A" marker.
Row Dupont() {
  Row r = Customer("C000000001", "DUPONT SA", "34000", "MONTPELLIER");
  r["CLIABV"] = Value::Str("SARL");
  r["CLICONTACT"] = Value::Str("Jean Martin");
  r["CLICONTAC2"] = Value::Str("Paul Roux");
  r["CLIRUE"] = Value::Str("12 RUE DES LILAS");
  r["CLIADS"] = Value::Str("BP 12");
  r["CLIBANK"] = Value::Str("CREDIT DU MIDI");
  r["CLIBANKADS"] = Value::Str("PLACE DE LA COMEDIE");
  r["CLIBCODE"] = Value::Str("30002");
  r["CLIBCGUI"] = Value::Str("00550");
  r["CLIBNCPT"] = Value::Str("00001234567");
  r["CLIBRIB"] = Value::Str("12");
  r["CLIPHONE"] = Value::Str("0467112233");
  r["CLIPHONED"] = Value::Str("0467445566");
  r["CLIPHONEV"] = Value::Str("0611223344");
  r["CLIFAX"] = Value::Str("0467778899");
  r["CLIEMAIL"] = Value::Str("contact@dupont.fr");
  r["CLIPROFESS"] = Value::Str("MACO");
  r["CLISIRET"] = Value::Str("12345678901234");
  r["CLITAILLE"] = Value::Str("10");
  r["DATE_CRE"] = Value::Str("0323");
  r["DCANNEE"] = Value::Dat(Date::FromYmd(2023, 6, 1));
  r["CLIRISQUE"] = Value::Str("A");
  r["COMMENTAIR"] = Value::Str("Bon client\r\nPaie a 30 jours");
  return r;
}

// A fixture whose customer 1 is open as the main loop opens it.
struct Card {
  // widths goes to the fixture with the row; the wide-field test uses it to give CLICONTACT 25 and
  // CLINOM 40, more than the card has room for.
  explicit Card(Row row = Dupont(), std::map<std::string, int> widths = {}) : f({std::move(row)}, std::move(widths)) {
    MakeEmptyEvents(f);
    OpenCustomer(f, 1);
  }
  Fixture f;
};

// The same spots are checked in all four modes, so entries read in create and change stand where
// display and delete show them.
TEST(Card, LayoutOfEveryTextAndValue) {
  struct Spot {
    int row, col;
    std::string text;
  };
  // Each spot is the text expected from (row, col) on, e.g. "34000  MONTPELLIER": the 99999
  // picture keeps CP in columns 4 to 8, and the town starts at 11. Row 8 reads "\xBA\xC4" at
  // column 0 because the frame, drawn last, covers the ends of the full-width line.
  const std::vector<Spot> spots = {
      {0, 0, "\xC9\xCD"},
      {0, 33, " FICHE CLIENT "},
      {1, 2, "\xDA"},
      {3, 51, "\xD9"},
      {2, 4, "C000000001"},
      {2, 15, "DUPONT SA"},
      {2, 46, "SARL"},
      {2, 53, "Contact"},
      {2, 61, "Jean Martin"},
      {3, 61, "Paul Roux"},
      {4, 1, "\xC4"},
      {4, 78, "\xC4\xBA"},
      {5, 4, "12 RUE DES LILAS"},
      {5, 47, "\xB3"},
      {5, 49, "BANQUE : CREDIT DU MIDI"},
      {6, 4, "BP 12"},
      {6, 51, "PLACE DE LA COMEDIE"},
      {7, 4, "34000  MONTPELLIER"},
      {7, 51, "30002 00550 00001234567 12"},
      {8, 0, "\xBA\xC4"},
      {8, 78, "\xC4\xBA"},
      {9, 4, std::string("Tél BUR  : 0467112233"_cp850)},
      {9, 40, "Dom   : 0467445566"},
      {10, 4, "   Voit  : 0611223344"},
      {10, 40, "Fax   : 0467778899"},
      {11, 4, "e-mail   : contact@dupont.fr"},
      {12, 4, std::string("Activité : MACO"_cp850)},
      {12, 40, "Siret : 12345678901234"},
      {13, 4, std::string("Dern. Cde: 01/06/23    TAILLE : 10     Date de Création (MMAA): 0323"_cp850)},
      {15, 1, "COMMENTAIRE :"},
      {16, 5, "Bon client"},
      {17, 5, "Paie a 30 jours"},
      {18, 2, " "},
      {20, 1, "DERNIERE VISITE :   /  /     ACTION AVANT LE :   /  /  "},
      {22, 72, "RISQ A"},
      {23, 0, "\xC8\xCD"},
      {23, 78, "\xCD\xBC"},
  };
  for (CardMode mode : {CardMode::kCreate, CardMode::kChange, CardMode::kDelete, CardMode::kDisplay}) {
    Card c;
    if (Entered(mode))
      EXPECT_THROW(CLIENT(c.f.s, mode), console::KeysExhausted);
    else
      CLIENT(c.f.s, mode);
    for (const Spot& spot : spots) {
      EXPECT_EQ(c.f.At(spot.row, spot.col, int(spot.text.size())), spot.text)
          << "mode " << int(mode) << " at " << spot.row << "," << spot.col;
    }
  }
}

// Display mode turns intensity off, so entries take the standard colour while HLON still brightens
// the name; the last check makes sure intensity is on again after the card returns.
TEST(Card, EntriesInTheEntryColourOnlyWhenRead) {
  for (CardMode mode : {CardMode::kChange, CardMode::kDisplay}) {
    Card c;
    if (Entered(mode))
      EXPECT_THROW(CLIENT(c.f.s, mode), console::KeysExhausted);
    else
      CLIENT(c.f.s, mode);
    const console::Screen& screen = c.f.s.con.screen();
    // The label "Tél BUR  :" fills columns 4 to 13, so its entry starts at 15.
    const uint8_t label = screen.at(9, 4).attr;   // "Tél BUR"
    const uint8_t phone = screen.at(9, 15).attr;  // an entry
    const uint8_t name = screen.at(2, 20).attr;   // the brightened name
    if (mode == CardMode::kDisplay) {
      EXPECT_EQ(phone, label) << "shown in the standard colour";
      EXPECT_EQ(name, uint8_t(label | console::attr::kBright));
    } else {
      EXPECT_NE(phone, label) << "entries stand out while they are read";
    }
  }
  Card c;
  CLIENT(c.f.s, CardMode::kDelete);
  EXPECT_TRUE(c.f.s.con.settings().intensity) << "put back for the next screen";
}

// CLISTATUS reads "1" once the card marks the record changed for head office; a new card is marked
// even when nothing was typed.
TEST(Card, EscapeAndTheChangedStatus) {
  struct Case {
    CardMode mode;
    std::string keys;
    bool returns;        // false: still reading when the keys run out
    std::string status;  // CLISTATUS afterwards, trimmed
    std::string name;
  };
  // "{Down 23}" walks past all 23 entries, name to creation month. "X{Enter}" overwrites the
  // name's first letter, giving XUPONT SA. "{Down}ab{Up}" changes the abbreviation and leaves the
  // name alone.
  for (const Case& c : {
           Case{CardMode::kCreate, "{Esc}", false, "", "DUPONT SA"},   // Esc does not leave a new card
           Case{CardMode::kCreate, "{PgDn}", true, "1", "DUPONT SA"},  // a new card is changed even untouched
           Case{CardMode::kCreate, "{Esc}{Down 23}{Enter}", true, "1", "DUPONT SA"},
           Case{CardMode::kChange, "{Esc}", true, "", "DUPONT SA"},  // nothing changed: status kept
           Case{CardMode::kChange, "{PgDn}", true, "", "DUPONT SA"},
           Case{CardMode::kChange, "X{Enter}{Esc}", true, "1", "XUPONT SA"},
           Case{CardMode::kChange, "dupont{Esc}", true, "", "DUPONT SA"},  // Esc drops the field being typed
           Case{CardMode::kChange, "{Down}ab{Up}{PgDn}", true, "1", "DUPONT SA"},
           // A refused activity is never stored, so Esc leaves nothing changed.
           Case{CardMode::kChange, "{Down 19}ZZZZ{Esc}", true, "", "DUPONT SA"},
       }) {
    Card k;
    k.f.Keys(c.keys);
    if (c.returns)
      CLIENT(k.f.s, c.mode);
    else
      EXPECT_THROW(CLIENT(k.f.s, c.mode), console::KeysExhausted);
    EXPECT_EQ(Field(k.f, "CLISTATUS"), c.status) << int(c.mode) << c.keys;
    EXPECT_EQ(Field(k.f, "CLINOM"), c.name) << int(c.mode) << c.keys;
    EXPECT_EQ(Field(k.f, "CLIPROFESS"), "MACO") << int(c.mode) << c.keys;
    // The EscapeGuard puts Esc back even after a new card, where it was refused.
    EXPECT_TRUE(k.f.s.GetList.escape()) << "Esc allowed again for the screens after";
  }
}

// The cursor checks pin the entry that holds the keys: (12,15) is the activity, (12,48) is the
// SIRET after "Siret :", and (13,36) is the size, reached only once the SIRET is accepted.
TEST(Card, ActivityAndSiretHoldTheCursorUntilValid) {
  // Entries before the activity: name to e-mail.
  constexpr int kToActivity = 19;
  const std::string kClear = "\x19";  // Ctrl-Y blanks the field from the cursor
  struct Case {
    std::string typed;
    int row, col;  // where the cursor stands when the keys run out
    std::string activity, siret;
  };
  // "ZZZZ{Home}pein" ends on the SIRET, so the upper-cased PEIN passed and was stored. A
  // 3-character SIRET keeps the cursor at 48 whether it is left by Enter or Up.
  for (const Case& c : {
           // A refused value stays on screen to be corrected, never in the record.
           Case{"ZZZZ", 12, 15, "MACO", "12345678901234"},                             // not an activity
           Case{kClear + "MAC{Enter}", 12, 15, "MACO", "12345678901234"},              // a part of one
           Case{"ZZZZ{Home}pein", 12, 48, "PEIN", "12345678901234"},                   // upper-cased, then valid
           Case{kClear + "{Enter}", 12, 48, "", "12345678901234"},                     // no activity passes
           Case{"{Enter}" + kClear + "123{Enter}", 12, 48, "MACO", "12345678901234"},  // 3 characters of SIRET
           Case{"{Enter}" + kClear + "123{Up}", 12, 48, "MACO", "12345678901234"},     // backwards too
           Case{"{Enter}" + kClear + "{Enter}", 13, 36, "MACO", ""},                   // an empty SIRET passes
           Case{"{Enter}" + kClear + "ABCDEFGHIJKLMN", 13, 36, "MACO", "ABCDEFGHIJKLMN"},
       }) {
    Card k;
    k.f.Keys("{Down " + std::to_string(kToActivity) + "}" + c.typed);
    EXPECT_THROW(CLIENT(k.f.s, CardMode::kChange), console::KeysExhausted) << c.typed;
    EXPECT_EQ(k.f.s.con.Row(), c.row) << c.typed;
    EXPECT_GE(k.f.s.con.Col(), c.col) << c.typed;
    EXPECT_LT(k.f.s.con.Col(), c.col + 15) << c.typed;
    EXPECT_EQ(Field(k.f, "CLIPROFESS"), c.activity) << c.typed;
    EXPECT_EQ(Field(k.f, "CLISIRET"), c.siret) << c.typed;
  }
}

// Lines wrap at 65 columns and three are shown: three full lines (195 characters) fit with no
// arrow, and one more character makes a fourth line and the blinking arrow.
TEST(Card, ArrowWhenTheCommentHasMoreThanThreeLines) {
  const std::string line65(65, 'a');
  struct Case {
    std::string comment;
    bool arrow;
  };
  for (const Case& c :
       {Case{"", false}, Case{"un\r\ndeux\r\ntrois", false}, Case{"un\r\ndeux\r\ntrois\r\nquatre", true},
        Case{line65 + line65 + line65, false}, Case{line65 + line65 + line65 + "b", true}}) {
    Row row = Dupont();
    row["COMMENTAIR"] = Value::Str(c.comment);
    Card k(row);
    CLIENT(k.f.s, CardMode::kDisplay);
    const console::Cell& cell = k.f.s.con.screen().at(18, 2);
    EXPECT_EQ(cell.ch, c.arrow ? 0x1F : ' ') << c.comment.size();
    if (c.arrow) {
      EXPECT_TRUE(console::attr::Blinks(cell.attr));
    }
    // Row 19 stays blank because the comment is drawn only on rows 16 to 18.
    EXPECT_EQ(k.f.At(19, 5, 5), "     ") << "three lines at most are shown";
  }
}

// CLICONTACT gets columns 61 to 78 (18 of its 25), so "@S18" shows A to R before the frame. CLINOM
// keeps 30 columns up to 44, so "DUP" ends the name and SARL stays at 46. CLIBANKADS is cut to 28
// columns before the frame.
TEST(Card, WideHeadOfficeFieldsStayInsideTheirRoom) {
  Row row = Dupont();
  row["CLICONTACT"] = Value::Str("ABCDEFGHIJKLMNOPQRSTUVWXY");
  row["CLINOM"] = Value::Str("SOCIETE DES ETABLISSEMENTS DUPONT ET FI");
  row["CLIBANKADS"] = Value::Str("12 AVENUE DU MARECHAL DE LATTRE DE");
  Card k(row, {{"CLICONTACT", 25}, {"CLINOM", 40}});
  CLIENT(k.f.s, CardMode::kDisplay);
  EXPECT_EQ(k.f.At(2, 61, 19), "ABCDEFGHIJKLMNOPQR\xBA");
  EXPECT_EQ(k.f.At(2, 15, 35), "SOCIETE DES ETABLISSEMENTS DUP SARL");
  EXPECT_EQ(k.f.At(6, 51, 29), "12 AVENUE DU MARECHAL DE LAT\xBA");
  EXPECT_EQ(k.f.At(1, 51, 1), "\xBF") << "the name's box is whole";

  // Edited, the contact scrolls inside the same columns.
  Card e(row, {{"CLICONTACT", 25}, {"CLINOM", 40}});
  // Two Downs reach the contact; End moves to its 25th character, so the 18-column window drops A
  // to G and shows H to Y, with the cursor on column 78.
  e.f.Keys("{Down 2}{End}");
  EXPECT_THROW(CLIENT(e.f.s, CardMode::kChange), console::KeysExhausted);
  EXPECT_EQ(e.f.At(2, 61, 19), "HIJKLMNOPQRSTUVWXY\xBA");
  EXPECT_EQ(e.f.s.con.Col(), 78);
  EXPECT_EQ(e.f.At(3, 79, 1), "\xBA");
}

// While the card reads, F1 runs the card's help, reported as "CLIENT" through s.help, and not the
// outer binding. Once CLIENT leaves, even by the exception, the KeyGuard restores the outer
// binding, which the last call proves by counting one.
TEST(Card, F1AsksTheHelpScreensAboutTheCardAndItsBindingComesBack) {
  Card k;
  int outer = 0;
  std::vector<std::string> asked;
  k.f.s.help = [&asked](Session&, std::string_view routine, int, std::string_view) {
    asked.emplace_back(routine);
    return true;
  };
  k.f.s.con.SetKey(console::key::kF1, [&outer] { ++outer; });
  k.f.Keys("{F1}");
  EXPECT_THROW(CLIENT(k.f.s, CardMode::kChange), console::KeysExhausted);
  EXPECT_EQ(outer, 0) << "the card's own F1 ran";
  EXPECT_EQ(asked, std::vector<std::string>{"CLIENT"});
  EXPECT_EQ(k.f.At(2, 15, 9), "DUPONT SA");
  ASSERT_NE(k.f.s.con.KeyBinding(console::key::kF1), nullptr);
  (*k.f.s.con.KeyBinding(console::key::kF1))();
  EXPECT_EQ(outer, 1);
}

}  // namespace
}  // namespace veldor::customers
