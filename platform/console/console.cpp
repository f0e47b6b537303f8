/*
 * Implements the console: each output call changes the screen model and then calls Touched, which
 * presents the model to the back end at most once per 50 ms outside display bursts. Key reads take
 * stuffed keys first; otherwise they present the model and then ask the back end. WaitKey loops
 * over InKey and RunBinding against one deadline. Bindings are shared handles, and a set of
 * running action pointers stops an action from re-entering itself.
 */
#include "platform/console/console.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace veldor::console {
namespace {

// Output outside a burst reaches the device at most this often between key
// waits, so that long work shows its progress without a redraw per write.
constexpr int64_t kProgressIntervalUs = 50'000;

// Uses a steady clock, so changes to the wall clock cannot stretch the progress throttle or a
// WaitKey deadline.
int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Milliseconds for a wait of seconds: -1 (no limit) for 0 or less.
int TimeoutMs(double seconds) {
  // The negated test also sends NaN to -1 (no limit). Otherwise the value is rounded up to a whole
  // millisecond: 0.0105 s gives 11 ms, and 0.0001 s gives 1. Values above 1e9 ms are capped so
  // they fit in an int.
  if (!(seconds > 0)) return -1;
  const double ms = std::ceil(seconds * 1000.0);
  return ms > 1e9 ? 1'000'000'000 : std::max(1, static_cast<int>(ms));
}

}  // namespace

