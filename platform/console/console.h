#pragma once
// The console façade every screen routine uses.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/attr.h"
#include "platform/console/backend.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"

namespace veldor::console {

// The text console: a screen model, the colours in force, the cursor, the
// type-ahead buffer and key bindings, over a back end that shows the model
// and supplies keys.  Output goes to the model; the back end sees it at
// every key wait, at the end of a display burst, and now and then during
// long work so that progress shows.
class Console {
 public:
  explicit Console(std::unique_ptr<Backend> backend);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }
  Backend& backend() { return *backend_; }

  // ---- colour
  // Applies a colour string: pairs left empty keep their colour; an empty
  // string goes back to the start-up set.
  void SetColor(std::string_view colors);
  // The colour string in force, all five pairs: "W/B,N/W,N/N,N/N,W+/B".
  std::string Color() const;
  const ColorSet& colors() const { return colors_; }
  uint8_t Standard() const { return colors_[ColorSet::kStandard]; }
  uint8_t Enhanced() const { return colors_[ColorSet::kEnhanced]; }
  uint8_t Border() const { return colors_[ColorSet::kBorder]; }
  uint8_t Background() const { return colors_[ColorSet::kBackground]; }
  uint8_t Unselected() const { return colors_[ColorSet::kUnselected]; }
  bool IsColor() const;

  // ---- output
  // Writes cp850 text at (row, col) in the standard colour (or attr),
  // clipped at column 79; the cursor moves to just after the text.
  void Say(int row, int col, std::string_view text);
  void Say(int row, int col, std::string_view text, uint8_t attr);
  // Blanks the rectangle in the standard colour.
  void Clear(int top, int left, int bottom, int right);
  // Blanks the whole screen in the standard colour; the cursor goes to (0, 0).
  void ClearScreen();
  // Draws a frame on the rectangle's border: frame holds 8 bytes, clockwise
  // from the top-left corner (corner, top, corner, right side, corner,
  // bottom, corner, left side), and a 9th that fills the inside when
  // present.  A shorter frame repeats its bytes.  Standard colour unless
  // attr is given.
  void Box(int top, int left, int bottom, int right, std::string_view frame, std::optional<uint8_t> attr = {});
  static constexpr std::string_view kSingle = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3";
  static constexpr std::string_view kDouble = "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA";
  Screen::Saved Save(int top, int left, int bottom, int right) const;
  void Restore(const Screen::Saved& saved);

  // ---- cursor
  void SetCursor(bool on);
  bool CursorOn() const { return screen_.cursor_visible; }
  // Moves the cursor (kept within the screen when shown).
  void SetPos(int row, int col);
  int Row() const { return screen_.cursor_row; }
  int Col() const { return screen_.cursor_col; }

  // ---- display bursts: nested; the screen is presented when the outermost ends
  void DispBegin();
  void DispEnd();
  int DispDepth() const { return burst_depth_; }

  // Sounds a tone (frequency in Hz, duration in eighteenths of a second).
  void Tone(double frequency, double duration);
  // Presents the model now.
  void Refresh();

  // ---- keys
  // Waits for a key without running bindings: seconds <= 0 waits without
  // limit; otherwise returns 0 when the time-out passes.  Stuffed keys come
  // first.  Presents the model before waiting.
  int InKey(double seconds);
  // The next key if one is waiting, else 0; never blocks.
  int PollKey();
  // A wait state: like InKey, but a bound key runs its action and the wait
  // goes on (the time-out, if any, counts from the start).  A key whose
  // action is running is returned like any other key, but a key bound
  // anew inside a running action runs its new binding.
  int WaitKey(double seconds);
  // The key last returned by InKey, PollKey or WaitKey (0 after a time-out).
  int LastKey() const { return last_key_; }
  // Puts keys in the type-ahead buffer, after those already there.
  void Stuff(const std::vector<int>& keys);
  void ClearTypeahead();
  size_t TypeaheadSize() const { return typeahead_.size(); }

  using Action = std::function<void()>;
  // Binds key to action (replacing an earlier binding); an empty action unbinds.
  void SetKey(int key, Action action);
  void UnsetKey(int key);
  // The binding of key, or nullptr.  Valid until the binding changes.
  const Action* KeyBinding(int key) const;
  // A binding as a handle: the same action, whatever copies are made of the
  // handle. Given back with Rebind, the action is still the one that may be
  // running, so a saved and restored binding does not re-enter it.
  using Binding = std::shared_ptr<const Action>;
  Binding TakeBinding(int key) const;
  void Rebind(int key, Binding binding);  // null unbinds
  // Wait states call this with each key read: runs the key's action and
  // returns true when the key is bound and that action is not already
  // running; otherwise returns false.  The guard is the action's, not the
  // key's: a key bound anew inside its own running action runs the new one.
  bool RunBinding(int key);

  // Switches mouse clicks on (they come as key::kLeftClick/kRightClick).
  void SetMouse(bool on);
  int MouseRow() const;
  int MouseCol() const;

  // ---- settings read by the widgets
  struct Settings {
    bool confirm = false;    // a field full ends only with Enter
    bool scoreboard = true;  // insert mode and messages shown on row 0
    bool wrap = false;       // menus wrap from the last prompt to the first
    bool intensity = true;   // fields shown in the enhanced colour
    bool insert = false;     // input fields in insert mode
  };
  Settings& settings() { return settings_; }

 private:
  void Touched();  // after output: presents now and then outside bursts

  std::unique_ptr<Backend> backend_;
  Screen screen_;
  ColorSet colors_;
  Settings settings_;
  int burst_depth_ = 0;
  std::deque<int> typeahead_;
  int last_key_ = 0;
  std::map<int, Binding> bindings_;
  std::set<const Action*> running_;  // actions running, by identity
  int64_t last_present_us_ = 0;
  bool dirty_ = true;
};

}  // namespace veldor::console
