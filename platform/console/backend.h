#pragma once
// Where the screen is shown and keys come from.

#include "platform/console/screen.h"

namespace veldor::console {

// A device for the console: a real terminal or a script for tests.
class Backend {
 public:
  virtual ~Backend() = default;

  // Shows the model.  The terminal redraws only the cells changed since the
  // last call.
  virtual void Present(const Screen& s) = 0;

  // The next key (codes of keys.h).  timeout_ms < 0 waits without limit;
  // otherwise returns 0 when the time-out passed without a key.
  virtual int ReadKey(int timeout_ms) = 0;

  // Sounds a tone of frequency (Hz) for duration (in eighteenths of a second,
  // as the classic tone call counts).
  virtual void Tone(double frequency, double duration) = 0;

  // True when the device shows colours.
  virtual bool IsColor() const = 0;

  // The cell of the last mouse click (-1 before any click).
  virtual int MouseRow() const = 0;
  virtual int MouseCol() const = 0;

  // Switches reporting of mouse clicks as keys on or off (off at start).
  virtual void EnableMouse(bool on) { (void)on; }
};

}  // namespace veldor::console
