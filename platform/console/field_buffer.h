#pragma once
// The text of one input field while it is edited.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/common/value.h"
#include "platform/console/picture.h"

namespace veldor::console {

// The edit buffer of an input field: the value written through its picture,
// one byte per template position, a cursor that only stands on positions
// that hold typed characters, and the rules of what may be typed where.
//
// Typing rules chosen for this console:
//  - a number is cleared by the first character typed (digit, sign, point or
//    blank) before any other key, and then typed from the left; the point
//    moves the typed integer part to the right of its positions and the
//    cursor to the decimals.  On leaving, the number is written right-aligned
//    with its decimals again.
//  - a text is cleared by the first typed character only under the "K"
//    function; otherwise typing overwrites (or inserts) at the cursor.
//  - in insert mode a character is refused when the position it would push
//    out of the field holds something other than a blank.
class FieldBuffer {
 public:
  // What Type() did with a character.
  enum class Typed {
    kAccepted,  // stored; the cursor moved to the next position
    kFilled,    // stored in the last position: the field is full
    kRefused,   // not allowed at this position; nothing changed
    kPastEnd,   // typed after the field was full; nothing changed
  };

  // A buffer for value through picture.  width is the field width when the
  // value alone does not tell it: the digits, point and decimals of a number
  // without template (0: ten integer positions and the value's decimals), or
  // the length of a text longer than its value (0: the value's length).
  FieldBuffer(const Value& value, std::string_view picture, int width = 0);

  // Types byte ch (32..255) at the cursor, inserting when insert is true.
  Typed Type(uint8_t ch, bool insert);

  // Cursor moves; each stays put at the end it cannot pass.
  void Left();
  void Right();
  void Home();
  void End();  // after the last non-blank character (the last position at most)
  void WordLeft();
  void WordRight();

  // Editing at the cursor.
  void Backspace();        // removes the character left of the cursor
  void Delete();           // removes the character under the cursor
  void DeleteWordRight();  // removes the word at the cursor and the blanks after it
  void ClearToEnd();       // blanks from the cursor to the end of the field
  void Undo();             // back to the value the buffer was made from

  // True once any edit changed the buffer (even back to the same text).
  bool changed() const { return changed_; }
  // False when the text cannot become a value: a date that does not exist.
  bool Acceptable() const;
  // The value the text stands for, of the type of the original value.  A text
  // longer than its template keeps its characters past the template.
  Value ToValue() const;

  const std::string& text() const { return buf_; }
  int pos() const { return pos_; }

  // The columns shown: the whole buffer, or the "S" window that follows the
  // cursor over a longer buffer.
  std::string Shown() const;
  // The cursor's column within Shown().
  int ShownCursor() const { return pos_ - WindowStart(); }

 private:
  bool Editable(int i) const;
  int FirstEditable() const;
  int NextEditable(int i) const;  // first editable position after i, or -1
  int PrevEditable(int i) const;  // last editable position before i, or -1
  int RunEnd(int i) const;        // last position of the editable run holding i
  bool Accepts(int i, uint8_t ch, uint8_t* stored) const;
  void Point();  // the decimal point typed into a number
  void Clear();
  int WindowStart() const;

  ValueType type_;
  Value original_;
  Picture picture_;
  std::string mask_;  // one template character per buffer position
  std::string buf_;
  std::string start_;  // buf_ as it was made, for Undo
  int pos_ = 0;
  int decimals_ = 0;  // of a number: the template's decimals
  bool changed_ = false;
  bool fresh_ = true;       // no key has been applied yet
  bool full_ = false;       // the last position was typed
  mutable int window_ = 0;  // first position shown under "S"
};

}  // namespace veldor::console
