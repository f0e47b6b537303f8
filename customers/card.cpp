// The customer card: the full screen "FICHE CLIENT" of the current CLIENT
// record, edited in place (creation, change) or only shown (before a
// deletion, behind the main loop's key bar).
//
//   col 0    4         15                    46    53      61           79
//   row 0  ╔═══════════════════════ FICHE CLIENT ═════════════════════════╗
//       1  ║ ┌──────────────────────────────────────────────┐             ║
//       2  ║ │ref        name                    abv │ Contact contact    ║
//       3  ║ └──────────────────────────────────────────────┘ contact 2   ║
//       4  ║───────────────────────────────────────────────────────────── ║
//     5-7  ║   street, address, cp town          │ BANQUE : bank...       ║
//       8  ╟──────────────────────────────────────────────────────────────╢
//    9-13  ║   telephones, e-mail, activity, SIRET, last order, size...   ║
//   15-18  ║COMMENTAIRE : and the first three comment lines               ║
//   20-22  ║DERNIERE VISITE ... (the last-visit panel)           RISQ x   ║
//      23  ╚══════════════════════════════════════════════════════════════╝
//
// Head office decides the widths of the customer fields. An entry wider
// than the room the card gives it (before the frame, a line or the next
// item of its row) is shown in that room and scrolls while it is edited.

#include <algorithm>
#include <string>

#include "customers/customers.h"
#include "platform/common/blanks.h"
#include "platform/common/cp850.h"
#include "platform/console/attr.h"
#include "platform/console/keys.h"
#include "platform/console/memoedit.h"
#include "platform/console/picture.h"
#include "session/guards.h"
#include "toolkit/toolkit.h"

namespace veldor::customers {
namespace {

constexpr int kRight = console::Screen::kCols - 1;  // the frame's column
constexpr int kLastInside = kRight - 1;             // last column inside the frame
constexpr int kVerticalLine = 47;                   // between the address and the bank
constexpr int kCommentTop = 16, kCommentLeft = 5, kCommentBottom = 18, kCommentRight = 74;
constexpr int kCommentLines = kCommentBottom - kCommentTop + 1;
constexpr int kCommentLineLength = 65;
constexpr int kMoreRow = 18, kMoreCol = 2;
constexpr char kMoreArrow = '\x1F';  // a down-pointing triangle
constexpr int kSizeRow = 13;
constexpr int kFurther = 4;  // blanks before the size and the creation date
constexpr std::string_view kCreationLabel = "Date de Création (MMAA):"_cp850;
constexpr std::string_view kCreationPicture = "9999";
constexpr int kCreationWidth = 4;
// The size may take what the creation date leaves of row 13.
constexpr int kSizeLast = kLastInside - (kFurther + int(kCreationLabel.size()) + 1 + kCreationWidth);

constexpr int kRiskRow = 22, kRiskCol = 72;
constexpr std::string_view kRiskLabel = "RISQ ";

// What the card changes in the session for its length, put back however
// it ends: F1 (bound to the card's help), the colour, the intensity
// setting, and whether Esc leaves the form (not on a new card).
class CardState {
 public:
  CardState(Session& s, CardMode mode)
      : f1_(s.con, console::key::kF1, [&s] { s.Help("CLIENT", 0, ""); }),
        colour_(s.con),
        intensity_(s.con, &console::Console::Settings::intensity),
        escape_(s, mode != CardMode::kCreate) {}

 private:
  console::KeyGuard f1_;
  console::ColorGuard colour_;
  console::SettingGuard intensity_;
  EscapeGuard escape_;
};

// Lays the card out on the current CLIENT record.
class Card {
 public:
  explicit Card(Session& s) : s_(s), area_(records::ClientArea(s).number()) {}

  // Text at (row, col); the cursor stands just after it.
  void Text(int row, int col, std::string_view text) { s_.con.Say(row, col, text); }

