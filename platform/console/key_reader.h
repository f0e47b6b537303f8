#pragma once
// The bytes a terminal sends turned into the keys of keys.h.
//
// An escape sequence is read whole by its grammar, whatever the terminal's
// description lists: CSI (ESC [, parameters 0x30-0x3F, intermediates
// 0x20-0x2F, a final byte 0x40-0x7E) and SS3 (ESC O and one byte, an old
// modifier digit allowed before it). The sequences every xterm-like
// terminal sends are known for every terminal type; the terminal's own
// (its description's key strings) are tried first. A sequence still
// unknown, or cut short by the time-out, is dropped whole: it never reads
// as Esc and letters, and the byte that broke it is read as itself. A lone
// Esc is told from the start of a sequence by a short wait for the next
// byte.

#include <deque>
#include <map>
#include <stdexcept>
#include <string>

namespace veldor::console {

// Thrown by a key wait when the input has ended (end of file, a terminal
// that went away): the program ends, unwinding as from any failure.
class InputClosed : public std::runtime_error {
 public:
  InputClosed() : std::runtime_error("the keyboard input is closed") {}
};

// Where a key reader takes its bytes from.
class ByteSource {
 public:
  static constexpr int kNone = -1;  // no byte within the time given
  virtual ~ByteSource() = default;
  // The next byte (0..255), or kNone once timeout_ms passed without one
  // (timeout_ms < 0 waits without limit). Throws InputClosed at the end of
  // the input.
  virtual int Next(int timeout_ms) = 0;
};

class KeyReader {
 public:
  // What Read found.
  enum class Kind {
    kKey,      // a key: key()
    kTimeout,  // nothing within the time given
    kRefused,  // a character code page 850 cannot hold, or cut bytes of one
  };

  // `known`: the terminal's own sequences (bytes -> key code; 0 drops the
  // sequence), tried before the common ones. `delay_ms`: how long a byte
  // of a sequence (and the byte after an Esc) is waited for.
  KeyReader(ByteSource& source, std::map<std::string, int> known, int delay_ms);

  // Reads up to one key. timeout_ms < 0 waits without limit; the time-out
  // counts until the first byte, the rest of a sequence is waited for as
  // the delay says. Dropped sequences are skipped, not returned.
  Kind Read(int timeout_ms);
  int key() const { return key_; }
  // The cell of the last click reported (-1 before any).
  int mouse_row() const { return mouse_row_; }
  int mouse_col() const { return mouse_col_; }

 private:
  int Next(int timeout_ms);  // a byte given back first, then the source
  // After ESC: the key of the sequence, 0 when dropped. `first` is the
  // byte that followed ESC ('[' or 'O').
  int Sequence(int first);
  int Utf8(int lead, bool& refused);
  int Csi(const std::string& params, char final_byte);
  int Ss3(const std::string& params, char final_byte);
  int Mouse(int button, int col, int row, bool press);

  ByteSource& source_;
  std::map<std::string, int> known_;
  int delay_ms_;
  std::deque<int> back_;  // bytes read too far, read again first
  int key_ = 0;
  int mouse_row_ = -1, mouse_col_ = -1;
};

}  // namespace veldor::console
