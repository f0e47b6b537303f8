#pragma once
// A console on the headless back end for the widget tests.

#include <memory>
#include <string>
#include <string_view>

#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/console/keys.h"

namespace veldor::console {

// A console that plays a key script; the screen model is read back with At().
struct Rig {
  explicit Rig(std::string_view script = "") : con(Make(script, &device)) {}

  static std::unique_ptr<Backend> Make(std::string_view script, HeadlessBackend** out) {
    HeadlessBackend::Options options;
    options.sleep = false;
    auto b = std::make_unique<HeadlessBackend>(Keys(script), options);
    *out = b.get();
    return b;
  }

  // len bytes of the screen model from (row, col).
  std::string At(int row, int col, int len) const { return con.screen().Text(row, col, len); }
  uint8_t AttrAt(int row, int col) const { return con.screen().at(row, col).attr; }
  size_t Beeps() const { return device->tones().size(); }

  HeadlessBackend* device = nullptr;
  Console con;
};

}  // namespace veldor::console
