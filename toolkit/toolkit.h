#pragma once
// The screen toolkit every screen of the application builds on: opening
// tables and locking with waits, windows, prompts, confirmations, alarms,
// colour switches, button bars, the pop-up code menu and the browse over a
// key range with its scroll bar.
//
// Every routine takes the Session first. Texts are code page 850 bytes.
// Key reads here are plain reads (Console::InKey): key bindings do not run
// while a toolkit routine waits for its own keys.

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/common/date.h"
#include "platform/common/value.h"
#include "platform/console/browse.h"
#include "platform/console/guards.h"
#include "platform/console/screen.h"
#include "platform/store/journal.h"
#include "session/session.h"

namespace veldor::toolkit {

// ---------------------------------------------------------------------------
// A routine of the system that this build does not have yet. The call site
// names it where the routine will be called, and the call does nothing: no
// screen, table or variable changes, so the screens around it behave as
// they will once it exists. `grep -rn 'Pending("'` lists what remains.
inline void Pending(std::string_view routine) { (void)routine; }

// ---------------------------------------------------------------------------
// Shared opening and locking.
//
// Each routine retries a refused attempt once a second. While it waits it
// shows a notice at row 0, column 0, waits up to a second for a key (a key
// ends that second early and is swallowed), then blanks 20 columns of row 0
// and puts the cursor back. Esc gives the wait up: the routine throws
// WaitAbandoned, which the screen that started the work catches to go back
// where the user came from (the guards of the screens in between put the
// session back). A missing or damaged file is the store's StoreError, which
// propagates.

// The user gave up waiting for a table or a lock another station holds.
class WaitAbandoned : public std::exception {
 public:
  explicit WaitAbandoned(std::string file) : file_(std::move(file)) {}
  const char* what() const noexcept override { return "wait abandoned"; }
  const std::string& file() const { return file_; }  // the table or alias waited for

