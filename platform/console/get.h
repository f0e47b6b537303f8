#pragma once
// Input fields read together on a form.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/value.h"
#include "platform/console/console.h"
#include "platform/console/field_buffer.h"

namespace veldor::console {

// An input field: a value reached through a getter/setter pair (a field of
// the current record, a variable...), shown at (row, col) through a picture.
// The console never sees where the value lives.
class Get {
 public:
  using Getter = std::function<Value()>;
  using Setter = std::function<void(const Value&)>;
  using Check = std::function<bool()>;

  // Captures the console's colours in force: a field keeps the colours of
  // the moment it was placed on the form.
  Get(Console& con, int row, int col, Getter get, Setter set, std::string picture);

  // The validation, run after the edited value was assigned, whenever the
  // field is left forward or backward (not on Esc).  False keeps the cursor
  // in the field and puts back the value the field held before, so a
  // refused value is never left assigned.  Returns *this.
  Get& Valid(Check valid);
  // The pre-condition: when it answers false the field is skipped.
  Get& When(Check when);
  // The field width when the value does not tell it (see FieldBuffer); the
  // field is shown again, and what a wider former showing covered beyond it
  // is blanked.
  Get& Width(int width);

  // Shows the current value; focused shows it in the enhanced colour (the
  // standard one when the intensity setting is off), unfocused in the
  // unselected colour (standard when intensity is off).
  void Display(bool focused = false);

  int row() const { return row_; }
  int col() const { return col_; }
  const std::string& picture() const { return picture_; }
  Value value() const { return get_ ? get_() : Value(); }

 private:
  friend class GetList;
  FieldBuffer MakeBuffer() const { return FieldBuffer(value(), picture_, width_); }
  void Show(const FieldBuffer& buffer, bool focused);

  Console* con_;
  int row_, col_;
  Getter get_;
  Setter set_;
  std::string picture_;
  Check valid_;
  Check when_;
  int width_ = 0;
  uint8_t standard_, enhanced_, unselected_;  // colours when the field was placed
};

// The fields of a form, edited together by Read() (the classic READ):
//
//  - Enter or Down go to the next field, Up (and Shift-Tab) to the previous;
//    Enter or Down on the last field end the read;
//  - typing the last position of a field goes on to the next one, unless the
//    confirm setting is on (then a character typed into a full field beeps);
//  - Page Up, Page Down and Ctrl-W end the read after the current field's
//    validation passed;
//  - Esc, when allowed, ends the read abandoning the field being edited
//    (fields already left keep what was assigned to them);
//  - Ins toggles the insert setting, shown as "Ins" at row 0, column 60
//    when the scoreboard setting is on;
//  - a date that does not exist beeps and keeps the cursor in the field;
//  - a bound key runs its action (the read is a wait state).
// A field's value is assigned when the field is left (before its
// validation runs, so that validations can read the field itself); a value
// the validation refuses is taken back, and a read left by Esc afterwards
// leaves the field as it was.
class GetList {
 public:
  explicit GetList(Console& con) : con_(con) {}

  // Adds a field and shows it (unfocused).  The returned reference stays
  // valid until Clear() or the end of Read().
  Get& Add(int row, int col, Get::Getter get, Get::Setter set, std::string_view picture = {});
  // A field on a variable; var must outlive the read.
  Get& AddVar(int row, int col, Value& var, std::string_view picture = {});

  // Edits the fields until the read ends, then clears the list.  Returns
  // updated(): true when any field was changed.  The key that ended the read
  // is the console's LastKey().  With no field whose pre-condition holds,
  // returns at once.
  bool Read();

  // Drops the pending fields without reading them (they stay on screen).
  void Clear() { gets_.clear(); }
  // Called by a bound key's action during Read(): once the action returns,
  // the read ends as Esc would end it, the field being edited not assigned
  // (it is shown again with its value, which the action may have set),
  // whether or not Esc is allowed.
  void Terminate() { terminate_ = true; }

  bool updated() const { return updated_; }
  size_t size() const { return gets_.size(); }
  Get& operator[](size_t i) { return *gets_[i]; }

  // Whether Esc ends a read (true at start).
  void set_escape(bool allowed) { escape_ = allowed; }
  bool escape() const { return escape_; }

  static constexpr int kScoreRow = 0, kScoreCol = 60;  // where "Ins" shows

 private:
  enum class Exit { kNone, kNext, kPrev, kEnd, kAbandon };
  Exit Edit(Get& g);
  int Next(int from) const;  // next field after from whose pre-condition holds, or -1
  int Prev(int from) const;
  void Scoreboard();

  Console& con_;
  std::vector<std::unique_ptr<Get>> gets_;
  bool updated_ = false;
  bool escape_ = true;
  bool terminate_ = false;  // a key action ended the read in progress
};

}  // namespace veldor::console
