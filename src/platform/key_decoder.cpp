#include "platform/key_decoder.h"

#include <array>

#include "platform/cp437.h"

namespace klarwort {
namespace {

constexpr char kEsc = 0x1B;
// A sequence longer than this is no key: the rest of it is skipped up to its final byte.
constexpr std::size_t kMaxSequence = 128;

// How a sequence begins: ESC [ (CSI), ESC O (SS3), or the Linux console's ESC [ [.
enum class Intro : std::uint8_t { kCsi, kSs3, kLinux };

struct SequenceRow {
  Intro intro;
  int number;  // the first parameter of `~` and `u` forms; 0 for forms that end in a letter
  char final;
  Key key;
  std::uint8_t modifiers;  // what the form itself implies (rxvt's Shift and Ctrl forms)
};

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

// The kitty code of Pause: with Ctrl it is Ctrl+Break.
constexpr int kPauseCode = 57362;
// Keypad digits and operators with NumLock on (kitty codes 57399 to 57416); 0 = no text.
constexpr std::string_view kKeypadText{"0123456789./*-+\0=,", 18};
constexpr int kKeypadFirst = 57399;

struct RxvtFinal {
  char final;
  std::uint8_t modifiers;
};
constexpr RxvtFinal kRxvtFinals[] = {{'$', kShift}, {'^', kCtrl}, {'@', kCtrl | kShift}};

const SequenceRow* findSequence(Intro intro, int number, char final) {
  for (const SequenceRow& row : kSequences) {
    if (row.intro == intro && row.number == number && row.final == final) return &row;
  }
  return nullptr;
}

// Shift, Alt and Ctrl from a modifier parameter (1 + bits). Meta, Super, Hyper and kitty's
// CapsLock/NumLock bits are dropped: a PC keyboard has none of them.
std::uint8_t modifiersOf(int parameter) {
  if (parameter < 1) return 0;
  return static_cast<std::uint8_t>((parameter - 1) &
                                   (modifier::kShift | modifier::kAlt | modifier::kCtrl));
}

bool isAsciiAlnum(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

KeyEvent keyEvent(Key key, std::uint8_t modifiers, std::optional<std::uint8_t> byte = {}) {
  return KeyEvent{.key = key, .modifiers = modifiers, .byte = byte};
}

KeyEvent other() { return KeyEvent{}; }

KeyEvent character(std::uint8_t byte, std::uint8_t modifiers = 0) {
  return keyEvent(Key::kCharacter, modifiers, byte);
}

// Alt takes the byte away; with a letter or digit the PC still tells which one it was.
KeyEvent withAlt(KeyEvent event) {
  event.modifiers |= modifier::kAlt;
  if (event.key == Key::kCharacter && event.byte) {
    const std::uint8_t byte = *event.byte;
    if (isAsciiAlnum(byte)) {
      event.altCharacter = static_cast<char>(byte);
    } else if ((event.modifiers & modifier::kCtrl) && byte >= 0x01 && byte <= 0x1A) {
      event.altCharacter = static_cast<char>('a' + byte - 1);
    }
  }
  event.byte.reset();
  return event;
}

// A key from the table, with the byte the PC gives for it.
KeyEvent namedKey(Key key, std::uint8_t modifiers) {
  KeyEvent event = keyEvent(key, modifiers);
  switch (key) {
    case Key::kEnter: event.byte = 0x0D; break;
    case Key::kBackspace: event.byte = 0x08; break;
    case Key::kEscape: event.byte = 0x1B; break;
    case Key::kTab:
      if (!(modifiers & modifier::kShift)) event.byte = 0x09;
      break;
    default: break;
  }
  if (modifiers & modifier::kAlt) event.byte.reset();
  return event;
}

// A single byte below 0x20, or 0x7F, as sent without any protocol.
KeyEvent controlKey(std::uint8_t byte) {
  switch (byte) {
    case 0x08: return namedKey(Key::kBackspace, modifier::kCtrl);  // Ctrl+Backspace, Ctrl+H
    case 0x09: return namedKey(Key::kTab, 0);
    case 0x0D: return namedKey(Key::kEnter, 0);
    case 0x1B: return namedKey(Key::kEscape, 0);
    case 0x7F: return namedKey(Key::kBackspace, 0);
    default: return character(byte, modifier::kCtrl);  // Ctrl+A 0x01 ... Ctrl+_ 0x1F, Ctrl+2 0x00
  }
}

// The byte of Ctrl with a text key, where the PC has one.
std::optional<std::uint8_t> controlByteOf(char32_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return static_cast<std::uint8_t>(c & 0x1F);
  switch (c) {
    case '@':
    case '2':
    case ' ': return 0x00;
    case '[': return 0x1B;
    case '\\': return 0x1C;
    case ']': return 0x1D;
    case '^':
    case '6': return 0x1E;
    case '_':
    case '-': return 0x1F;
    default: return std::nullopt;
  }
}

// A key that types the character `c` (in Unicode), with modifiers.
KeyEvent textKey(char32_t c, std::uint8_t modifiers) {
  KeyEvent event = keyEvent(Key::kCharacter, modifiers);
  if (modifiers & modifier::kCtrl) {
    event.byte = controlByteOf(c);
  } else if (auto byte = cp437FromUnicode(c)) {
    event.byte = *byte;
  }
  return (modifiers & modifier::kAlt) ? withAlt(event) : event;
}

// The parameters of a CSI sequence: up to 8, each with up to 4 `:` sub-parameters.
struct Csi {
  static constexpr int kAbsent = -1;
  char prefix = 0;  // one of < = > ? or 0
  std::array<std::array<int, 4>, 8> params{};
  int count = 0;
  bool sub_parameters = false;
  bool intermediates = false;
  char final = 0;

  int get(int index, int sub = 0, int fallback = kAbsent) const {
    if (index >= count) return fallback;
    const int value = params[index][sub];
    return value == kAbsent ? fallback : value;
  }
};

// `sequence` is ESC [ ... final, complete.
Csi parseCsi(std::string_view sequence) {
  Csi csi;
  for (auto& param : csi.params) param.fill(Csi::kAbsent);
  std::string_view body = sequence.substr(2, sequence.size() - 3);
  csi.final = sequence.back();
  if (!body.empty() && body.front() >= '<' && body.front() <= '?') {
    csi.prefix = body.front();
    body.remove_prefix(1);
  }
  int sub = 0;
  if (!body.empty()) csi.count = 1;
  for (char c : body) {
    if (c >= '0' && c <= '9') {
      if (csi.count > static_cast<int>(csi.params.size()) || sub >= 4) continue;
      int& value = csi.params[csi.count - 1][sub];
      if (value == Csi::kAbsent) value = 0;
      if (value < 1'000'000) value = value * 10 + (c - '0');
    } else if (c == ';') {
      ++csi.count;
      sub = 0;
    } else if (c == ':') {
      ++sub;
      csi.sub_parameters = true;
    } else if (c >= 0x20 && c <= 0x2F) {
      csi.intermediates = true;
    }
  }
  if (csi.count > static_cast<int>(csi.params.size())) csi.count = csi.params.size();
  return csi;
}

struct ReplyWindow {
  bool expected = false;
  bool exact_seen = false;  // a `CSI ? r;c R` came: the plain reply after it is no key either
  bool keyboard_protocol = false;  // bare `CSI P` is F1 then, not st's Delete
};

// A key given by its code number: kitty's CSI code:shifted;m:event;text u, or xterm's
// modifyOtherKeys CSI 27;m;code ~ (which has neither the alternates nor the text).
void codeKey(int code, int shifted, int modifier_param, int event_type, const Csi* text_of,
             std::vector<TerminalInput>& out) {
  const std::uint8_t modifiers = modifiersOf(modifier_param);
  const bool release = event_type == 3;
  auto emit = [&](KeyEvent event) {
    event.release = release;
    out.emplace_back(event);
  };
  if (const SequenceRow* row = findSequence(Intro::kCsi, code, 'u')) {
    return emit(namedKey(row->key, modifiers | row->modifiers));
  }
  if (code == kPauseCode && (modifiers & modifier::kCtrl)) {
    return emit(keyEvent(Key::kBreak, modifiers));
  }
  if (code >= kKeypadFirst && code < kKeypadFirst + static_cast<int>(kKeypadText.size()) &&
      kKeypadText[code - kKeypadFirst] != '\0') {
    return emit(textKey(static_cast<unsigned char>(kKeypadText[code - kKeypadFirst]), modifiers));
  }
  // Other private-use codes are keys a PC lacks (CapsLock, Menu, F13 ...); no key has a
  // control character as its code.
  if (code < 0x20 || (code >= 0xE000 && code <= 0xF8FF) || code > 0x10FFFF) return emit(other());
  // The text the key types: the associated text if the terminal sent it, else the shifted key.
  if (!(modifiers & (modifier::kCtrl | modifier::kAlt)) && text_of && text_of->count >= 3 &&
      text_of->get(2) > 0) {
    for (int sub = 0; sub < 4 && text_of->get(2, sub) > 0; ++sub) {
      emit(textKey(static_cast<char32_t>(text_of->get(2, sub)), modifiers));
    }
    return;
  }
  char32_t c = static_cast<char32_t>(code);
  if (modifiers & modifier::kShift) {
    if (shifted > 0) {
      c = static_cast<char32_t>(shifted);
    } else if (c >= 'a' && c <= 'z') {
      c = c - 'a' + 'A';
    }
  }
  emit(textKey(c, modifiers));
}

// A cursor position report, or the key F3 it looks like (`CSI 1;2R` is both).
bool cursorReport(const Csi& csi, ReplyWindow& window, std::vector<TerminalInput>& out) {
  if (csi.count != 2 || csi.sub_parameters) return false;
  const int row = csi.get(0, 0, 1);
  const int column = csi.get(1, 0, 1);
  const bool f3_form = row == 1 && column >= 2 && column <= 16;
  if (window.expected ? (window.exact_seen || !f3_form) : row != 1) {
    out.emplace_back(CursorReport{row, column});
    return true;
  }
  return false;
}

void interpretCsi(std::string_view sequence, ReplyWindow& window, std::vector<TerminalInput>& out) {
  const Csi csi = parseCsi(sequence);
  if (csi.prefix != 0) {
    // Replies; no key has a private prefix.
    if (csi.prefix == '?' && csi.final == 'c') {
      out.emplace_back(DeviceAttributes{false});
      window.expected = false;
      window.exact_seen = false;
    } else if (csi.prefix == '>' && csi.final == 'c') {
      out.emplace_back(DeviceAttributes{true});
    } else if (csi.prefix == '?' && csi.final == 'u') {
      out.emplace_back(KeyboardFlags{csi.get(0, 0, 0)});
    } else if (csi.prefix == '?' && csi.final == 'R' && csi.count >= 2) {
      out.emplace_back(CursorReport{csi.get(0, 0, 1), csi.get(1, 0, 1)});
      if (window.expected) window.exact_seen = true;
    } else if (csi.prefix == '?' && csi.final == 'y' && csi.intermediates && csi.count == 2) {
      out.emplace_back(ModeReport{csi.get(0, 0, 0), csi.get(1, 0, 0)});
    }
    return;
  }
  char final = csi.final;
  std::uint8_t implied = 0;
  for (const RxvtFinal& rxvt : kRxvtFinals) {
    if (final == rxvt.final) {
      final = '~';
      implied = rxvt.modifiers;
    }
  }
  if (csi.intermediates && implied == 0) return out.emplace_back(other()), void();
  const int first = csi.get(0, 0, 0);
  if (final == '~' && (first == 200 || first == 201)) return;  // bracketed paste markers
  if (final == '~' && first == 27 && csi.count >= 3) {
    return codeKey(csi.get(2, 0, 0), Csi::kAbsent, csi.get(1), Csi::kAbsent, nullptr, out);
  }
  if (final == 'u') {
    return codeKey(first, csi.get(0, 1), csi.get(1), csi.get(1, 1), &csi, out);
  }
  if (final == 'R' && cursorReport(csi, window, out)) return;
  if (final == 'P' && csi.count == 0 && !window.keyboard_protocol) {
    return out.emplace_back(namedKey(Key::kDelete, 0)), void();  // st's Delete
  }
  // Forms ending in a letter carry the key in the final; their first parameter is 1 or absent,
  // but in st's CSI 2J, CSI 2K and CSI 4h.
  const SequenceRow* row = findSequence(Intro::kCsi, final == '~' || first > 1 ? first : 0, final);
  if (!row) return out.emplace_back(other()), void();
  KeyEvent event = namedKey(row->key, row->modifiers | implied | modifiersOf(csi.get(1)));
  event.release = csi.get(1, 1) == 3;
  out.emplace_back(event);
}

enum class Scan { kIncomplete, kBroken, kComplete };
struct ScanResult {
  Scan status;
  std::size_t length;
};

// Finds the end of the CSI sequence that `in` (ESC [ ...) begins.
ScanResult scanCsi(std::string_view in) {
  bool digits_only = true;
  for (std::size_t i = 2; i < in.size(); ++i) {
    const auto b = static_cast<unsigned char>(in[i]);
    if (b >= 0x30 && b <= 0x3F) {
      if (b > '9') digits_only = false;
    } else if (b == '$' && digits_only && i > 2 && i < kMaxSequence) {
      // rxvt uses the intermediate `$` as a final; beyond the limit it is the intermediate it is,
      // as for the skip of an over-long sequence.
      return {Scan::kComplete, i + 1};
    } else if (b >= 0x20 && b <= 0x2F) {
      digits_only = false;
    } else if (b >= 0x40 && b <= 0x7E) {
      return {Scan::kComplete, i + 1};
    } else {
      return {Scan::kBroken, i};  // a control byte cuts the sequence off
    }
  }
  return {Scan::kIncomplete, in.size()};
}

struct Step {
  std::size_t consumed;
  bool discard_rest = false;  // an over-long sequence: skip the rest of it as it comes
};

std::optional<Step> decodeOne(std::string_view in, bool final, ReplyWindow& window,
                              std::vector<TerminalInput>& out);

// `in` begins with ESC [.
std::optional<Step> decodeCsi(std::string_view in, bool final, ReplyWindow& window,
                              std::vector<TerminalInput>& out) {
  if (in.size() == 2) {
    if (!final) return std::nullopt;
    out.emplace_back(withAlt(character('[')));
    return Step{2};
  }
  if (in[2] == '[') {  // the Linux console's F1-F5: ESC [ [ A-E
    if (in.size() == 3) {
      if (!final) return std::nullopt;
      out.emplace_back(other());
      return Step{3};
    }
    const auto b = static_cast<unsigned char>(in[3]);
    if (b < 0x40 || b > 0x7E) {
      out.emplace_back(other());
      return Step{3};
    }
    const SequenceRow* row = findSequence(Intro::kLinux, 0, in[3]);
    out.emplace_back(row ? namedKey(row->key, row->modifiers) : other());
    return Step{4};
  }
  const ScanResult scan = scanCsi(in);
  switch (scan.status) {
    case Scan::kIncomplete:
      if (final || in.size() > kMaxSequence) {
        out.emplace_back(other());
        return Step{in.size(), !final};
      }
      return std::nullopt;
    case Scan::kBroken: out.emplace_back(other()); return Step{scan.length};
    case Scan::kComplete:
      // Over the limit it is no key, however the reads cut it.
      if (scan.length > kMaxSequence) {
        out.emplace_back(other());
      } else {
        interpretCsi(in.substr(0, scan.length), window, out);
      }
      return Step{scan.length};
  }
  return std::nullopt;
}

// `in` begins with ESC: a sequence, Alt with a key, or the Esc key itself.
std::optional<Step> decodeEscape(std::string_view in, bool final, ReplyWindow& window,
                                 std::vector<TerminalInput>& out) {
  if (in.size() == 1) {
    if (!final) return std::nullopt;
    out.emplace_back(namedKey(Key::kEscape, 0));
    return Step{1};
  }
  const char next = in[1];
  if (next == '[') return decodeCsi(in, final, window, out);
  if (next == 'O') {
    if (in.size() == 2) {
      if (!final) return std::nullopt;
      out.emplace_back(withAlt(character('O')));
      return Step{2};
    }
    // konsole puts the modifier of F1-F4 between SS3 and the final: SS3 2R is Shift+F3.
    std::size_t at = 2;
    while (at < in.size() && at < 4 && in[at] >= '0' && in[at] <= '9') ++at;
    if (at == in.size()) {
      if (!final) return std::nullopt;
      out.emplace_back(withAlt(character('O')));
      return Step{2};
    }
    const auto b = static_cast<unsigned char>(in[at]);
    if (b < 0x40 || b > 0x7E) {  // no SS3 sequence: Alt+O, then the bytes on their own
      out.emplace_back(withAlt(character('O')));
      return Step{2};
    }
    int parameter = 0;
    for (std::size_t i = 2; i < at; ++i) parameter = parameter * 10 + (in[i] - '0');
    const SequenceRow* row = findSequence(Intro::kSs3, 0, in[at]);
    out.emplace_back(row ? namedKey(row->key, row->modifiers | modifiersOf(parameter)) : other());
    return Step{at + 1};
  }
  if (next == kEsc && (in.size() == 2 || (in[2] != '[' && in[2] != 'O'))) {
    if (in.size() == 2 && !final) return std::nullopt;
    out.emplace_back(namedKey(Key::kEscape, modifier::kAlt));
    return Step{2};
  }
  // Alt as an Esc prefix: ESC + a key's bytes (urxvt and tmux also prefix whole sequences).
  std::vector<TerminalInput> inner;
  const std::optional<Step> step = decodeOne(in.substr(1), final, window, inner);
  if (!step) return std::nullopt;
  for (TerminalInput& input : inner) {
    if (auto* key = std::get_if<KeyEvent>(&input)) *key = withAlt(*key);
    out.push_back(input);
  }
  return Step{1 + step->consumed, step->discard_rest};
}

// `in` begins with a byte from 0x80: one UTF-8 character.
std::optional<Step> decodeUtf8(std::string_view in, bool final, std::vector<TerminalInput>& out) {
  const auto lead = static_cast<unsigned char>(in[0]);
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  if (length == 0) {  // a stray continuation byte or an impossible lead byte
    out.emplace_back(other());
    return Step{1};
  }
  char32_t c = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= in.size()) {
      if (!final) return std::nullopt;
      out.emplace_back(other());
      return Step{in.size()};
    }
    const auto b = static_cast<unsigned char>(in[i]);
    if ((b & 0xC0) != 0x80) {
      out.emplace_back(other());
      return Step{i};
    }
    c = (c << 6) | (b & 0x3F);
  }
  const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
  const bool invalid = overlong || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF;
  out.emplace_back(invalid ? other() : textKey(c, 0));
  return Step{length};
}

// Decodes the first key or reply of `in`; none while it is incomplete (unless `final`).
std::optional<Step> decodeOne(std::string_view in, bool final, ReplyWindow& window,
                              std::vector<TerminalInput>& out) {
  const auto b = static_cast<unsigned char>(in[0]);
  if (b == kEsc) return decodeEscape(in, final, window, out);
  if (b < 0x20 || b == 0x7F) {
    out.emplace_back(controlKey(b));
    return Step{1};
  }
  if (b < 0x80) {
    out.emplace_back(character(b));
    return Step{1};
  }
  return decodeUtf8(in, final, out);
}

}  // namespace

