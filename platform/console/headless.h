#pragma once
// The console device of tests: keys from a script, screen and tones recorded.

#include <deque>
#include <stdexcept>
#include <vector>

#include "platform/console/backend.h"

namespace veldor::console {

// Thrown by a wait without limit when the script has no key left: it ends a
// scripted run cleanly, from however deep in the screens it is.
class KeysExhausted : public std::runtime_error {
 public:
  KeysExhausted() : std::runtime_error("the key script has no key left") {}
};

// A back end that plays a script of keys and remembers what was shown.
class HeadlessBackend : public Backend {
 public:
  struct Options {
    bool color = true;  // what IsColor() answers
    bool sleep = true;  // a timed wait with no key left sleeps for real up to its time-out
  };
  struct ToneRecord {
    double frequency;
    double duration;
    bool operator==(const ToneRecord&) const = default;
  };

  HeadlessBackend();
  explicit HeadlessBackend(std::vector<int> keys);
  HeadlessBackend(std::vector<int> keys, Options options);

  // Appends keys to the script.
  void AddKeys(const std::vector<int>& keys);
  // Appends a mouse click (key::kLeftClick or key::kRightClick) at a cell.
  void AddClick(int click_key, int row, int col);
  // Keys left in the script.
  size_t pending() const { return script_.size(); }

  // The screen as last presented, and how many times it was presented.
  const Screen& presented() const { return presented_; }
  int present_count() const { return present_count_; }
  // Every tone sounded, oldest first.
  const std::vector<ToneRecord>& tones() const { return tones_; }
  bool mouse_enabled() const { return mouse_enabled_; }

  void Present(const Screen& s) override;
  // The next key of the script.  With none left: throws KeysExhausted when
  // timeout_ms < 0; otherwise sleeps timeout_ms (unless Options::sleep is
  // false) and returns 0.
  int ReadKey(int timeout_ms) override;
  void Tone(double frequency, double duration) override;
  bool IsColor() const override { return options_.color; }
  int MouseRow() const override { return mouse_row_; }
  int MouseCol() const override { return mouse_col_; }
  void EnableMouse(bool on) override { mouse_enabled_ = on; }

 private:
  struct Event {
    int key;
    int row = -1, col = -1;  // cell of a click
  };
  std::deque<Event> script_;
  Options options_;
  Screen presented_;
  int present_count_ = 0;
  std::vector<ToneRecord> tones_;
  int mouse_row_ = -1, mouse_col_ = -1;
  bool mouse_enabled_ = false;
};

}  // namespace veldor::console