 private:
  std::string file_;
};

// Runs `work`; true when it ended, false when the user gave up a wait in it.
bool UnlessAbandoned(const std::function<void()>& work);

// The notices, followed by the file name or the alias.
inline constexpr std::string_view kOpenNotice = "VEROUILLAGE ";
inline constexpr std::string_view kFileLockNotice = "VER. FLOCK ";
inline constexpr std::string_view kRecordLockNotice = "VER. ENR. ";
inline constexpr std::string_view kAppendNotice = "VER. APP. ";

// The index file names of an index list: none (blank list), one, or two
// separated by the first comma; each name is trimmed of blanks. A third name
// after a second comma stays part of the second name.
std::vector<std::string> ParseIndexList(std::string_view index_list);

// Selects work area `area`, opens `file` there (NET_USEE) and attaches the
// index files of index_list (see ParseIndexList) in order, so that they are
// orders 1 (and 2). An index that opens without a key expression is
// attached again until it has one. File names are names of the system
// ("CLIENT", "C:TEMPCLIN"), resolved through the session's Paths with
// ".DBF" and ".NTX". Returns true once done; waits as long as the table is
// refused.
bool NET_USE(Session& s, int area, std::string_view file, bool exclusive, std::string_view index_list,
             std::string_view alias = {});
// The same with the index file names listed, as many as the table has.
bool NET_USE(Session& s, int area, std::string_view file, bool exclusive, const std::vector<std::string>& indexes,
             std::string_view alias = {});

// The station's rollback journal (platform/store/journal.h), in its local
// drive: every AtomicSave of the session records there. A save a kill cut
// short is undone here, its indexes checked and rebuilt when inexact.
// Called first thing by each mode's start (records::RecoverSaves); returns
// what the undo did, which `before_removal` sees before the journal goes
// (store::Journal::Recover). Throws StoreError naming a file it cannot
// repair. An undo may write only the catalogue's files of the data folder;
// a journal that does not fit them as they are now (a table delivered
// again, another file named) is set aside with nothing written, and the
// representative is told, naming the table, that head office must check
// the folder; Esc then ends the program (ProgramEnd{kSaveRefusedExit}).
inline constexpr int kSaveRefusedExit = 2;
store::JournalRecovery OpenJournal(Session& s,
                                   const std::function<void(const store::JournalRecovery&)>& before_removal = {});

// Checks every index attached to the current area against the catalogue's
// key for table `file` (NET_USE does it after attaching). A file on
// another key or order is rebuilt on the catalogue's key when the area is
// exclusive; otherwise StoreError naming the index file, in French. Files
// the catalogue does not attach to the table (work indexes), and those
// head office supplies on a key of its own, are left alone.
void CheckIndexKeys(Session& s, std::string_view file);

// Opens `file` in the current work area, exclusive or shared, under alias
// (empty: the file name), retrying every second with the "VEROUILLAGE "
// notice while another user's open refuses ours. Returns true once open.
bool NET_USEE(Session& s, std::string_view file, bool exclusive, std::string_view alias = {});

// Locks the current area's table. wait <= 0 retries until the user gives
// up (WaitAbandoned); a positive wait gives up after that many refused
// attempts (each followed by its one-second wait) and returns false.
bool FIL_LOCK(Session& s, int wait = 0);

// Locks the current record (releasing the area's other record lock),
// retrying until it is had or the user gives up (WaitAbandoned). Returns
// true.
bool REC_LOCK(Session& s);

// Appends a blank record to the current area's table and leaves it current
// and locked, retrying until it is done or the user gives up
// (WaitAbandoned). Returns true.
bool ADD_REC(Session& s);

// ---------------------------------------------------------------------------
// Windows, prompts and confirmations.

// Saves the rectangle into buffer and draws an empty window on it in the
// brightened standard colour: a double frame, the title centred on the top
// row and bottom_text (default "Esc pour terminer") centred on the bottom
// row. The colour in force is unchanged afterwards.
void WIN(Session& s, int top, int left, int bottom, int right, console::Screen::Saved& buffer,
         std::string_view title = {}, std::optional<std::string_view> bottom_text = {});
inline constexpr std::string_view kDefaultBottomText = "Esc pour terminer";

// Puts back what WIN saved. The colour is unchanged.
void WOUT(Session& s, int top, int left, int bottom, int right, const console::Screen::Saved& buffer);

// The "OUI"/"NON" box: text (default "CONFIRMATION") in a window from (row,
// col) (defaults: row 10, the box centred on column 40) with the two buttons
// beside it; "NON" starts selected when default_answer is "N". Left/Right
// move (wrapping), Enter or space choose, O or N choose at once; Esc and
// every other key are ignored. Returns true when "OUI" was chosen. The
// screen, colour and cursor are as they were afterwards.
bool CONFIRM(Session& s, std::optional<int> row = {}, std::optional<int> col = {}, std::string_view default_answer = {},
             std::string_view text = {});

// Shows message in a box ("Tapez Esc" at its foot) placed off the cursor's
// row, swallows every key until Esc, then restores screen, colour and
// cursor. Returns true.
bool ALARM(Session& s, std::string_view message);

// The window "VIDE" on the rectangle, in the brightened colour, saving the
// screen into `buffer`; waits for Esc (other keys are swallowed), then puts
// the screen back and the colours to the screens' (HLOFF). The lists of a
// customer's documents, events and search results show it when they have
// nothing to show.
void NONE(Session& s, int top, int left, int bottom, int right, console::Screen::Saved& buffer);
// The same, the screen saved for the call's length.
void NONE(Session& s, int top, int left, int bottom, int right);

// Brightens the foreground of the standard colour in force.
void HLON(Session& s);

// Sets the colours of the screens: "N/W,W/R+" for a flat screen, else
// "BG/B,W/R+,,,W/R" on a colour console, else the console's start-up set.
void HLOFF(Session& s, bool flat_screen = false);

// Chooses pub.MENUCLR and pub.PICKCLR from the console's colour
// capability: "GR+/BG" and "R/BG, W+/R,N/BG,W+/R+,N/BG" on a colour
// console; otherwise the colour string in force and "W/N,N/W,W/N,N/BG,W/N".
void ChooseColourSets(Session& s);

// Unbinds F2 to F10 and Enter (F1 stays bound).
void KEYSOFF(Session& s);

// KEYSOFF for the length of a scope: the keys it takes are the caller's
// again, bound as they were, however the scope ends.
class KeysOff {
 public:
  explicit KeysOff(Session& s);