KeyDecoder::KeyDecoder(std::chrono::milliseconds escape_timeout)
    : escape_timeout_(escape_timeout) {}

std::vector<TerminalInput> KeyDecoder::feed(std::string_view bytes, TimePoint now) {
  std::vector<TerminalInput> out = expire(now);
  if (discarding_) {
    pending_since_ = now;
    bytes = skipDiscarded(bytes);
  }
  if (bytes.empty()) return out;
  const bool was_empty = pending_.empty();
  const std::size_t before = pending_.size();
  pending_.append(bytes);
  decodePending(false, out);
  // The deadline runs from the arrival of the first byte still pending.
  if (was_empty || pending_.size() < before + bytes.size()) pending_since_ = now;
  return out;
}

std::vector<TerminalInput> KeyDecoder::expire(TimePoint now) {
  const std::optional<TimePoint> due = deadline();
  if (!due || now < *due) return {};
  return flush();
}

std::vector<TerminalInput> KeyDecoder::flush() {
  std::vector<TerminalInput> out;
  decodePending(true, out);
  discarding_ = false;
  return out;
}

std::optional<KeyDecoder::TimePoint> KeyDecoder::deadline() const {
  if (!hasPending()) return std::nullopt;
  return pending_since_ + escape_timeout_;
}

void KeyDecoder::decodePending(bool final, std::vector<TerminalInput>& out) {
  ReplyWindow window{cursor_report_expected_, exact_report_seen_, keyboard_protocol_};
  std::string_view rest = pending_;
  while (!rest.empty()) {
    const std::optional<Step> step = decodeOne(rest, final, window, out);
    if (!step) break;
    rest.remove_prefix(step->consumed);
    if (step->discard_rest) discarding_ = true;
  }
  pending_.erase(0, pending_.size() - rest.size());
  cursor_report_expected_ = window.expected;
  exact_report_seen_ = window.exact_seen;
}

std::string_view KeyDecoder::skipDiscarded(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto b = static_cast<unsigned char>(bytes.front());
    if (b >= 0x20 && b <= 0x3F) {
      bytes.remove_prefix(1);
    } else {
      discarding_ = false;
      if (b >= 0x40 && b <= 0x7E) bytes.remove_prefix(1);  // the final byte ends the sequence
      break;
    }
  }
  return bytes;
}

}  // namespace klarwort
