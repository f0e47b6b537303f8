#include "platform/console/key_reader.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/common/cp850.h"
#include "platform/console/keys.h"

namespace veldor::console {
namespace {

constexpr int kEscByte = 0x1B;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool IsParam(int b) { return b >= 0x30 && b <= 0x3F; }
bool IsIntermediate(int b) { return b >= 0x20 && b <= 0x2F; }
bool IsFinal(int b) { return b >= 0x40 && b <= 0x7E; }

// The numbers of a parameter string ("1;5" -> {1, 5}); an empty one is 0.
std::vector<int> Numbers(const std::string& params) {
  std::vector<int> out{0};
  for (char c : params) {
    if (c == ';' || c == ':') {
      out.push_back(0);
    } else if (c >= '0' && c <= '9') {
      out.back() = std::min(out.back() * 10 + (c - '0'), 100000);
    }
  }
  return out;
}

// Modifier bits of an xterm modifier parameter (1 + shift 1, alt 2, ctrl 4).
bool HasCtrl(int modifier) { return modifier > 1 && ((modifier - 1) & 4) != 0; }

// The editing and function keys numbered in "ESC [ n ~" (and rxvt's ^ $ @
// forms), without modifiers; function keys the table lacks (F11, F12) are 0.
int TildeKey(int n) {
  switch (n) {
    case 1:
    case 7: return key::kHome;
    case 2: return key::kIns;
    case 3: return key::kDel;
    case 4:
    case 8: return key::kEnd;
    case 5: return key::kPgUp;
    case 6: return key::kPgDn;
    default: break;
  }
  if (n >= 11 && n <= 15) return key::F(n - 10);
  if (n >= 17 && n <= 21) return key::F(n - 11);
  return 0;
}

bool IsFunctionKey(int k) { return k == key::kF1 || (k <= key::kF2 && k >= key::kF10); }

// The Ctrl form of a key where the key table has one.
int WithCtrl(int k) {
  switch (k) {
    case key::kLeft: return key::kCtrlLeft;
    case key::kRight: return key::kCtrlRight;
    case key::kHome: return key::kCtrlHome;
    case key::kEnd: return key::kCtrlEnd;
    case key::kPgUp: return key::kCtrlPgUp;
    case key::kPgDn: return key::kCtrlPgDn;
    default: return k;
  }
}

// A key with its modifiers: Ctrl gives the Ctrl form where the table has
// one, Shift and Alt the key itself; a function key with any modifier is
// no key of the table.
int Modified(int k, int modifier) {
  if (modifier <= 1) return k;
  if (IsFunctionKey(k)) return 0;
  return HasCtrl(modifier) ? WithCtrl(k) : k;
}

// The cursor keys and the like by their final byte, shared by CSI and SS3.
int CursorKey(char final_byte) {
  switch (final_byte) {
    case 'A': return key::kUp;
    case 'B': return key::kDown;
    case 'C': return key::kRight;
    case 'D': return key::kLeft;
    case 'H': return key::kHome;
    case 'F': return key::kEnd;
    case 'P': return key::kF1;
    case 'Q': return key::kF2;
    case 'R': return key::kF3;
    case 'S': return key::kF4;
    default: return 0;
  }
}

}  // namespace

KeyReader::KeyReader(ByteSource& source, std::map<std::string, int> known, int delay_ms)
    : source_(source), known_(std::move(known)), delay_ms_(std::max(delay_ms, 1)) {}

int KeyReader::Next(int timeout_ms) {
  if (!back_.empty()) {
    const int b = back_.front();
    back_.pop_front();
    return b;
  }
  return source_.Next(timeout_ms);
}

KeyReader::Kind KeyReader::Read(int timeout_ms) {
  const int64_t deadline = timeout_ms < 0 ? 0 : NowMs() + timeout_ms;
  for (;;) {
    const int wait = timeout_ms < 0 ? -1 : int(std::max<int64_t>(0, deadline - NowMs()));
    const int b = Next(wait);
    if (b == ByteSource::kNone) return Kind::kTimeout;
    int k = 0;
    if (b == kEscByte) {
      const int next = Next(delay_ms_);
      if (next == ByteSource::kNone) {
        k = key::kEsc;
      } else if (next == '[' || next == 'O') {
        k = Sequence(next);
      } else if (next == kEscByte) {
        // Esc before a sequence is its Alt form (rxvt); before anything
        // else, Esc was pressed and the second one starts afresh.
        const int after = Next(delay_ms_);
        if (after == '[' || after == 'O') {
          k = Sequence(after);
        } else {
          if (after != ByteSource::kNone) back_.push_front(after);
          back_.push_front(kEscByte);
          k = key::kEsc;
        }
      } else if (next >= 0x80) {
        bool refused = false;
        Utf8(next, refused);  // Alt with a letter: no key of the table
      }
      // Alt with any other key: no key of the table either, dropped.
    } else if (b >= 0x80) {
      bool refused = false;
      k = Utf8(b, refused);
      if (refused) return Kind::kRefused;
    } else {
      switch (b) {
        case '\r':
        case '\n': k = key::kEnter; break;
        case 0x7F: k = key::kBackspace; break;  // what most terminals send for Backspace
        default: k = b; break;                  // 0 (Ctrl-Space) is no key
      }
    }
    if (k != 0) {
      key_ = k;
      return Kind::kKey;
    }
  }
}

int KeyReader::Utf8(int lead, bool& refused) {
  int need = 0;
  char32_t cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    cp = char32_t(lead & 0x1F);
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    cp = char32_t(lead & 0x0F);
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    cp = char32_t(lead & 0x07);
  } else {
    refused = true;  // a stray continuation byte or no UTF-8 at all
    return 0;
  }
  for (int i = 0; i < need; ++i) {
    const int b = Next(delay_ms_);
    if (b == ByteSource::kNone || (b & 0xC0) != 0x80) {
      if (b != ByteSource::kNone) back_.push_front(b);
      refused = true;
      return 0;
    }
    cp = (cp << 6) | char32_t(b & 0x3F);
  }
  // Only the letters and signs of the upper half: the screen glyphs of the
  // control bytes ("☺" is byte 1) are not typed as control keys.
  const int byte = cp850::FromUnicode(cp);
  if (byte < 0x80) {
    refused = true;
    return 0;
  }
  return byte;
}