  // An entry on `field` at (row, col) whose shown part ends at `last` at
  // the latest. A field the table does not have is left out. The cursor
  // stands just after the shown part.
  void Entry(int row, int col, std::string_view field, std::string_view picture, int last,
             console::Get::Check valid = {}) {
    store::WorkArea& client = Client();
    const int pos = client.FieldPos(field);
    if (pos < 0) return;
    const int width = client.Fields()[size_t(pos)].len;
    const std::string fitted = FitPicture(picture, width, last - col + 1);
    const int area = area_;
    Session& s = s_;
    console::Get& get = s_.GetList.Add(
        row, col, [&s, area, pos] { return s.ws.Area(area)->FieldGet(pos); },
        [&s, area, pos](const Value& v) { s.ws.Area(area)->FieldPut(pos, v); }, fitted);
    if (valid) get.Valid(std::move(valid));
    s_.con.SetPos(row, col + Shown(fitted, width));
  }

  // An entry placed one column after the text just written.
  void EntryAfter(std::string_view field, std::string_view picture, int last, console::Get::Check valid = {}) {
    Entry(s_.con.Row(), s_.con.Col() + 1, field, picture, last, std::move(valid));
  }

  // A field's value as text, cut to the columns up to `last`.
  void Shows(int row, int col, std::string_view field, int last) {
    store::WorkArea& client = Client();
    if (client.FieldPos(field) < 0) return;
    std::string text = console::Transform(client.FieldGet(field), "");
    text.resize(std::min(text.size(), size_t(std::max(last - col + 1, 0))));
    Text(row, col, text);
  }

  store::WorkArea& Client() { return *s_.ws.Area(area_); }

 private:
  // The picture that shows a field of `width` in `room` columns: a text
  // picture without template scrolls ("S") over a wider field; a template
  // fixes the width itself.
  static std::string FitPicture(std::string_view picture, int width, int room) {
    const console::Picture p = console::Picture::Parse(picture);
    if (!p.mask.empty() || room <= 0) return std::string(picture);
    const int shown = p.scroll > 0 ? std::min(p.scroll, width) : width;
    if (shown <= room) return std::string(picture);
    std::string functions = "@";
    if (p.upper) functions += '!';
    if (p.blank_zero) functions += 'Z';
    if (p.clear_first) functions += 'K';
    return functions + "S" + std::to_string(room);
  }

  // Columns a field of `width` takes through picture.
  static int Shown(std::string_view picture, int width) {
    const console::Picture p = console::Picture::Parse(picture);
    if (!p.mask.empty()) return int(p.mask.size());
    return p.scroll > 0 ? std::min(p.scroll, width) : width;
  }

