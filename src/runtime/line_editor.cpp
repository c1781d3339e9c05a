// SPDX-License-Identifier: MIT
#include "runtime/line_editor.h"

#include <algorithm>
#include <cstdint>

#include "platform/ascii.h"

namespace klarwort {
namespace {

enum class Op {
  kNothing,
  kEnterByte,
  kAccept,
  kBackspace,
  kDelete,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kWordLeft,
  kWordRight,
  kDeleteToEnd,
  kDeleteLine,
  kToggleMode,
  kTab,
  kToggleFunctionKeys,
  kCtrlC,
  kLineFeed,
  kBeep,
};

struct Meaning {
  Op op = Op::kNothing;
  unsigned char byte = 0;
};

constexpr std::uint8_t kCtrlOrAlt = modifier::kCtrl | modifier::kAlt;
constexpr std::uint8_t kAnyModifier = modifier::kShift | modifier::kCtrl | modifier::kAlt;

// What a key byte does: the control bytes each have their row in the editing table, the rest
// are entered. 0xE0 and 0xF0 mark the extended keys on the PC and cannot be typed; 0xFD is
// swallowed by the editor.
Meaning meaningOfByte(unsigned char byte) {
  switch (byte) {
    case 0x00: return {Op::kBeep};      // Ctrl+2
    case 0x02: return {Op::kWordLeft};  // Ctrl+B
    case 0x03: return {Op::kCtrlC};
    case 0x05: return {Op::kDeleteToEnd};         // Ctrl+E
    case 0x06: return {Op::kWordRight};           // Ctrl+F
    case 0x07: return {Op::kBeep};                // Ctrl+G
    case 0x08: return {Op::kBackspace};           // Backspace, Ctrl+H
    case 0x09: return {Op::kTab};                 // Tab, Ctrl+I
    case 0x0A: return {Op::kLineFeed};            // Ctrl+J
    case 0x0B: return {Op::kHome};                // Ctrl+K
    case 0x0C: return {Op::kBeep};                // Ctrl+L
    case 0x0D: return {Op::kAccept};              // Enter, Ctrl+M
    case 0x0E: return {Op::kEnd};                 // Ctrl+N
    case 0x12: return {Op::kToggleMode};          // Ctrl+R
    case 0x14: return {Op::kToggleFunctionKeys};  // Ctrl+T
    case 0x15: return {Op::kDeleteLine};          // Ctrl+U
    case 0x1B: return {Op::kDeleteLine};          // Esc
    case 0x1C: return {Op::kRight};               // Ctrl+Backslash
    case 0x1D: return {Op::kLeft};                // Ctrl+]
    case 0x1E: return {Op::kBeep};                // Ctrl+^
    case 0x1F: return {Op::kBeep};                // Ctrl+_
    case 0xE0:
    case 0xF0:
    case 0xFD: return {Op::kNothing};
    default: return {Op::kEnterByte, byte};  // 0x20..0xFF and Ctrl+A, D, O, P, Q, S, V..Z
  }
}

// The PC's keyboard ignores Shift on the cursor keys; with Ctrl or Alt most of them become other
// codes, which the editor either beeps at or ignores.
Meaning meaningOf(const KeyEvent& event) {
  if (event.release) return {};
  const bool ctrl = (event.modifiers & modifier::kCtrl) != 0;
  const bool alt = (event.modifiers & modifier::kAlt) != 0;
  switch (event.key) {
    case Key::kF1:
    case Key::kF2:
    case Key::kF3:
    case Key::kF4:
    case Key::kF5:
    case Key::kF6:
    case Key::kF7:
    case Key::kF8:
    case Key::kF9:
    case Key::kF10:
    case Key::kF11:
    case Key::kF12: return {(event.modifiers & kAnyModifier) != 0 ? Op::kBeep : Op::kNothing};
    case Key::kUp:
    case Key::kDown: return {(event.modifiers & kCtrlOrAlt) != 0 ? Op::kNothing : Op::kBeep};
    case Key::kPageUp:
    case Key::kPageDown: return {alt ? Op::kNothing : Op::kBeep};
    case Key::kHome: return {alt ? Op::kNothing : ctrl ? Op::kBeep : Op::kHome};
    case Key::kEnd: return {alt ? Op::kNothing : ctrl ? Op::kDeleteToEnd : Op::kEnd};
    case Key::kLeft: return {alt ? Op::kNothing : ctrl ? Op::kWordLeft : Op::kLeft};
    case Key::kRight: return {alt ? Op::kNothing : ctrl ? Op::kWordRight : Op::kRight};
    case Key::kInsert:
      return {(event.modifiers & kCtrlOrAlt) != 0 ? Op::kNothing : Op::kToggleMode};
    case Key::kDelete: return {(event.modifiers & kCtrlOrAlt) != 0 ? Op::kNothing : Op::kDelete};
    case Key::kTab:
      if ((event.modifiers & modifier::kShift) != 0) return {Op::kBeep};
      if ((event.modifiers & kCtrlOrAlt) != 0) return {};
      return {Op::kTab};
    case Key::kShift:
    case Key::kCtrl:
    case Key::kAlt:
    // Ctrl+Break never reaches the line: the keyboard hook notes it and the prompt acts on the
    // note.
    case Key::kBreak:
    case Key::kOther: return {};
    case Key::kEnter:
    case Key::kBackspace:
    case Key::kEscape:
    case Key::kCharacter: break;
  }
  if (event.byte) return meaningOfByte(*event.byte);
  if (alt && isAsciiAlnum(event.alt_character)) return {Op::kBeep};
  if (alt) return {};
  // A named key that came without its byte still means what its byte would.
  switch (event.key) {
    case Key::kEnter: return meaningOfByte(0x0D);
    case Key::kBackspace: return meaningOfByte(0x08);
    case Key::kEscape: return meaningOfByte(0x1B);
    default: return {};
  }
}

bool switchesInsertOff(Op op) {
  switch (op) {
    case Op::kAccept:
    case Op::kDeleteLine:
    case Op::kHome:
    case Op::kEnd:
    case Op::kLeft:
    case Op::kRight:
    case Op::kWordLeft:
    case Op::kWordRight:
    case Op::kDeleteToEnd:
    case Op::kCtrlC:
    case Op::kLineFeed: return true;
    default: return false;
  }
}

bool isWordByte(char c) { return isAsciiAlnum(c); }

}  // namespace

KeyOutcome LineEditor::press(const KeyEvent& event) {
  const Meaning meaning = meaningOf(event);
  if (switchesInsertOff(meaning.op)) mode_ = EditMode::kOverwrite;
  KeyOutcome outcome;
  switch (meaning.op) {
    case Op::kNothing:
    case Op::kLineFeed: break;
    case Op::kBeep: outcome.beeps = 1; break;
    case Op::kEnterByte:
      if (!enter(meaning.byte)) outcome.beeps = 1;
      break;
    case Op::kAccept: outcome.action = EditAction::kEnter; break;
    case Op::kBackspace:
      // In front of the first byte Backspace takes the byte at the edit position instead.
      if (position_ > 0) {
        --position_;
        erase(position_, 1);
      } else if (!line_.empty()) {
        erase(0, 1);
      }
      break;
    case Op::kDelete:
      if (position_ < line_.size()) erase(position_, 1);
      break;
    case Op::kLeft:
      if (position_ > 0) --position_;
      break;
    case Op::kRight:
      if (position_ < line_.size()) {
        ++position_;
      } else if (!enter(' ')) {
        outcome.beeps = 1;
      }
      break;
    case Op::kHome: position_ = 0; break;
    case Op::kEnd: position_ = line_.size(); break;
    case Op::kWordLeft:
      while (position_ > 0 && !isWordByte(line_[position_ - 1])) --position_;
      while (position_ > 0 && isWordByte(line_[position_ - 1])) --position_;
      break;
    case Op::kWordRight:
      while (position_ < line_.size() && isWordByte(line_[position_])) ++position_;
      while (position_ < line_.size() && !isWordByte(line_[position_])) ++position_;
      break;
    case Op::kDeleteToEnd: erase(position_, line_.size() - position_); break;
    case Op::kDeleteLine:
      erase(0, line_.size());
      position_ = 0;
      break;
    case Op::kToggleMode:
      mode_ = mode_ == EditMode::kOverwrite ? EditMode::kInsert : EditMode::kOverwrite;
      break;
    case Op::kTab:
      for (std::size_t blanks = 8 - position_ % 8; blanks > 0; --blanks) {
        if (!enter(' ')) ++outcome.beeps;
      }
      break;
    case Op::kToggleFunctionKeys: outcome.action = EditAction::kToggleFunctionKeys; break;
    case Op::kCtrlC:
      position_ = line_.size();
      outcome.action = EditAction::kCtrlC;
      break;
  }
  return outcome;
}

std::optional<Redraw> LineEditor::takeRedraw() {
  if (!changed_from_) return std::nullopt;
  const Redraw redraw{std::min(*changed_from_, line_.size()),
                      drawn_length_ > line_.size() ? drawn_length_ - line_.size() : 0};
  changed_from_.reset();
  drawn_length_ = line_.size();
  return redraw;
}

bool LineEditor::enter(unsigned char byte) {
  const char c = static_cast<char>(byte);
  if (mode_ == EditMode::kOverwrite && position_ < line_.size()) {
    if (line_[position_] != c) {
      line_[position_] = c;
      changedFrom(position_);
    }
  } else {
    if (line_.size() >= kMaxLength) return false;
    line_.insert(position_, 1, c);
    changedFrom(position_);
  }
  ++position_;
  return true;
}

void LineEditor::erase(std::size_t from, std::size_t count) {
  if (count == 0) return;
  line_.erase(from, count);
  changedFrom(from);
}

void LineEditor::changedFrom(std::size_t index) {
  changed_from_ = changed_from_ ? std::min(*changed_from_, index) : index;
}

}  // namespace klarwort
