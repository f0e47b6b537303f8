/*
 * Plays a queue of keys and clicks back in order through ReadKey, and records what Present and
 * Tone are given so a test can inspect them afterwards.
 */
#include "platform/console/headless.h"

#include <chrono>
#include <thread>

namespace veldor::console {

HeadlessBackend::HeadlessBackend() : HeadlessBackend(std::vector<int>{}, Options{}) {}

HeadlessBackend::HeadlessBackend(std::vector<int> keys) : HeadlessBackend(std::move(keys), Options{}) {}

HeadlessBackend::HeadlessBackend(std::vector<int> keys, Options options) : options_(options) { AddKeys(keys); }

void HeadlessBackend::AddKeys(const std::vector<int>& keys) {
  for (int k : keys) script_.push_back(Event{k});
}

void HeadlessBackend::AddClick(int click_key, int row, int col) { script_.push_back(Event{click_key, row, col}); }

void HeadlessBackend::Present(const Screen& s) {
  presented_ = s;
  ++present_count_;
}

int HeadlessBackend::ReadKey(int timeout_ms) {
  if (script_.empty()) {
    // A wait without limit could never return, so it throws to end the scripted run, while a timed
    // wait gives 0 for no key.
    if (timeout_ms < 0) throw KeysExhausted();
    if (options_.sleep && timeout_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
    return 0;
  }
  const Event e = script_.front();
  script_.pop_front();
  // Only clicks carry a cell, so plain keys leave the last mouse position as it was.
  if (e.row >= 0) {
    mouse_row_ = e.row;
    mouse_col_ = e.col;
  }
  return e.key;
}

void HeadlessBackend::Tone(double frequency, double duration) { tones_.push_back(ToneRecord{frequency, duration}); }

}  // namespace veldor::console