Console::Console(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {
  // The model starts as all blanks in the start-up standard colour.
  screen_.Fill(0, 0, Screen::kRows - 1, Screen::kCols - 1, ' ', Standard());
}

Console::~Console() = default;

// Parse starts from the set in force, so pairs left empty keep their colours.
void Console::SetColor(std::string_view colors) { colors_ = colors.empty() ? ColorSet() : colors_.Parse(colors); }

std::string Console::Color() const { return colors_.ToString(); }

bool Console::IsColor() const { return backend_->IsColor(); }

void Console::Say(int row, int col, std::string_view text) { Say(row, col, text, Standard()); }

void Console::Say(int row, int col, std::string_view text, uint8_t attr) {
  screen_.Write(row, col, text, attr);
  screen_.cursor_row = row;
  // The sum is done in long so a huge text cannot overflow. The result is capped at kCols, one
  // past the last column: 20 characters written at column 75 leave the cursor at 80.
  screen_.cursor_col = static_cast<int>(std::min<long>(long(col) + long(text.size()), Screen::kCols));
  Touched();
}

void Console::Clear(int top, int left, int bottom, int right) {
  screen_.Fill(top, left, bottom, right, ' ', Standard());
  Touched();
}

void Console::ClearScreen() {
  Clear(0, 0, Screen::kRows - 1, Screen::kCols - 1);
  screen_.cursor_row = 0;
  screen_.cursor_col = 0;
}

void Console::Box(int top, int left, int bottom, int right, std::string_view frame, std::optional<uint8_t> attr) {
  // An upside-down rectangle draws nothing and does not call Touched.
  if (bottom < top || right < left) return;
  if (frame.empty()) frame = kSingle;
  // The index wraps at the frame's length, but never past 8, so a ninth byte never shows on the
  // border. A one-byte frame such as "*" puts that byte everywhere.
  auto piece = [&](size_t i) { return static_cast<uint8_t>(frame[i % std::min<size_t>(frame.size(), 8)]); };
  const uint8_t a = attr.value_or(Standard());
  Screen& s = screen_;
  // The inside is filled only when there is at least one interior row and one interior column.
  if (frame.size() >= 9 && bottom - top >= 2 && right - left >= 2)
    s.Fill(top + 1, left + 1, bottom - 1, right - 1, static_cast<uint8_t>(frame[8]), a);
  // A box one row high or one column wide keeps its top and left pieces.
  const bool has_bottom = bottom > top, has_right = right > left;
  // Edges are drawn first and corners last, so each corner byte stays at its corner.
  s.Fill(top, left + 1, top, right - 1, piece(1), a);
  if (has_bottom) s.Fill(bottom, left + 1, bottom, right - 1, piece(5), a);
  s.Fill(top + 1, left, bottom - 1, left, piece(7), a);
  if (has_right) s.Fill(top + 1, right, bottom - 1, right, piece(3), a);
  s.Fill(top, left, top, left, piece(0), a);
  if (has_right) s.Fill(top, right, top, right, piece(2), a);
  if (has_bottom && has_right) s.Fill(bottom, right, bottom, right, piece(4), a);
  if (has_bottom) s.Fill(bottom, left, bottom, left, piece(6), a);
  Touched();
}

Screen::Saved Console::Save(int top, int left, int bottom, int right) const {
  return screen_.Save(top, left, bottom, right);
}

void Console::Restore(const Screen::Saved& saved) {
  screen_.Restore(saved);
  Touched();
}

void Console::SetCursor(bool on) { screen_.cursor_visible = on; }

void Console::SetPos(int row, int col) {
  screen_.cursor_row = row;
  screen_.cursor_col = col;
}

void Console::DispBegin() { ++burst_depth_; }

void Console::DispEnd() {
  // An unbalanced DispEnd is ignored, so the depth never goes below zero.
  if (burst_depth_ == 0) return;
  if (--burst_depth_ == 0) Refresh();
}

void Console::Tone(double frequency, double duration) {
  // The model is presented first, so the screen is up to date while the tone plays.
  Refresh();
  backend_->Tone(frequency, duration);
}

void Console::Refresh() {
  backend_->Present(screen_);
  last_present_us_ = NowUs();
}

void Console::Touched() {
  // Inside a burst nothing is presented; DispEnd presents once when the outermost burst closes.
  if (burst_depth_ > 0) return;
  const int64_t now = NowUs();
  if (now - last_present_us_ >= kProgressIntervalUs) {
    backend_->Present(screen_);
    last_present_us_ = now;
  }
}

int Console::InKey(double seconds) {
  // Stuffed keys are returned without presenting the model or calling the back end.
  if (!typeahead_.empty()) {
    last_key_ = typeahead_.front();
    typeahead_.pop_front();
    return last_key_;
  }
  Refresh();
  last_key_ = 0;  // a time-out, or an exception out of the read, leaves no key
  last_key_ = backend_->ReadKey(TimeoutMs(seconds));
  return last_key_;
}

int Console::PollKey() {
  if (!typeahead_.empty()) {
    last_key_ = typeahead_.front();
    typeahead_.pop_front();
    return last_key_;
  }
  Refresh();
  last_key_ = backend_->ReadKey(0);
  return last_key_;
}

int Console::WaitKey(double seconds) {
  const int timeout = TimeoutMs(seconds);
  // The deadline is fixed once at the start, so time spent in bound actions counts against the
  // wait. It is only read when timeout > 0.
  const int64_t deadline = NowUs() + int64_t(timeout) * 1000;
  for (;;) {
    double left = 0;
    if (timeout > 0) {
      const int64_t remaining = deadline - NowUs();
      if (remaining <= 0) return last_key_ = 0;
      left = double(remaining) / 1e6;
    }
    const int k = InKey(left);
    // A time-out, or a key that is unbound or whose action is already running, ends the wait. A
    // key that runs its action loops back to read again.
    if (k == 0 || !RunBinding(k)) return k;
  }
}

void Console::Stuff(const std::vector<int>& keys) { typeahead_.insert(typeahead_.end(), keys.begin(), keys.end()); }

void Console::ClearTypeahead() { typeahead_.clear(); }

void Console::SetKey(int key, Action action) {
  if (action)
    bindings_[key] = std::make_shared<const Action>(std::move(action));
  else
    bindings_.erase(key);
}

void Console::UnsetKey(int key) { bindings_.erase(key); }

const Console::Action* Console::KeyBinding(int key) const {
  const auto it = bindings_.find(key);
  return it == bindings_.end() ? nullptr : it->second.get();
}

Console::Binding Console::TakeBinding(int key) const {
  const auto it = bindings_.find(key);
  return it == bindings_.end() ? nullptr : it->second;
}

void Console::Rebind(int key, Binding binding) {
  if (binding)
    bindings_[key] = std::move(binding);
  else
    bindings_.erase(key);
}

bool Console::RunBinding(int key) {
  const auto it = bindings_.find(key);
  // The guard checks the action's pointer, not the key, so a new action bound to this key can
  // still run.
  if (it == bindings_.end() || running_.count(it->second.get())) return false;
  // The action may rebind or unbind its own key: hold it while it runs.
  const Binding action = it->second;
  // The destructor removes the mark even when the action throws, so the key works again
  // afterwards.
  struct Running {
    std::set<const Action*>& set;
    const Action* action;
    ~Running() { set.erase(action); }
  } running{running_, action.get()};
  running_.insert(action.get());
  (*action)();
  return true;
}

void Console::SetMouse(bool on) { backend_->EnableMouse(on); }
int Console::MouseRow() const { return backend_->MouseRow(); }
int Console::MouseCol() const { return backend_->MouseCol(); }

}  // namespace veldor::console