int KeyReader::Sequence(int first) {
  std::string bytes{char(kEscByte), char(first)};
  std::string params, intermediates;
  // A byte that cannot belong to the sequence ends it unread: the sequence
  // is dropped and that byte is read again as what it is.
  const auto drop = [&](int b) {
    if (b != ByteSource::kNone) back_.push_front(b);
    return 0;
  };
  int b = Next(delay_ms_);
  if (first == '[' && b == '[') {
    // The Linux console's F1-F5: ESC [ [ A..E.
    const int c = Next(delay_ms_);
    if (!IsFinal(c)) return drop(c);
    bytes += '[';
    bytes += char(c);
    if (const auto it = known_.find(bytes); it != known_.end()) return it->second;
    return c >= 'A' && c <= 'E' ? key::F(c - 'A' + 1) : 0;
  }
  if (first == '[' && b == 'M') {
    // A click in the oldest encoding: three bytes, each 32 more than its value.
    int v[3];
    for (int& x : v) {
      x = Next(delay_ms_);
      if (x == ByteSource::kNone) return 0;
    }
    return Mouse(v[0] - 32, v[1] - 32, v[2] - 32, ((v[0] - 32) & 3) != 3);
  }
  while (IsParam(b)) {
    params += char(b);
    b = Next(delay_ms_);
  }
  // rxvt ends its Shift forms with "$" where a final byte would stand.
  const bool rxvt_shift = first == '[' && b == '$' && !params.empty();
  while (!rxvt_shift && IsIntermediate(b)) {
    intermediates += char(b);
    b = Next(delay_ms_);
  }
  if (!rxvt_shift && !IsFinal(b)) return drop(b);
  const char final_byte = char(b);
  // A click report cut short before its final byte: what came after it is
  // a key of its own.
  if (first == '[' && !params.empty() && params[0] == '<' && final_byte != 'M' && final_byte != 'm') return drop(b);
  bytes += params + intermediates + final_byte;
  if (const auto it = known_.find(bytes); it != known_.end()) return it->second;
  if (!intermediates.empty()) return 0;
  return first == '[' ? Csi(params, final_byte) : Ss3(params, final_byte);
}