  Session& s_;
  int area_;
};

bool Entered(CardMode mode) { return mode == CardMode::kCreate || mode == CardMode::kChange; }

}  // namespace

void CHK_RISK(Session& s) {
  const console::PositionGuard position(s.con);
  const console::ColorGuard colour_kept(s.con);
  const std::string colour = s.con.Color();
  const Value risk = records::ClientArea(s).FieldGet("CLIRISQUE");
  const std::string code = risk.is_str() ? risk.str() : std::string(1, ' ');
  // Blanks as wide as a marker, so that the previous customer's marker goes
  // entirely, its risk code included.
  std::string marker(kRiskLabel.size() + code.size(), ' ');
  if (!Trim(code).empty()) {
    s.con.SetColor("*" + colour);
    marker = std::string(kRiskLabel) + code;
  }
  s.con.Say(kRiskRow, kRiskCol, marker);
}

void CLIENT(Session& s, CardMode mode) {
  const CardState state(s, mode);
  toolkit::HLOFF(s, s.pub.LCD);
  s.con.ClearScreen();
  s.GetList.Clear();
  if (!Entered(mode)) s.con.settings().intensity = false;
  Card card(s);

  // Reference, name and abbreviation, brightened, inside their box.
  toolkit::HLON(s);
  card.Shows(2, 4, "CLIREF", 13);
  card.Entry(2, 15, "CLINOM", "@!", 44);
  card.Entry(2, 46, "CLIABV", "@!", 50);
  toolkit::HLOFF(s, s.pub.LCD);
  card.Text(2, 53, "Contact");
  card.Entry(2, 61, "CLICONTACT", "", kLastInside);
  card.Entry(3, 61, "CLICONTAC2", "", kLastInside);

  // Address left of the line, bank right of it.
  card.Entry(5, 4, "CLIRUE", "@!", kVerticalLine - 1);
  card.Entry(6, 4, "CLIADS", "@!", kVerticalLine - 1);
  card.Entry(7, 4, "CLICP", "99999", 9);
  card.Entry(7, 11, "CLIVILLE", "@!", kVerticalLine - 1);
  card.Text(5, 49, "BANQUE :");
  card.EntryAfter("CLIBANK", "@!S17", kLastInside);
  card.Entry(6, 51, "CLIBANKADS", "@!", kLastInside);
  card.Entry(7, 51, "CLIBCODE", "", 55);
  card.Entry(7, 57, "CLIBCGUI", "", 61);
  card.Entry(7, 63, "CLIBNCPT", "", 73);
  card.Entry(7, 75, "CLIBRIB", "", kLastInside);

  // Telephones, e-mail, activity and SIRET.
  card.Text(9, 4, "Tél BUR  :"_cp850);
  card.EntryAfter("CLIPHONE", "", 38);
  card.Text(9, 40, "Dom   :");
  card.EntryAfter("CLIPHONED", "", kLastInside);
  card.Text(10, 4, "   Voit  :");
  card.EntryAfter("CLIPHONEV", "", 38);
  card.Text(10, 40, "Fax   :");
  card.EntryAfter("CLIFAX", "", kLastInside);
  card.Text(11, 4, "e-mail   :");
  card.EntryAfter("CLIEMAIL", "", kLastInside);
  store::WorkArea& client = card.Client();
  card.Text(12, 4, "Activité :"_cp850);
  card.EntryAfter("CLIPROFESS", "@!", 38, [&client] {
    const Value v = client.FieldGet("CLIPROFESS");
    return V_Proff(v.is_str() ? v.str() : std::string());
  });
  card.Text(12, 40, "Siret :");
  card.EntryAfter("CLISIRET", "", kLastInside, [&client] {
    const Value v = client.FieldGet("CLISIRET");
    return SIRET(v.is_str() ? v.str() : std::string());
  });

  // Last order, size and creation month on one line.
  card.Text(kSizeRow, 4, "Dern. Cde:");
  card.Shows(kSizeRow, s.con.Col() + 1, "DCANNEE", kLastInside);
  card.Text(kSizeRow, s.con.Col() + kFurther, "TAILLE :");
  card.EntryAfter("CLITAILLE", "", kSizeLast);
  card.Text(kSizeRow, s.con.Col() + kFurther, kCreationLabel);
  card.EntryAfter("DATE_CRE", kCreationPicture, kLastInside);

  // The comment, read only; an arrow says there is more of it.
  card.Text(15, 1, "COMMENTAIRE :");
  const Value comment = client.FieldGet("COMMENTAIR");
  const std::string text = comment.is_str() ? comment.str() : std::string();
  console::MemoOptions shown;
  shown.edit = false;
  shown.line_length = kCommentLineLength;
  console::MemoDraw(s.con, text, kCommentTop, kCommentLeft, kCommentBottom, kCommentRight, shown);
  if (console::MemoLines(text, kCommentLineLength).size() > size_t(kCommentLines))
    s.con.Say(kMoreRow, kMoreCol, std::string(1, kMoreArrow), uint8_t(s.con.Standard() | console::attr::kBlink));

  LAST_VISIT(s, kSizeRow + 2 + 5, 5, false);
  CHK_RISK(s);

  s.con.Say(4, 1, std::string(kLastInside, '\xC4'));
  s.con.Say(8, 0, std::string(console::Screen::kCols, '\xC4'));
  for (int row = 5; row <= 7; ++row) s.con.Say(row, kVerticalLine, "\xB3");
  s.con.Box(0, 0, 23, kRight, console::Console::kDouble);
  s.con.Box(1, 2, 3, 51, console::Console::kSingle);
  s.con.Say(0, 33, " FICHE CLIENT ");
  s.con.settings().intensity = true;

  if (Entered(mode)) {
    const bool changed = s.GetList.Read();
    if (changed || mode == CardMode::kCreate) records::MarkChangedForHeadOffice(client);
  } else {
    s.GetList.Clear();
  }
}

}  // namespace veldor::customers
