// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input_decoding.h"
#include "platform/key_event.h"
#include "platform/terminal_reply.h"

namespace klarwort {

/// Turns the bytes a terminal sends into PC-style key events and terminal replies.
///
/// Pure: it owns no file descriptor and no clock; the caller passes the time bytes arrived. A
/// sequence that is not complete yet waits in a pending buffer until more bytes come or its
/// deadline passes; then `expire` decides it (a lone Esc becomes the Esc key, a cut-off sequence
/// an unknown key). Every byte ends up in exactly one output or is dropped with a sequence that
/// is not a key (bracketed paste markers, replies nobody can use).
///
/// Decisions a caller relies on:
/// - A character that code page 437 lacks is a `Key::kCharacter` event without a byte (so it
///   still ends a key wait but enters nothing).
/// - Alt+letter or Alt+digit is `Key::kCharacter` with `alt_character` and no byte; Alt with any
///   other key adds `modifier::kAlt` and takes the byte away.
/// - Enter is always byte 0x0D and Tab 0x09 (Ctrl+Enter and Ctrl+Tab too: most terminals cannot
///   tell them apart); Backspace is 0x08, with or without Ctrl; Shift+Tab yields no byte.
/// - Sequences with a private prefix (`CSI ?`, `CSI >`, ...) are replies, never keys: the known
///   ones come out as replies, the rest are dropped. Other unknown sequences are `Key::kOther`.
/// - Release events (kitty protocol) carry the same fields as the press, with `release` set.
class KeyDecoder {
 public:
  using Clock = std::chrono::steady_clock;
  using TimePoint = Clock::time_point;

  static constexpr std::chrono::milliseconds kDefaultEscapeTimeout{50};

  explicit KeyDecoder(std::chrono::milliseconds escape_timeout = kDefaultEscapeTimeout);

  /// Decodes bytes that arrived at `now`. Pending bytes whose deadline has already passed are
  /// decided first, as if `expire(now)` had been called.
  std::vector<TerminalInput> feed(std::string_view bytes, TimePoint now);

  /// Decides the pending bytes if their deadline is at or before `now`; nothing otherwise.
  std::vector<TerminalInput> expire(TimePoint now);

  /// Decides the pending bytes at once, whatever their deadline (when reading stops).
  std::vector<TerminalInput> flush();

  /// When `expire` must be called next; none while nothing is pending.
  std::optional<TimePoint> deadline() const;

  bool hasPending() const { return !pending_.empty() || discarding_; }

  /// While set, `CSI r;c R` is read as a cursor report unless it has the form of a modified F3
  /// (`CSI 1;m R`, m from 2 to 16); once an unambiguous `CSI ? r;c R` has come, every
  /// `CSI r;c R` is a report. A primary device attributes reply clears it. Outside the window
  /// only `CSI 1;m R` is F3; any other `CSI r;c R` (a late reply) is still a report.
  void expectCursorReport(bool expected) {
    window_.expected = expected;
    window_.exact_seen = false;
  }
  bool cursorReportExpected() const { return window_.expected; }

  /// While the keyboard protocol is on, a bare `CSI P` is that protocol's F1; otherwise it is
  /// st's Delete (st sends F1 as `SS3 P`).
  void setKeyboardProtocol(bool on) { window_.keyboard_protocol = on; }

 private:
  // Decodes as much of pending_ as is complete (all of it when `final`).
  void decodePending(bool final, std::vector<TerminalInput>& out);
  // Skips the rest of an over-long sequence; returns the bytes left to decode.
  std::string_view skipDiscarded(std::string_view bytes);

  std::chrono::milliseconds escape_timeout_;
  std::string pending_;
  TimePoint pending_since_{};
  bool discarding_ = false;
  ReplyWindow window_;
};

}  // namespace klarwort