int KeyReader::Csi(const std::string& params, char final_byte) {
  if (!params.empty() && (params[0] == '<' || params[0] == '=' || params[0] == '>' || params[0] == '?')) {
    if (params[0] == '<' && (final_byte == 'M' || final_byte == 'm')) {
      const std::vector<int> n = Numbers(params.substr(1));
      if (n.size() < 3) return 0;
      return Mouse(n[0], n[1], n[2], final_byte == 'M');
    }
    return 0;  // private sequences carry no key
  }
  const std::vector<int> n = Numbers(params);
  const int first = n[0] == 0 ? 1 : n[0];
  const int modifier = n.size() > 1 ? n[1] : 1;
  switch (final_byte) {
    case '~': return Modified(TildeKey(first), modifier);
    case '^': return Modified(TildeKey(first), 5);  // rxvt: Ctrl
    case '@': return Modified(TildeKey(first), 6);  // rxvt: Ctrl and Shift
    case '$': return Modified(TildeKey(first), 2);  // rxvt: Shift
    case 'Z': return key::kShiftTab;
    case 'a': return key::kUp;  // rxvt: Shift and an arrow
    case 'b': return key::kDown;
    case 'c': return key::kRight;
    case 'd': return key::kLeft;
    case 'u': {
      // A key by its character code, with modifiers.
      if (first == 13) return key::kEnter;
      if (first == 9) return HasCtrl(modifier) ? 0 : (modifier == 2 ? key::kShiftTab : key::kTab);
      if (first == 27) return key::kEsc;
      if (first == 127 || first == 8) return key::kBackspace;
      if (first >= 32 && first < 127) {
        if (!HasCtrl(modifier)) return first;
        return key::Ctrl(char(first));
      }
      return 0;
    }
    default: break;
  }
  // Cursor keys, and F1-F4 in their modified form "ESC [ 1 ; m P".
  if (n.size() == 1 && n[0] > 1) return 0;  // "ESC [ 2 A" is a movement, not a key
  return Modified(CursorKey(final_byte), modifier);
}

int KeyReader::Ss3(const std::string& params, char final_byte) {
  // Old terminals put the modifier before the final byte: "ESC O 5 C".
  const std::vector<int> n = Numbers(params);
  const int modifier = params.empty() ? 1 : n.back();
  switch (final_byte) {
    case 'M': return key::kEnter;  // the keypad's Enter
    case 'I': return key::kTab;
    case 'a': return key::kUp;  // rxvt: Ctrl and an arrow
    case 'b': return key::kDown;
    case 'c': return key::kCtrlRight;
    case 'd': return key::kCtrlLeft;
    case 'j': return '*';  // the keypad in application mode
    case 'k': return '+';
    case 'l': return ',';
    case 'm': return '-';
    case 'n': return '.';
    case 'o': return '/';
    case 'X': return '=';
    default: break;
  }
  if (final_byte >= 'p' && final_byte <= 'y') return '0' + (final_byte - 'p');
  return Modified(CursorKey(final_byte), modifier);
}

int KeyReader::Mouse(int button, int col, int row, bool press) {
  // Only presses of the left and right buttons; moves, wheels and
  // releases are no keys.
  if (!press || (button & (32 | 64 | 128)) != 0) return 0;
  const int which = button & 3;
  if (which != 0 && which != 2) return 0;
  if (row < 1 || col < 1) return 0;
  mouse_row_ = row - 1;
  mouse_col_ = col - 1;
  return which == 0 ? key::kLeftClick : key::kRightClick;
}

}  // namespace veldor::console
