// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <span>
#include <vector>

#include "platform/byte_source.h"
#include "platform/key_event.h"
#include "runtime/keyboard_buffer.h"

namespace klarwort {

/// Where a prompt's keys come from: the keyboard's type-ahead buffer, or a redirected standard
/// input whose bytes act like the keys that yield them.
class KeyInput {
 public:
  virtual ~KeyInput() = default;
  /// Up to `max` keys that are already waiting, oldest first; none when none waits.
  virtual std::vector<KeyEvent> takeWaiting(std::size_t max) = 0;
  /// Gives back keys that were taken but not used, in front of the others.
  virtual void putBack(std::span<const KeyEvent> keys) = 0;
  /// Blocks until a key waits or a Ctrl+Break is noted. Raises 62 when the input has ended.
  virtual void awaitKey() = 0;
};

/// The keyboard: keys from the type-ahead buffer; a wait also ends at a Ctrl+Break note. Once the
/// keyboard is gone and no key is left, its input has ended (62).
class KeyboardInput final : public KeyInput {
 public:
  /// `redraw` brings the screen back after a change of the terminal's size while a key is awaited.
  KeyboardInput(KeyboardBuffer& buffer, const BreakNote& break_note, std::function<void()> redraw)
      : buffer_(buffer), break_note_(break_note), redraw_(std::move(redraw)) {}
  std::vector<KeyEvent> takeWaiting(std::size_t max) override { return buffer_.takeUpTo(max); }
  void putBack(std::span<const KeyEvent> keys) override { buffer_.putBack(keys); }
  void awaitKey() override;

 private:
  KeyboardBuffer& buffer_;
  const BreakNote& break_note_;
  std::function<void()> redraw_;
};

/// A redirected standard input: each byte is the key that yields it (CR is Enter, LF Ctrl+J).
/// Bytes already read count as waiting.
class ByteStreamInput final : public KeyInput {
 public:
  explicit ByteStreamInput(ByteSource& source) : source_(source) {}
  std::vector<KeyEvent> takeWaiting(std::size_t max) override;
  void putBack(std::span<const KeyEvent> keys) override;
  void awaitKey() override;

 private:
  ByteSource& source_;
  std::deque<unsigned char> waiting_;
};

}  // namespace klarwort
