/*
 * Draws input fields and runs the form read. A Get reaches its value only through its getter and
 * setter, and draws itself through a FieldBuffer made fresh from that value. GetList owns the
 * fields, steps between them by their pre-conditions in Read, and hands each visit to Edit. Edit
 * keeps one buffer for the visit and lets bound keys run before any editing. On leaving a field it
 * assigns the value, validates it and takes a refused value back. Read clears the list when it
 * ends.
 */
#include "platform/console/get.h"

namespace veldor::console {
namespace {

constexpr double kBeepFrequency = 880, kBeepDuration = 1;

bool IsTyped(int key) { return key >= 32 && key <= 255; }

}  // namespace

Get::Get(Console& con, int row, int col, Getter get, Setter set, std::string picture)
    : con_(&con),
      row_(row),
      col_(col),
      get_(std::move(get)),
      set_(std::move(set)),
      picture_(std::move(picture)),
      standard_(con.Standard()),
      enhanced_(con.Enhanced()),
      unselected_(con.Unselected()) {}

Get& Get::Valid(Check valid) {
  valid_ = std::move(valid);
  return *this;
}

Get& Get::When(Check when) {
  when_ = std::move(when);
  return *this;
}

Get& Get::Width(int width) {
  // Measured before width_ changes, because MakeBuffer reads width_.
  const size_t before = MakeBuffer().Shown().size();
  width_ = width;
  const FieldBuffer buffer = MakeBuffer();
  // The field was drawn at its former width when it was placed: what it no
  // longer covers is blanked, so no stale copy stays beside it.
  const size_t after = buffer.Shown().size();
  if (after < before) con_->Say(row_, col_ + int(after), std::string(before - after, ' '), standard_);
  Show(buffer, false);
  return *this;
}

void Get::Show(const FieldBuffer& buffer, bool focused) {
  const bool bright = con_->settings().intensity;
  const uint8_t a = !bright ? standard_ : focused ? enhanced_ : unselected_;
  con_->Say(row_, col_, buffer.Shown(), a);
  con_->SetPos(row_, col_ + buffer.ShownCursor());
}

void Get::Display(bool focused) { Show(MakeBuffer(), focused); }

Get& GetList::Add(int row, int col, Get::Getter get, Get::Setter set, std::string_view picture) {
  gets_.push_back(std::make_unique<Get>(con_, row, col, std::move(get), std::move(set), std::string(picture)));
  gets_.back()->Display();
  return *gets_.back();
}

Get& GetList::AddVar(int row, int col, Value& var, std::string_view picture) {
  // Both lambdas hold var by reference, so the read writes straight into the caller's variable.
  return Add(
      row, col, [&var] { return var; }, [&var](const Value& v) { var = v; }, picture);
}

int GetList::Next(int from) const {
  for (int i = from + 1; i < int(gets_.size()); ++i)
    if (!gets_[i]->when_ || gets_[i]->when_()) return i;
  return -1;
}

int GetList::Prev(int from) const {
  for (int i = from - 1; i >= 0; --i)
    if (!gets_[i]->when_ || gets_[i]->when_()) return i;
  return -1;
}

void GetList::Scoreboard() {
  if (!con_.settings().scoreboard) return;
  con_.Say(kScoreRow, kScoreCol, con_.settings().insert ? "Ins" : "   ", con_.Standard());
}

bool GetList::Read() {
  updated_ = false;
  terminate_ = false;
  // Saved before any Edit can write "Ins" there, and put back only when the scoreboard setting is
  // on at the end.
  const Screen::Saved score = con_.Save(kScoreRow, kScoreCol, kScoreRow, kScoreCol + 2);
  int i = Next(-1);
  while (i >= 0) {
    const Exit exit = Edit(*gets_[i]);
    if (exit == Exit::kNext) {
      // Next past the last field gives -1 and ends the read, while Up on the first field keeps i
      // and edits that field again.
      i = Next(i);
    } else if (exit == Exit::kPrev) {
      const int p = Prev(i);
      if (p >= 0) i = p;
    } else {
      break;
    }
  }
  if (con_.settings().scoreboard) con_.Restore(score);
  gets_.clear();
  // Reset here too, so an action that ended this read cannot end the next one.
  terminate_ = false;
  return updated_;
}

GetList::Exit GetList::Edit(Get& g) {
  FieldBuffer buf = g.MakeBuffer();
  bool refused = false;  // the buffer holds a refused value, not the field's
  Scoreboard();
  for (;;) {
    // Redrawn before each key, which also puts the screen cursor at the buffer's cursor.
    g.Show(buf, true);
    // The wait state of WaitKey, unrolled so that an action may end the read.
    const int k = con_.InKey(0);
    // A bound key runs its action instead of being edited; an action that called Terminate ends
    // the read without assigning the field.
    if (con_.RunBinding(k)) {
      if (terminate_) {
        g.Display();
        return Exit::kAbandon;
      }
      continue;
    }
    Exit exit = Exit::kNone;
    if (IsTyped(k)) {
      switch (buf.Type(uint8_t(k), con_.settings().insert)) {
        case FieldBuffer::Typed::kFilled:
          // Under confirm the field waits for Enter, and the next character typed comes back as
          // kPastEnd and beeps.
          if (!con_.settings().confirm) exit = Exit::kNext;
          break;
        case FieldBuffer::Typed::kPastEnd: con_.Tone(kBeepFrequency, kBeepDuration); break;
        default: break;
      }
    } else {
      switch (k) {
        case key::kEnter:
        case key::kDown:
        case key::kTab: exit = Exit::kNext; break;
        case key::kUp:
        case key::kShiftTab: exit = Exit::kPrev; break;
        case key::kPgUp:
        case key::kPgDn:
        case key::kCtrlW: exit = Exit::kEnd; break;
        case key::kEsc:
          if (escape_) exit = Exit::kAbandon;
          break;
        case key::kLeft: buf.Left(); break;
        case key::kRight: buf.Right(); break;
        case key::kHome: buf.Home(); break;
        case key::kEnd: buf.End(); break;
        case key::kCtrlLeft: buf.WordLeft(); break;
        case key::kCtrlRight: buf.WordRight(); break;
        case key::kBackspace: buf.Backspace(); break;
        case key::kDel: buf.Delete(); break;
        case key::kCtrlT: buf.DeleteWordRight(); break;
        case key::kCtrlY: buf.ClearToEnd(); break;
        case key::kCtrlU: buf.Undo(); break;
        case key::kIns:
          con_.settings().insert = !con_.settings().insert;
          Scoreboard();
          break;
        default: break;
      }
    }
    if (exit == Exit::kNone) continue;
    if (exit == Exit::kAbandon) {
      g.Display();
      return exit;
    }
    // Only dates fail here; the cursor stays in the field whatever exit was asked for.
    if (!buf.Acceptable()) {
      con_.Tone(kBeepFrequency, kBeepDuration);
      continue;
    }
    if ((buf.changed() || refused) && g.set_) {
      // The validation reads the field itself, so the edited value is put
      // there for it to judge; a refused value is taken back at once, so it
      // never stays in a record or reaches a search. Editing starts again
      // from what was typed.
      const Value before = g.value();
      const Value typed = buf.ToValue();
      g.set_(typed);
      if (g.valid_ && !g.valid_()) {
        g.set_(before);
        // The buffer is rebuilt from the typed value so editing resumes from it. refused then
        // forces assignment and validation on the next exit, since the new buffer reports no
        // change.
        buf = FieldBuffer(typed, g.picture_, g.width_);
        refused = true;
        continue;
      }
      updated_ = true;
    } else if (g.valid_ && !g.valid_()) {
      continue;
    }
    // Redrawn unfocused from the value the getter now gives.
    g.Display();
    return exit;
  }
}

}  // namespace veldor::console
