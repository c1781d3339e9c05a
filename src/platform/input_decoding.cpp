// SPDX-License-Identifier: MIT
#include "platform/input_decoding.h"

#include "platform/ascii.h"
#include "platform/csi_sequence.h"
#include "platform/key_codes.h"
#include "platform/key_sequences.h"

namespace klarwort {
namespace {

constexpr char kEsc = 0x1B;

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
    return emit(namedKey(Key::kBreak, modifiers));
  }
  if (const auto keypad = keypadCharacter(code)) {
    return emit(textKey(static_cast<unsigned char>(*keypad), modifiers));
  }
  // Other private-use codes are keys a PC lacks (CapsLock, Menu, F13 ...); no key has a
  // control character as its code.
  if (code < 0x20 || (code >= 0xE000 && code <= 0xF8FF) || code > 0x10FFFF) return emit(otherKey());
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
    } else {
      c = upperAscii(c);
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
  if (const auto rxvt = rxvtFinalModifiers(final)) {
    final = '~';
    implied = *rxvt;
  }
  if (csi.intermediates && implied == 0) return out.emplace_back(otherKey()), void();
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
  if (!row) return out.emplace_back(otherKey()), void();
  KeyEvent event = namedKey(row->key, row->modifiers | implied | modifiersOf(csi.get(1)));
  event.release = csi.get(1, 1) == 3;
  out.emplace_back(event);
}

// `in` begins with ESC [.
std::optional<DecodeStep> decodeCsi(std::string_view in, bool final, ReplyWindow& window,
                                    std::vector<TerminalInput>& out) {
  if (in.size() == 2) {
    if (!final) return std::nullopt;
    out.emplace_back(withAlt(characterKey('[')));
    return DecodeStep{2};
  }
  if (in[2] == '[') {  // the Linux console's F1-F5: ESC [ [ A-E
    if (in.size() == 3) {
      if (!final) return std::nullopt;
      out.emplace_back(otherKey());
      return DecodeStep{3};
    }
    const auto b = static_cast<unsigned char>(in[3]);
    if (b < 0x40 || b > 0x7E) {
      out.emplace_back(otherKey());
      return DecodeStep{3};
    }
    const SequenceRow* row = findSequence(Intro::kLinux, 0, in[3]);
    out.emplace_back(row ? namedKey(row->key, row->modifiers) : otherKey());
    return DecodeStep{4};
  }
  const CsiExtent scan = scanCsi(in);
  switch (scan.status) {
    case CsiScan::kIncomplete:
      if (final || in.size() > kMaxSequence) {
        out.emplace_back(otherKey());
        return DecodeStep{in.size(), !final};
      }
      return std::nullopt;
    case CsiScan::kBroken: out.emplace_back(otherKey()); return DecodeStep{scan.length};
    case CsiScan::kComplete:
      // Over the limit it is no key, however the reads cut it.
      if (scan.length > kMaxSequence) {
        out.emplace_back(otherKey());
      } else {
        interpretCsi(in.substr(0, scan.length), window, out);
      }
      return DecodeStep{scan.length};
  }
  return std::nullopt;
}

// `in` begins with ESC: a sequence, Alt with a key, or the Esc key itself.
std::optional<DecodeStep> decodeEscape(std::string_view in, bool final, ReplyWindow& window,
                                       std::vector<TerminalInput>& out) {
  if (in.size() == 1) {
    if (!final) return std::nullopt;
    out.emplace_back(namedKey(Key::kEscape, 0));
    return DecodeStep{1};
  }
  const char next = in[1];
  if (next == '[') return decodeCsi(in, final, window, out);
  if (next == 'O') {
    // konsole puts the modifier of F1-F4 between SS3 and the final: SS3 2R is Shift+F3.
    std::size_t at = 2;
    while (at < in.size() && at < 4 && in[at] >= '0' && in[at] <= '9') ++at;
    if (at == in.size() && !final) return std::nullopt;
    // No final byte follows: no SS3 sequence but Alt+O, then the bytes on their own.
    if (at == in.size() || static_cast<unsigned char>(in[at]) < 0x40 ||
        static_cast<unsigned char>(in[at]) > 0x7E) {
      out.emplace_back(withAlt(characterKey('O')));
      return DecodeStep{2};
    }
    int parameter = 0;
    for (std::size_t i = 2; i < at; ++i) parameter = parameter * 10 + (in[i] - '0');
    const SequenceRow* row = findSequence(Intro::kSs3, 0, in[at]);
    out.emplace_back(row ? namedKey(row->key, row->modifiers | modifiersOf(parameter))
                         : otherKey());
    return DecodeStep{at + 1};
  }
  if (next == kEsc && (in.size() == 2 || (in[2] != '[' && in[2] != 'O'))) {
    if (in.size() == 2 && !final) return std::nullopt;
    out.emplace_back(namedKey(Key::kEscape, modifier::kAlt));
    return DecodeStep{2};
  }
  // Alt as an Esc prefix: ESC + a key's bytes (urxvt and tmux also prefix whole sequences).
  std::vector<TerminalInput> inner;
  const std::optional<DecodeStep> step = decodeOne(in.substr(1), final, window, inner);
  if (!step) return std::nullopt;
  for (TerminalInput& input : inner) {
    if (auto* key = std::get_if<KeyEvent>(&input)) *key = withAlt(*key);
    out.push_back(input);
  }
  return DecodeStep{1 + step->consumed, step->discard_rest};
}

// `in` begins with a byte from 0x80: one UTF-8 character.
std::optional<DecodeStep> decodeUtf8(std::string_view in, bool final,
                                     std::vector<TerminalInput>& out) {
  const auto lead = static_cast<unsigned char>(in[0]);
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  if (length == 0) {  // a stray continuation byte or an impossible lead byte
    out.emplace_back(otherKey());
    return DecodeStep{1};
  }
  char32_t c = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= in.size()) {
      if (!final) return std::nullopt;
      out.emplace_back(otherKey());
      return DecodeStep{in.size()};
    }
    const auto b = static_cast<unsigned char>(in[i]);
    if ((b & 0xC0) != 0x80) {
      out.emplace_back(otherKey());
      return DecodeStep{i};
    }
    c = (c << 6) | (b & 0x3F);
  }
  const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
  const bool invalid = overlong || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF;
  out.emplace_back(invalid ? otherKey() : textKey(c, 0));
  return DecodeStep{length};
}

}  // namespace

std::optional<DecodeStep> decodeOne(std::string_view in, bool final, ReplyWindow& window,
                                    std::vector<TerminalInput>& out) {
  const auto b = static_cast<unsigned char>(in[0]);
  if (b == kEsc) return decodeEscape(in, final, window, out);
  if (b < 0x20 || b == 0x7F) {
    out.emplace_back(controlKey(b));
    return DecodeStep{1};
  }
  if (b < 0x80) {
    out.emplace_back(characterKey(b));
    return DecodeStep{1};
  }
  return decodeUtf8(in, final, out);
}

}  // namespace klarwort
