// SPDX-License-Identifier: MIT
#include "platform/key_sequences.h"

#include <string_view>

namespace klarwort {
namespace {

constexpr std::uint8_t kShift = modifier::kShift;
constexpr std::uint8_t kCtrl = modifier::kCtrl;

// Every sequence that names a key, whatever terminal sends it. Modifier parameters
// (`CSI 1;m X`, `CSI n;m ~`, `CSI code;m u`) come on top of the row's own modifiers, and rxvt's
// finals `$` `^` `@` are read as `~` with Shift, Ctrl or Ctrl+Shift (see kRxvtFinals).
constexpr SequenceRow kSequences[] = {
    // Arrows: CSI A-D (xterm, kitty, tmux, screen, Linux, libvterm), SS3 A-D in cursor-key mode.
    {Intro::kCsi, 0, 'A', Key::kUp, 0},
    {Intro::kCsi, 0, 'B', Key::kDown, 0},
    {Intro::kCsi, 0, 'C', Key::kRight, 0},
    {Intro::kCsi, 0, 'D', Key::kLeft, 0},
    {Intro::kSs3, 0, 'A', Key::kUp, 0},
    {Intro::kSs3, 0, 'B', Key::kDown, 0},
    {Intro::kSs3, 0, 'C', Key::kRight, 0},
    {Intro::kSs3, 0, 'D', Key::kLeft, 0},
    // rxvt: Shift+arrows CSI a-d, Ctrl+arrows SS3 a-d.
    {Intro::kCsi, 0, 'a', Key::kUp, kShift},
    {Intro::kCsi, 0, 'b', Key::kDown, kShift},
    {Intro::kCsi, 0, 'c', Key::kRight, kShift},
    {Intro::kCsi, 0, 'd', Key::kLeft, kShift},
    {Intro::kSs3, 0, 'a', Key::kUp, kCtrl},
    {Intro::kSs3, 0, 'b', Key::kDown, kCtrl},
    {Intro::kSs3, 0, 'c', Key::kRight, kCtrl},
    {Intro::kSs3, 0, 'd', Key::kLeft, kCtrl},
    // Home/End: CSI H/F and SS3 H/F (xterm, kitty, libvterm), CSI 1~/4~ (tmux, screen, Linux,
    // VT220 Find/Select), CSI 7~/8~ (rxvt, kitty).
    {Intro::kCsi, 0, 'H', Key::kHome, 0},
    {Intro::kCsi, 0, 'F', Key::kEnd, 0},
    {Intro::kSs3, 0, 'H', Key::kHome, 0},
    {Intro::kSs3, 0, 'F', Key::kEnd, 0},
    {Intro::kCsi, 1, '~', Key::kHome, 0},
    {Intro::kCsi, 4, '~', Key::kEnd, 0},
    {Intro::kCsi, 7, '~', Key::kHome, 0},
    {Intro::kCsi, 8, '~', Key::kEnd, 0},
    // Ins, Del, PgUp, PgDn: the same everywhere.
    {Intro::kCsi, 2, '~', Key::kInsert, 0},
    {Intro::kCsi, 3, '~', Key::kDelete, 0},
    {Intro::kCsi, 5, '~', Key::kPageUp, 0},
    {Intro::kCsi, 6, '~', Key::kPageDown, 0},
    // st outside keypad-transmit mode sends editing sequences: Insert CSI 4h, Ctrl+Insert CSI L,
    // Ctrl+Delete CSI M, Shift+Delete CSI 2K, Shift+Home CSI 2J, Shift+End CSI K, Ctrl+End
    // CSI J (and Delete CSI P, see interpretCsi).
    {Intro::kCsi, 4, 'h', Key::kInsert, 0},
    {Intro::kCsi, 0, 'L', Key::kInsert, kCtrl},
    {Intro::kCsi, 0, 'M', Key::kDelete, kCtrl},
    {Intro::kCsi, 2, 'K', Key::kDelete, kShift},
    {Intro::kCsi, 2, 'J', Key::kHome, kShift},
    {Intro::kCsi, 0, 'K', Key::kEnd, kShift},
    {Intro::kCsi, 0, 'J', Key::kEnd, kCtrl},
    // F1-F4: SS3 P-S (xterm, VT220, tmux, libvterm), CSI 1;m P-S when modified (konsole:
    // SS3 m P-S; and bare CSI P-S from kitty's keyboard protocol), CSI 11~-14~ (rxvt, old xterm,
    // kitty's F1/F2/F4, and F3 since kitty 0.27).
    {Intro::kSs3, 0, 'P', Key::kF1, 0},
    {Intro::kSs3, 0, 'Q', Key::kF2, 0},
    {Intro::kSs3, 0, 'R', Key::kF3, 0},
    {Intro::kSs3, 0, 'S', Key::kF4, 0},
    {Intro::kCsi, 0, 'P', Key::kF1, 0},
    {Intro::kCsi, 0, 'Q', Key::kF2, 0},
    {Intro::kCsi, 0, 'R', Key::kF3, 0},
    {Intro::kCsi, 0, 'S', Key::kF4, 0},
    {Intro::kCsi, 11, '~', Key::kF1, 0},
    {Intro::kCsi, 12, '~', Key::kF2, 0},
    {Intro::kCsi, 13, '~', Key::kF3, 0},
    {Intro::kCsi, 14, '~', Key::kF4, 0},
    // Linux console F1-F5.
    {Intro::kLinux, 0, 'A', Key::kF1, 0},
    {Intro::kLinux, 0, 'B', Key::kF2, 0},
    {Intro::kLinux, 0, 'C', Key::kF3, 0},
    {Intro::kLinux, 0, 'D', Key::kF4, 0},
    {Intro::kLinux, 0, 'E', Key::kF5, 0},
    // F5-F12 in VT220 numbering (all terminals).
    {Intro::kCsi, 15, '~', Key::kF5, 0},
    {Intro::kCsi, 17, '~', Key::kF6, 0},
    {Intro::kCsi, 18, '~', Key::kF7, 0},
    {Intro::kCsi, 19, '~', Key::kF8, 0},
    {Intro::kCsi, 20, '~', Key::kF9, 0},
    {Intro::kCsi, 21, '~', Key::kF10, 0},
    {Intro::kCsi, 23, '~', Key::kF11, 0},
    {Intro::kCsi, 24, '~', Key::kF12, 0},
    // F13-F20 are Shift+F3 to Shift+F10 on rxvt and the Linux console (Shift+F1/F2 there send
    // the bytes of F11/F12). xterm's Menu key also sends 29~ and so reads as Shift+F6.
    {Intro::kCsi, 25, '~', Key::kF3, kShift},
    {Intro::kCsi, 26, '~', Key::kF4, kShift},
    {Intro::kCsi, 28, '~', Key::kF5, kShift},
    {Intro::kCsi, 29, '~', Key::kF6, kShift},
    {Intro::kCsi, 31, '~', Key::kF7, kShift},
    {Intro::kCsi, 32, '~', Key::kF8, kShift},
    {Intro::kCsi, 33, '~', Key::kF9, kShift},
    {Intro::kCsi, 34, '~', Key::kF10, kShift},
    // Shift+Tab.
    {Intro::kCsi, 0, 'Z', Key::kTab, kShift},
    // Keys as code numbers: the kitty protocol's CSI code;m u and xterm's CSI 27;m;code ~.
    {Intro::kCsi, 27, 'u', Key::kEscape, 0},
    {Intro::kCsi, 13, 'u', Key::kEnter, 0},
    {Intro::kCsi, 9, 'u', Key::kTab, 0},
    {Intro::kCsi, 127, 'u', Key::kBackspace, 0},
    {Intro::kCsi, 8, 'u', Key::kBackspace, 0},
    {Intro::kCsi, 57414, 'u', Key::kEnter, 0},  // keypad Enter
    {Intro::kCsi, 57417, 'u', Key::kLeft, 0},   // keypad keys with NumLock off
    {Intro::kCsi, 57418, 'u', Key::kRight, 0},
    {Intro::kCsi, 57419, 'u', Key::kUp, 0},
    {Intro::kCsi, 57420, 'u', Key::kDown, 0},
    {Intro::kCsi, 57421, 'u', Key::kPageUp, 0},
    {Intro::kCsi, 57422, 'u', Key::kPageDown, 0},
    {Intro::kCsi, 57423, 'u', Key::kHome, 0},
    {Intro::kCsi, 57424, 'u', Key::kEnd, 0},
    {Intro::kCsi, 57425, 'u', Key::kInsert, 0},
    {Intro::kCsi, 57426, 'u', Key::kDelete, 0},
    {Intro::kCsi, 57441, 'u', Key::kShift, 0},  // left and right Shift, Ctrl, Alt alone
    {Intro::kCsi, 57447, 'u', Key::kShift, 0},
    {Intro::kCsi, 57442, 'u', Key::kCtrl, 0},
    {Intro::kCsi, 57448, 'u', Key::kCtrl, 0},
    {Intro::kCsi, 57443, 'u', Key::kAlt, 0},
    {Intro::kCsi, 57449, 'u', Key::kAlt, 0},
    {Intro::kCsi, 57453, 'u', Key::kAlt, 0},  // AltGr
};

// Keypad digits and operators with NumLock on (kitty codes 57399 to 57416); 0 = no text.
constexpr std::string_view kKeypadText{"0123456789./*-+\0=,", 18};
constexpr int kKeypadFirst = 57399;

struct RxvtFinal {
  char final;
  std::uint8_t modifiers;
};
constexpr RxvtFinal kRxvtFinals[] = {{'$', kShift}, {'^', kCtrl}, {'@', kCtrl | kShift}};

}  // namespace

std::span<const SequenceRow> keySequences() { return kSequences; }

const SequenceRow* findSequence(Intro intro, int number, char final) {
  for (const SequenceRow& row : kSequences) {
    if (row.intro == intro && row.number == number && row.final == final) return &row;
  }
  return nullptr;
}

std::optional<std::uint8_t> rxvtFinalModifiers(char final) {
  for (const RxvtFinal& rxvt : kRxvtFinals) {
    if (final == rxvt.final) return rxvt.modifiers;
  }
  return std::nullopt;
}

std::optional<char> keypadCharacter(int code) {
  if (code < kKeypadFirst || code >= kKeypadFirst + static_cast<int>(kKeypadText.size())) {
    return std::nullopt;
  }
  const char c = kKeypadText[code - kKeypadFirst];
  if (c == '\0') return std::nullopt;
  return c;
}

}  // namespace klarwort