 private:
  std::deque<console::KeyGuard> keys_;
};

// text trimmed of blanks on both sides and left-padded with "0" to length;
// a longer text comes back trimmed but otherwise unchanged.
std::string PAD(std::string_view text, int length);

// True when key is found in the controlling order of the table open under
// alias. That table stays where the seek left it; the selected area does not
// change.
bool X_REF(Session& s, const Value& key, std::string_view alias);

// The working date: today, or MDAT_MAX when today is later. An empty
// MDAT_MAX sets no limit.
Date SYSDATE(Session& s);

// ---------------------------------------------------------------------------
// Button bars and pop-up menus.

// A horizontal bar of push buttons drawn from (row, col), button `selected`
// (1-based) highlighted. Left/Right move (wrapping), Enter or space choose
// the highlighted one, the first letter of a label (either case) chooses
// that button at once; other keys, Esc included, are ignored. The chosen
// button is shown pressed for 0.3 second then raised for 0.1 second (a key
// typed meanwhile cuts the pause short and is swallowed). Colour and cursor
// are restored. Returns the chosen button's number.
int Button_Horizon(Session& s, int row, int col, int selected, const std::vector<std::string>& labels);

// Draws one button at column col + offset: raised (with its half-block
// shadow in the colour in force) or pressed (one column to the right, no
// shadow). colour (default: the colour in force) colours the label. Returns
// true.
bool Button_Push(Session& s, int row, int col, int offset, std::string_view label,
                 std::optional<std::string_view> colour = {}, bool pressed = false);

// The full-screen pop-up menu over the selected code table (fields CODE and
// LIBELLE): a "R E T O U R" line, then "CODE - LIBELLE" per record in record
// order, the current code's line highlighted first. Returns the chosen CODE
// (the table stays on its record), or two spaces for the return line or
// Esc. The controlling order is restored. A table too long for the screen is
// shown in a scrolling list down to row 23.
std::string KVOMENU(Session& s, std::string_view title, std::string_view current_code, bool flat_screen = false);
inline constexpr std::string_view kReturnLine = "R E T O U R";

// ---------------------------------------------------------------------------
// Browse over a key range, with a scroll bar.

// The records of one browse's range: how many (counted when the browse
// starts) and where the current one stands among them (1-based).
struct WhileRange {
  long size = 0;
  long pos = 1;
};

// The rows of a whole table in record order, for a browse or a grid: the
// table's record pointer is the current row.
console::RowSource RecordOrderRows(store::WorkArea& table);

// Moves up to n records (backwards when n < 0) in the current area's
// controlling order while condition holds, never leaving the range; keeps
// range.pos. Returns the number of records moved (negative backwards).
long TbSkipWhil(Session& s, long n, const std::function<bool()>& condition, WhileRange& range);
// Goes to the first record of the range (seeks key); pos = 1.
void TbWhileTop(Session& s, const Value& key, WhileRange& range);
// Goes to the last record of the range: the record before the first key
// greater than every key beginning with key (a character key); pos = size.
void TbWhileBot(Session& s, const Value& key, WhileRange& range);

// A vertical scroll bar: arrows at top and bottom, a track between them and
// a thumb on the track.
struct ScrollBar {
  int top = 0;         // row of the up arrow
  int col = 0;         // its column
  int bottom = 0;      // row of the down arrow
  int col2 = 0;        // the column again
  std::string colour;  // colour string it is drawn in
  int pos = 1;         // thumb position on the track, 1 = top
};
inline constexpr uint8_t kArrowUp = 24, kArrowDown = 25, kTrack = 176, kThumb = 178;

ScrollBar ScrollBarNew(int top, int col, int bottom, std::string_view colour = "W/N", int start = 1);
// Draws the arrows and the bare track. Returns bar.
ScrollBar& ScrollBarDisplay(Session& s, ScrollBar& bar);
// Moves the thumb to current of total (redrawn when it moved, or when
// force). Track height h = bottom - top - 1; position = current / total * h
// rounded half up, 1 on the first record, h from the last. Returns bar.
ScrollBar& ScrollBarUpdate(Session& s, ScrollBar& bar, long current, long total, bool force = false);

// The wait of a browse with a scroll bar: draws the browse row by row until
// it is stable or a key is waiting; once stable, sounds the end tone when
// the last move (vertical_move, then cleared) hit either end, refreshes the
// current row and moves the thumb to position() = {current, total}, then
// waits for a key. Returns the key.
int BrowseWaitKey(Session& s, console::Browse& browse, ScrollBar& bar, bool& vertical_move,
                  const std::function<std::pair<long, long>()>& position);

// One column of a browse: its heading and the cell of the current record.
struct BrowseColumnDef {
  std::string heading;
  std::function<Value()> value;
};

// Where and how RA_BRWSWHL draws.
struct BrowseWhileLayout {
  int frozen = 0;  // columns kept on the left when panning
  std::string colours = "BG/B, W+/R, BG/B, W+/R, N/BG";
  int top = 0, left = 0;
  int bottom = console::Screen::kRows - 2, right = console::Screen::kCols - 2;
  std::string title;
  std::optional<std::string> bottom_text;  // default kDefaultBottomText
  int64_t start = 0;                       // record the bar stands on first when it is in the range (0: the first)
};

// Browses, in a window with a scroll bar, the records of the current area
// from the first whose controlling-order key matches key while condition
// holds. Arrows, pages, Ctrl-Page Up/Down and the panning keys move; a
// tone of 125 Hz sounds when a move hits either end of the range. Returns
// the record number picked with Enter or F9, 0 after Esc, -1 without
// drawing anything when no record matches key. Screen, colour and cursor
// are restored.
int64_t RA_BRWSWHL(Session& s, const std::vector<BrowseColumnDef>& columns, const std::function<bool()>& condition,
                   const Value& key, const BrowseWhileLayout& layout = {});

}  // namespace veldor::toolkit
