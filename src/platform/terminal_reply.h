// SPDX-License-Identifier: MIT
#pragma once

#include <variant>

#include "platform/key_event.h"

namespace klarwort {

/// The terminal's answer to a cursor position request (1-based).
struct CursorReport {
  int row = 0;
  int column = 0;
  friend bool operator==(const CursorReport&, const CursorReport&) = default;
};

/// A device attributes reply: primary (`CSI ? ... c`) or secondary (`CSI > ... c`).
struct DeviceAttributes {
  bool secondary = false;
  friend bool operator==(const DeviceAttributes&, const DeviceAttributes&) = default;
};

/// The reply `CSI ? flags u` to a keyboard protocol query: the terminal speaks that protocol.
struct KeyboardFlags {
  int flags = 0;
  friend bool operator==(const KeyboardFlags&, const KeyboardFlags&) = default;
};

/// The reply `CSI ? mode ; value $ y` to a request for a DEC private mode's state: value 1 set,
/// 2 reset, 3 permanently set, 4 permanently reset, 0 a mode the terminal does not know.
struct ModeReport {
  int mode = 0;
  int value = 0;
  friend bool operator==(const ModeReport&, const ModeReport&) = default;
};

/// One thing the terminal sent: a key, or a reply to something the program asked.
using TerminalInput =
    std::variant<KeyEvent, CursorReport, DeviceAttributes, KeyboardFlags, ModeReport>;

}  // namespace klarwort
