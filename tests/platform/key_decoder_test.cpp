// SPDX-License-Identifier: MIT
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace klarwort {
namespace {

using namespace std::chrono_literals;
using Time = KeyDecoder::TimePoint;

// Checks KeyDecoder, which turns the bytes a terminal sends into key events and replies. feed
// returns what is decided and keeps an unfinished sequence pending until more bytes come, its
// deadline passes in expire, or flush forces a decision. A table of byte strings with their
// expected inputs is run row by row and then in random mixtures cut at random places. The other
// tests cover state that changes what bytes mean: the keyboard protocol, an expected cursor report
// and the deadline. Times are passed in by the caller, so no test has to sleep.
constexpr std::uint8_t kS = modifier::kShift;
constexpr std::uint8_t kA = modifier::kAlt;
constexpr std::uint8_t kC = modifier::kCtrl;

// Leaving out the byte says that the key delivers none: Tab alone expects 0x09, while Shift+Tab
// and Alt+Enter expect no byte at all.
KeyEvent key(Key k, std::uint8_t mods = 0, std::optional<std::uint8_t> byte = {}) {
  return KeyEvent{.key = k, .modifiers = mods, .byte = byte};
}
// With Ctrl the byte is the control code, not the letter: "\x1b[99;5u" is Ctrl+c, and c (99) less
// 96 gives 0x03. With Shift it is the shifted character, so "\x1b[49;2;33u" expects '!' (33) and
// not '1' (49).
KeyEvent ch(std::uint8_t byte, std::uint8_t mods = 0) { return key(Key::kCharacter, mods, byte); }
// A letter or digit with Alt has no code page byte; the character travels in alt_character
// instead, in the case it was typed. With Ctrl as well it is still the letter: Esc followed by
// 0x01 expects 'a' with both modifiers.
KeyEvent alt(char c, std::uint8_t mods = kA) {
  return KeyEvent{.key = Key::kCharacter, .modifiers = mods, .byte = {}, .alt_character = c};
}
// Takes a copy, so shared constants such as kOther can be passed in. In the kitty rows ":3" after
// the modifiers marks a release: "\x1b[97;129:3u" is the letter a (97) with only a lock bit set,
// which is masked, and is expected as up(ch('a')).
KeyEvent up(KeyEvent event) {
  event.release = true;
  return event;
}
// Stands for a sequence that is unknown, broken or cut off. It differs from kNoByte, where the
// character was understood but cannot be given as a byte.
const KeyEvent kOther = key(Key::kOther);
const KeyEvent kNoByte = key(Key::kCharacter);  // a character code page 437 lacks

// Used only in failure messages. A new type in TerminalInput needs its own branch here, because
// the last one takes a ModeReport for granted and std::get throws on anything else.
std::string describe(const TerminalInput& input) {
  std::ostringstream out;
  if (const auto* k = std::get_if<KeyEvent>(&input)) {
    out << "key " << static_cast<int>(k->key) << " mods " << int{k->modifiers};
    // A uint8_t would be written as a character, hence the conversion to int. std::hex stays in
    // force on the stream, so std::dec has to follow for the numbers after it.
    if (k->byte) out << " byte 0x" << std::hex << int{*k->byte} << std::dec;
    if (k->alt_character) out << " alt '" << k->alt_character << "'";
    if (k->release) out << " release";
  } else if (const auto* r = std::get_if<CursorReport>(&input)) {
    out << "cursor " << r->row << ";" << r->column;
  } else if (const auto* d = std::get_if<DeviceAttributes>(&input)) {
    out << (d->secondary ? "DA2" : "DA1");
  } else if (const auto* f = std::get_if<KeyboardFlags>(&input)) {
    out << "keyboard flags " << f->flags;
  } else {
    const auto& m = std::get<ModeReport>(input);
    out << "mode " << m.mode << " is " << m.value;
  }
  return out.str();
}

std::string describe(const std::vector<TerminalInput>& inputs) {
  std::string text;
  for (const TerminalInput& input : inputs) text += "[" + describe(input) + "] ";
  return text;
}

struct Row {
  // A label for failure messages; it does not select a mode of the decoder, so each row has to
  // decode with the default settings.
  const char* family;
  // A std::string because one row holds a zero byte and needs its length given. Literals are split
  // after an escape when the next character is a hex digit: "\x1b" followed by "a" in one literal
  // would be read as a single, longer escape.
  std::string bytes;
  // Modifier numbers are one more than a sum of Shift 1, Alt 2 and Ctrl 4: in "\x1b[1;6R" 6 - 1 =
  // 5, so F3 comes with Ctrl and Shift. Higher bits are dropped: 10 - 1 = 9 leaves Shift, 129 - 1
  // = 128 leaves nothing. rxvt changes the last byte instead, `$` for Shift, `^` for Ctrl and `@`
  // for both; as its "25~" is Shift+F3 already, "25^" is Ctrl+Shift+F3. An empty list means that
  // the bytes are consumed without any event.
  std::vector<TerminalInput> expected;
};

// What each terminal family sends for a key, and what the PC program must see.
const std::vector<Row>& decoderTable() {
  // Built on the first call and kept, so callers may hold references to the rows. A new row must
  // be complete in itself: it may not end in a lone Esc or half a sequence, and it may not depend
  // on or change how later bytes are read, since TableKeysSurviveRandomSplits strings rows
  // together in one decoder. That test also puts the keyboard flags reply ahead of st's Delete, so
  // the reply alone must not switch the protocol on.
  static const std::vector<Row> rows = {
      // Single bytes (every terminal in raw mode).
      {"bytes", "a1 ", {ch('a'), ch('1'), ch(' ')}},
      {"bytes", "\x01\x03\x1a", {ch(0x01, kC), ch(0x03, kC), ch(0x1A, kC)}},
      {"bytes", "\r", {key(Key::kEnter, 0, 0x0D)}},
      {"bytes", "\x7f", {key(Key::kBackspace, 0, 0x08)}},
      {"bytes", "\x08", {key(Key::kBackspace, kC, 0x08)}},
      {"bytes", "\t", {key(Key::kTab, 0, 0x09)}},
      {"bytes", std::string("\0", 1), {ch(0x00, kC)}},
      {"bytes",
       "\n\x1c\x1d\x1e\x1f",
       {ch(0x0A, kC), ch(0x1C, kC), ch(0x1D, kC), ch(0x1E, kC), ch(0x1F, kC)}},
      // UTF-8 text into code page 437.
      {"utf-8", "\xc3\xa4\xc3\x84\xc3\x9f\xc3\xbc", {ch(0x84), ch(0x8E), ch(0xE1), ch(0x81)}},
      {"utf-8", "\xe2\x95\x94", {ch(0xC9)}},
      {"utf-8",
       "a\xe2\x82\xac"
       "b",
       {ch('a'), kNoByte, ch('b')}},  // the euro sign
      {"utf-8", "\xf0\x9f\x98\x80", {kNoByte}},
      {"utf-8",
       "\x80\xc3"
       "a\xe0\x80\x80",
       {kOther, kOther, ch('a'), kOther}},
      // Alt as an Esc prefix (urxvt, kitty, tmux, Linux console, xterm with metaSendsEscape).
      {"alt",
       "\x1b"
       "a\x1b"
       "A\x1b"
       "1",
       {alt('a'), alt('A'), alt('1')}},
      {"alt", "\x1b\x01", {alt('a', kC | kA)}},
      {"alt", "\x1b\x1bx", {key(Key::kEscape, kA), ch('x')}},
      {"alt",
       "\x1b\x7f\x1b\r\x1b\t",
       {key(Key::kBackspace, kA), key(Key::kEnter, kA), key(Key::kTab, kA)}},
      {"alt", "\x1b\xc3\xa4\x1b-", {key(Key::kCharacter, kA), key(Key::kCharacter, kA)}},
      // xterm, also kitty's legacy mode and libvterm: PC-style function and cursor keys.
      {"xterm",
       "\x1bOP\x1bOQ\x1bOR\x1bOS",
       {key(Key::kF1), key(Key::kF2), key(Key::kF3), key(Key::kF4)}},
      {"xterm",
       "\x1b[1;2R\x1b[1;5R\x1b[1;6R",
       {key(Key::kF3, kS), key(Key::kF3, kC), key(Key::kF3, kC | kS)}},
      {"xterm",
       "\x1b[15~\x1b[15;5~\x1b[24;6~\x1b[21;3~",
       {key(Key::kF5), key(Key::kF5, kC), key(Key::kF12, kC | kS), key(Key::kF10, kA)}},
      {"xterm", "\x1b[1;9P\x1b[1;10S", {key(Key::kF1), key(Key::kF4, kS)}},  // Meta is dropped
      {"xterm",
       "\x1b[A\x1b[B\x1b[C\x1b[D",
       {key(Key::kUp), key(Key::kDown), key(Key::kRight), key(Key::kLeft)}},
      {"xterm", "\x1bOA\x1bOD", {key(Key::kUp), key(Key::kLeft)}},  // cursor-key mode
      {"xterm",
       "\x1b[1;5D\x1b[1;6C\x1b[1;3D",
       {key(Key::kLeft, kC), key(Key::kRight, kC | kS), key(Key::kLeft, kA)}},
      {"xterm",
       "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1;5H\x1b[1;5F",
       {key(Key::kHome), key(Key::kEnd), key(Key::kHome), key(Key::kEnd), key(Key::kHome, kC),
        key(Key::kEnd, kC)}},
      {"xterm",
       "\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1b[3;2~\x1b[5;5~",
       {key(Key::kInsert), key(Key::kDelete), key(Key::kPageUp), key(Key::kPageDown),
        key(Key::kDelete, kS), key(Key::kPageUp, kC)}},
      {"xterm", "\x1b[Z", {key(Key::kTab, kS)}},
      {"xterm", "\x1b[29~", {key(Key::kF6, kS)}},  // Menu: the bytes of rxvt's Shift+F6
      // xterm modifyOtherKeys.
      {"modifyOtherKeys",
       "\x1b[27;5;13~\x1b[27;2;13~",
       {key(Key::kEnter, kC, 0x0D), key(Key::kEnter, kS, 0x0D)}},
      {"modifyOtherKeys",
       "\x1b[27;5;9~\x1b[27;6;9~",
       {key(Key::kTab, kC, 0x09), key(Key::kTab, kC | kS)}},
      {"modifyOtherKeys", "\x1b[27;5;97~\x1b[27;3;97~", {ch(0x01, kC), alt('a')}},
      {"modifyOtherKeys",
       "\x1b[27;5;49~\x1b[27;5;45~\x1b[27;5;228~",
       {key(Key::kCharacter, kC), ch(0x1F, kC), key(Key::kCharacter, kC)}},
      // kitty, legacy mode and the keyboard protocol.
      {"kitty", "\x1b[13;2~\x1b[1;129P", {key(Key::kF3, kS), key(Key::kF1)}},  // lock bits masked
      {"kitty", "\x1b[57362u\x1b[57362;5u", {kOther, key(Key::kBreak, kC)}},
      {"kitty",
       "\x1b[27u\x1b[97;5u\x1b[97;3u\x1b[9;2u\x1b[13;5u\x1b[57414u",
       {key(Key::kEscape, 0, 0x1B), ch(0x01, kC), alt('a'), key(Key::kTab, kS),
        key(Key::kEnter, kC, 0x0D), key(Key::kEnter, 0, 0x0D)}},
      {"kitty", "a\x1b[97;129:3u", {ch('a'), up(ch('a'))}},
      {"kitty", "\x1b[R\x1b[1;1:3R", {key(Key::kF3), up(key(Key::kF3))}},
      {"kitty", "\x1b[57441u\x1b[57441;2:3u", {key(Key::kShift), up(key(Key::kShift, kS))}},
      {"kitty",
       "\x1b[57441;129u\x1b[1;130R\x1b[57441;130:3u\x1b[1;129:3R",
       {key(Key::kShift), key(Key::kF3, kS), up(key(Key::kShift, kS)), up(key(Key::kF3))}},
      {"kitty",
       "\x1b[57442u\x1b[57443u\x1b[57449;3u",
       {key(Key::kCtrl), key(Key::kAlt), key(Key::kAlt, kA)}},
      {"kitty", "\x1b[57360u\x1b[57360;129:3u", {kOther, up(kOther)}},
      {"kitty",
       "\x1b[97u\x1b[97;;97u\x1b[97:65;2;65u\x1b[49;2;33u\x1b[97;2u\x1b[228u",
       {ch('a'), ch('a'), ch('A', kS), ch('!', kS), ch('A', kS), ch(0x84)}},
      {"kitty",
       "\x1b[97:65;4u\x1b[99;5u\x1b[32;5u\x1b[127;5u",
       {alt('A', kS | kA), ch(0x03, kC), ch(0x00, kC), key(Key::kBackspace, kC, 0x08)}},
      {"kitty", "\x1b[57399u\x1b[57413u\x1b[57417u", {ch('0'), ch('+'), key(Key::kLeft)}},
      {"kitty",
       "\x1b[1;5A\x1b[1;1:2A\x1b[3;1:3~",
       {key(Key::kUp, kC), key(Key::kUp), up(key(Key::kDelete))}},
      {"kitty", "\x1b[8364u", {kNoByte}},
      // Replies the terminal session asks for.
      {"replies",
       "\x1b[?1u\x1b[?62;c\x1b[>0;100;0c",
       {KeyboardFlags{1}, DeviceAttributes{false}, DeviceAttributes{true}}},
      {"replies", "\x1b[?5;10;1R\x1b[5;10R", {CursorReport{5, 10}, CursorReport{5, 10}}},
      {"replies",
       "\x1b[?7;1$y\x1b[?1036;2$y\x1b[?1036;0$y",
       {ModeReport{7, 1}, ModeReport{1036, 2}, ModeReport{1036, 0}}},
      {"replies", "\x1b[<0;3;4M", {}},  // replies nobody asked for are dropped
      // tmux and GNU screen.
      {"tmux",
       "\x1b[1~\x1b[4~\x1b[2;5~\x1b[1;2H",
       {key(Key::kHome), key(Key::kEnd), key(Key::kInsert, kC), key(Key::kHome, kS)}},
      {"tmux",
       "\x1b[1;3R\x1b[1;7R\x1b[1;4Q",
       {key(Key::kF3, kA), key(Key::kF3, kC | kA), key(Key::kF2, kS | kA)}},
      {"tmux", "\x1b\x1bOR\x1b[200~ab\x1b[201~", {key(Key::kF3, kA), ch('a'), ch('b')}},
      // rxvt-unicode.
      {"urxvt",
       "\x1b[11~\x1b[12~\x1b[13~\x1b[14~",
       {key(Key::kF1), key(Key::kF2), key(Key::kF3), key(Key::kF4)}},
      {"urxvt",
       "\x1b[25~\x1b[34~\x1b[23$\x1b[24$",
       {key(Key::kF3, kS), key(Key::kF10, kS), key(Key::kF11, kS), key(Key::kF12, kS)}},
      {"urxvt",
       "\x1b[13^\x1b[25^\x1b[24@",
       {key(Key::kF3, kC), key(Key::kF3, kC | kS), key(Key::kF12, kC | kS)}},
      {"urxvt",
       "\x1b[7~\x1b[8~\x1b[7$\x1b[7^\x1b[3$",
       {key(Key::kHome), key(Key::kEnd), key(Key::kHome, kS), key(Key::kHome, kC),
        key(Key::kDelete, kS)}},
      {"urxvt",
       "\x1b[a\x1b[d\x1bOd\x1bOc",
       {key(Key::kUp, kS), key(Key::kLeft, kS), key(Key::kLeft, kC), key(Key::kRight, kC)}},
      {"urxvt", "\x1b\x1b[13~\x1b\x1b[D", {key(Key::kF3, kA), key(Key::kLeft, kA)}},
      // The Linux console.
      {"linux",
       "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
       {key(Key::kF1), key(Key::kF2), key(Key::kF3), key(Key::kF4), key(Key::kF5)}},
      {"linux",
       "\x1b[17~\x1b[21~\x1b[28~\x1b[[Z",
       {key(Key::kF6), key(Key::kF10), key(Key::kF5, kS), kOther}},
      // libvterm (what the end-to-end tests type).
      {"libvterm",
       "\x1b[1;6R\x1b[24~\x1b[13;2u\x1b[9;5u",
       {key(Key::kF3, kC | kS), key(Key::kF12), key(Key::kEnter, kS, 0x0D),
        key(Key::kTab, kC, 0x09)}},
      {"libvterm",
       "\x1b[27;2u\x1b[64;5u\x1b[50;5u\x1b[105;5u",
       {key(Key::kEscape, kS, 0x1B), ch(0x00, kC), ch(0x00, kC), ch(0x09, kC)}},
      // The eight terminals measured with real key events, each with what it sends for F3, F2,
      // Shift, Ctrl and Alt with F3, the editing keys, Ctrl with the arrows and End, and Alt+x.
      // xterm 379 (its Alt keys are those after metaSendsEscape is on).
      {"xterm 379",
       "\x1bOR\x1bOQ\x1b[1;2R\x1b[1;5R\x1b[1;3R",
       {key(Key::kF3), key(Key::kF2), key(Key::kF3, kS), key(Key::kF3, kC), key(Key::kF3, kA)}},
      {"xterm 379",
       "\x1b[H\x1b[F\x1b[2~\x1b[3~\x1b[1;5D\x1b[1;5C\x1b[1;5F",
       {key(Key::kHome), key(Key::kEnd), key(Key::kInsert), key(Key::kDelete), key(Key::kLeft, kC),
        key(Key::kRight, kC), key(Key::kEnd, kC)}},
      {"xterm 379",
       "\x7f\t\r\x1bx\x1b"
       "a\x1b\x01",
       {key(Key::kBackspace, 0, 0x08), key(Key::kTab, 0, 0x09), key(Key::kEnter, 0, 0x0D), alt('x'),
        alt('a'), alt('a', kC | kA)}},
      // xterm without metaSendsEscape sets bit 7: Alt+a, Alt+1, Ctrl+Alt+a are text then.
      {"xterm 379", "\xc3\xa1\xc2\xb1\xc2\x81", {ch(0xA0), ch(0xF1), kNoByte}},
      // rxvt-unicode 9.30: Alt is an Esc before the whole sequence.
      {"urxvt 9.30",
       "\x1b[13~\x1b[12~\x1b[25~\x1b[13^\x1b\x1b[13~\x1b[25^",
       {key(Key::kF3), key(Key::kF2), key(Key::kF3, kS), key(Key::kF3, kC), key(Key::kF3, kA),
        key(Key::kF3, kC | kS)}},
      {"urxvt 9.30",
       "\x1b[7~\x1b[8~\x1b[2~\x1b[3~\x1bOd\x1bOc\x1b[8^\x1b[c\x1b[7^\x1b[7$\x1b[3$",
       {key(Key::kHome), key(Key::kEnd), key(Key::kInsert), key(Key::kDelete), key(Key::kLeft, kC),
        key(Key::kRight, kC), key(Key::kEnd, kC), key(Key::kRight, kS), key(Key::kHome, kC),
        key(Key::kHome, kS), key(Key::kDelete, kS)}},
      {"urxvt 9.30",
       "\x7f\t\r\x1bx\x1b\x1b[D\x1b\x7f\x1b\r",
       {key(Key::kBackspace, 0, 0x08), key(Key::kTab, 0, 0x09), key(Key::kEnter, 0, 0x0D), alt('x'),
        key(Key::kLeft, kA), key(Key::kBackspace, kA), key(Key::kEnter, kA)}},
      // kitty 0.26.5 in its legacy mode (from 0.27 F3 with a modifier is CSI 13;m~).
      {"kitty 0.26.5",
       "\x1bOR\x1bOQ\x1b[1;2R\x1b[1;5R\x1b[1;3R\x1b[1;6R\x1b[13;3~",
       {key(Key::kF3), key(Key::kF2), key(Key::kF3, kS), key(Key::kF3, kC), key(Key::kF3, kA),
        key(Key::kF3, kC | kS), key(Key::kF3, kA)}},
      {"kitty 0.26.5",
       "\x1b[H\x1b[F\x1b[2~\x1b[3~\x1b[1;5D\x1b[1;5C\x1b[1;5F",
       {key(Key::kHome), key(Key::kEnd), key(Key::kInsert), key(Key::kDelete), key(Key::kLeft, kC),
        key(Key::kRight, kC), key(Key::kEnd, kC)}},
      {"kitty 0.26.5",
       "\x7f\t\r\x1bx\x1b\r\x1b\x7f`",
       {key(Key::kBackspace, 0, 0x08), key(Key::kTab, 0, 0x09), key(Key::kEnter, 0, 0x0D), alt('x'),
        key(Key::kEnter, kA), key(Key::kBackspace, kA), ch('`')}},  // Ctrl+` is a plain `
      // sakura on VTE 0.70 (GNOME Terminal, xfce4-terminal).
      {"vte 0.70",
       "\x1bOR\x1bOQ\x1b[1;2R\x1b[1;5R\x1b[1;3R",
       {key(Key::kF3), key(Key::kF2), key(Key::kF3, kS), key(Key::kF3, kC), key(Key::kF3, kA)}},
      {"vte 0.70",
       "\x1b[H\x1b[F\x1b[2~\x1b[3~\x1b[1;5D\x1b[1;5C\x1b[1;5F",
       {key(Key::kHome), key(Key::kEnd), key(Key::kInsert), key(Key::kDelete), key(Key::kLeft, kC),
        key(Key::kRight, kC), key(Key::kEnd, kC)}},
      {"vte 0.70",
       "\x7f\t\r\x1bx",
       {key(Key::kBackspace, 0, 0x08), key(Key::kTab, 0, 0x09), key(Key::kEnter, 0, 0x0D),
        alt('x')}},
      // konsole 22.12: F1-F4 with a modifier as SS3 m P-S.
      {"konsole 22.12",
       "\x1bOR\x1bOQ\x1bO2R\x1bO5R\x1bO3R\x1bO2P\x1bO6S",
       {key(Key::kF3), key(Key::kF2), key(Key::kF3, kS), key(Key::kF3, kC), key(Key::kF3, kA),
        key(Key::kF1, kS), key(Key::kF4, kC | kS)}},
      {"konsole 22.12",
       "\x1b[H\x1b[F\x1b[2~\x1b[3~\x1b[1;5D\x1b[1;5C\x1b[1;5F",
       {key(Key::kHome), key(Key::kEnd), key(Key::kInsert), key(Key::kDelete), key(Key::kLeft, kC),
        key(Key::kRight, kC), key(Key::kEnd, kC)}},
      {"konsole 22.12",
       "\x7f\t\r\x1bx",
       {key(Key::kBackspace, 0, 0x08), key(Key::kTab, 0, 0x09), key(Key::kEnter, 0, 0x0D),
        alt('x')}},
      // st 0.9 outside keypad-transmit mode: editing sequences for the editing keys.
      {"st 0.9",
       "\x1bOR\x1bOQ\x1b[1;2R\x1b[1;5R\x1b[1;3R",
       {key(Key::kF3), key(Key::kF2), key(Key::kF3, kS), key(Key::kF3, kC), key(Key::kF3, kA)}},
      {"st 0.9",
       "\x1b[H\x1b[4~\x1b[4h\x1b[P\x1b[1;5D\x1b[1;5C\x1b[J",
       {key(Key::kHome), key(Key::kEnd), key(Key::kInsert), key(Key::kDelete), key(Key::kLeft, kC),
        key(Key::kRight, kC), key(Key::kEnd, kC)}},
      {"st 0.9",
       "\x1b[2J\x1b[K\x1b[L\x1b[2K\x1b[M",
       {key(Key::kHome, kS), key(Key::kEnd, kS), key(Key::kInsert, kC), key(Key::kDelete, kS),
        key(Key::kDelete, kC)}},
      {"st 0.9",
       "\x7f\t\r\x1bx",
       {key(Key::kBackspace, 0, 0x08), key(Key::kTab, 0, 0x09), key(Key::kEnter, 0, 0x0D),
        alt('x')}},
      // st in keypad-transmit mode (where the user's shell left it on).
      {"st 0.9",
       "\x1b[3~\x1b[2~\x1b[1;5F",
       {key(Key::kDelete), key(Key::kInsert), key(Key::kEnd, kC)}},
      // alacritty 0.11.
      {"alacritty 0.11",
       "\x1bOR\x1bOQ\x1b[1;2R\x1b[1;5R\x1b[1;3R",
       {key(Key::kF3), key(Key::kF2), key(Key::kF3, kS), key(Key::kF3, kC), key(Key::kF3, kA)}},
      {"alacritty 0.11",
       "\x1b[H\x1b[F\x1b[2~\x1b[3~\x1b[1;5D\x1b[1;5C\x1b[1;5F",
       {key(Key::kHome), key(Key::kEnd), key(Key::kInsert), key(Key::kDelete), key(Key::kLeft, kC),
        key(Key::kRight, kC), key(Key::kEnd, kC)}},
      {"alacritty 0.11",
       "\x7f\t\r\x1bx",
       {key(Key::kBackspace, 0, 0x08), key(Key::kTab, 0, 0x09), key(Key::kEnter, 0, 0x0D),
        alt('x')}},
      // mlterm 3.9: Alt sets bit 7 unless metaSendsEscape is on (U+00F8 is not in code page 437).
      {"mlterm 3.9",
       "\x1bOR\x1bOQ\x1b[1;2R\x1b[1;5R\x1b[1;3R",
       {key(Key::kF3), key(Key::kF2), key(Key::kF3, kS), key(Key::kF3, kC), key(Key::kF3, kA)}},
      {"mlterm 3.9",
       "\x1b[H\x1b[F\x1b[2~\x1b[3~\x1b[1;5D\x1b[1;5C\x1b[1;5F",
       {key(Key::kHome), key(Key::kEnd), key(Key::kInsert), key(Key::kDelete), key(Key::kLeft, kC),
        key(Key::kRight, kC), key(Key::kEnd, kC)}},
      {"mlterm 3.9",
       "\x7f\t\r\xc3\xb8\x1bx",
       {key(Key::kBackspace, 0, 0x08), key(Key::kTab, 0, 0x09), key(Key::kEnter, 0, 0x0D), kNoByte,
        alt('x')}},
      // Unknown and broken sequences are consumed whole and never leak as text.
      {"unknown", "\x1b[99x\x1b[5n\x1b[2A\x1b[1 q\x1bOx", {kOther, kOther, kOther, kOther, kOther}},
      {"unknown", "\x1b[1\x01", {kOther, ch(0x01, kC)}},
      {"unknown", "\x1bO\x01", {alt('O'), ch(0x01, kC)}},
      {"unknown", "\x1bO5\x01\x1bO2x", {alt('O'), ch('5'), ch(0x01, kC), kOther}},
  };
  return rows;
}

TEST(KeyDecoder, DecodesEveryTerminalFamily) {
  const Time now{};
  for (const Row& row : decoderTable()) {
    // A fresh decoder per row, so that a failure cannot spread to the rows after it.
    KeyDecoder decoder;
    // The whole row goes in at once and expire is not called, so each key has to be decided from
    // its bytes alone, without help from the deadline.
    const std::vector<TerminalInput> got = decoder.feed(row.bytes, now);
    EXPECT_EQ(got, row.expected) << row.family << " " << testing::PrintToString(row.bytes)
                                 << "\n got:      " << describe(got)
                                 << "\n expected: " << describe(row.expected);
    // Bytes left pending would join whatever is typed next and change its meaning.
    EXPECT_FALSE(decoder.hasPending()) << row.family << " " << testing::PrintToString(row.bytes);
  }
}

// st's Delete and the F1 of the keyboard protocol are the same bytes.
TEST(KeyDecoder, BareCsiPIsF1OnlyUnderTheKeyboardProtocol) {
  const Time now{};
  KeyDecoder decoder;
  // A modifier parameter settles the question even without the protocol: "\x1b[1;2P" is Shift+F1,
  // and only the bare form is Delete.
  EXPECT_EQ(decoder.feed("\x1b[P\x1b[1;2P", now),
            (std::vector<TerminalInput>{key(Key::kDelete), key(Key::kF1, kS)}));
  // The setting lasts until it is changed: the P after the device attributes reply below is still
  // F1, although the same reply does end the wait for a cursor report.
  decoder.setKeyboardProtocol(true);
  EXPECT_EQ(decoder.feed("\x1b[P\x1b[1;1:3P\x1b[?1;2c\x1b[P", now),
            (std::vector<TerminalInput>{key(Key::kF1), up(key(Key::kF1)), DeviceAttributes{false},
                                        key(Key::kF1)}));
}

TEST(KeyDecoder, CursorReportIsToldFromShiftF3OnlyWhileOneIsExpected) {
  KeyDecoder decoder;
  const Time now{};
  decoder.expectCursorReport(true);
  // "\x1b[1;2R" is row 1, column 2 or Shift+F3, and is taken as the key even while a report is
  // expected. "\x1b[5;10R" cannot be F3, whose first number is 1. "\x1b[1;40R" could be either,
  // and here the open window makes it a report.
  EXPECT_EQ(
      decoder.feed("\x1b[5;10R\x1b[1;2R\x1b[1;40R", now),
      (std::vector<TerminalInput>{CursorReport{5, 10}, key(Key::kF3, kS), CursorReport{1, 40}}));
  // The primary device attributes reply closes the window.
  EXPECT_EQ(decoder.feed("\x1b[?1;2c\x1b[1;40R", now),
            (std::vector<TerminalInput>{DeviceAttributes{false}, key(Key::kF3, kS | kA | kC)}));
  EXPECT_FALSE(decoder.cursorReportExpected());

  // After the unambiguous reply the plain one that follows it is a reply too.
  decoder.expectCursorReport(true);
  // "\x1b[1;2R" comes twice in this input, first as a report and, once the attributes reply has
  // closed the window, as Shift+F3.
  EXPECT_EQ(decoder.feed("\x1b[?1;2R\x1b[1;2R\x1b[?1;2c\x1b[1;2R", now),
            (std::vector<TerminalInput>{CursorReport{1, 2}, CursorReport{1, 2},
                                        DeviceAttributes{false}, key(Key::kF3, kS)}));
}

TEST(KeyDecoder, LoneEscIsDecidedByTheDeadline) {
  const Time t0{};
  KeyDecoder decoder;
  // An Esc may be the key or the start of a sequence, so nothing is reported yet.
  EXPECT_TRUE(decoder.feed("\x1b", t0).empty());
  EXPECT_EQ(decoder.deadline(), t0 + KeyDecoder::kDefaultEscapeTimeout);
  // The deadline itself counts as passed: at 49 ms the Esc is still open, at 50 ms it is the
  // Escape key. These figures depend on the default timeout and have to change with it.
  EXPECT_TRUE(decoder.expire(t0 + 49ms).empty());
  EXPECT_EQ(decoder.expire(t0 + 50ms), (std::vector<TerminalInput>{key(Key::kEscape, 0, 0x1B)}));
  EXPECT_FALSE(decoder.deadline());

  // A byte that comes after the deadline, with no expire in between, still follows the Esc.
  EXPECT_TRUE(decoder.feed("\x1b", t0).empty());
  // feed settles what is overdue before it looks at the new bytes. Otherwise the a would join an
  // Esc that is 60 ms old and become Alt+a.
  EXPECT_EQ(decoder.feed("a", t0 + 60ms),
            (std::vector<TerminalInput>{key(Key::kEscape, 0, 0x1B), ch('a')}));

  // Alt+Esc, and an Esc prefix with nothing after its [ or O.
  EXPECT_TRUE(decoder.feed("\x1b\x1b", t0).empty());
  EXPECT_EQ(decoder.expire(t0 + 50ms), (std::vector<TerminalInput>{key(Key::kEscape, kA)}));
  EXPECT_TRUE(decoder.feed("\x1b[", t0).empty());
  // flush decides at once, whatever the time. Esc and "[" with nothing after them were Alt+[,
  // which is expected without a character, as only letters and digits are given in alt_character;
  // the O below has one.
  EXPECT_EQ(decoder.flush(), (std::vector<TerminalInput>{key(Key::kCharacter, kA)}));
  EXPECT_TRUE(decoder.feed("\x1bO", t0).empty());
  EXPECT_EQ(decoder.flush(), (std::vector<TerminalInput>{alt('O')}));
}

TEST(KeyDecoder, BytesWithinTheTimeoutCompleteTheSequence) {
  const Time t0{};
  // The longer timeout shows that the value given to the constructor is used: 150 ms would be too
  // late with the default.
  KeyDecoder decoder(200ms);
  EXPECT_TRUE(decoder.feed("\x1b", t0).empty());
  EXPECT_EQ(decoder.feed("a", t0 + 150ms), (std::vector<TerminalInput>{alt('a')}));

  EXPECT_TRUE(decoder.feed("\x1b", t0).empty());
  EXPECT_TRUE(decoder.feed("[", t0 + 10ms).empty());
  EXPECT_TRUE(decoder.feed("1;", t0 + 20ms).empty());
  EXPECT_EQ(decoder.deadline(), t0 + 200ms);  // counted from the first pending byte
  // "5D" completes "\x1b[1;5D", begun at 0 ms, and the Esc in the same chunk starts a new wait at
  // 30 ms.
  EXPECT_EQ(decoder.feed("5D\x1b", t0 + 30ms), (std::vector<TerminalInput>{key(Key::kLeft, kC)}));
  EXPECT_EQ(decoder.deadline(), t0 + 230ms);  // the new Esc's own deadline

  // A sequence cut off by the deadline is one unknown key, not text.
  KeyDecoder cut;
  // Once parameters have followed the "[", the bytes can no longer be Alt+[ and typed text, unlike
  // the bare "\x1b[" in the test before.
  EXPECT_TRUE(cut.feed("\x1b[1;5", t0).empty());
  EXPECT_EQ(cut.expire(t0 + 50ms), (std::vector<TerminalInput>{kOther}));
}

TEST(KeyDecoder, SplitUtf8CharactersAreJoined) {
  const Time t0{};
  KeyDecoder decoder;
  // The x is reported at once and the lead byte behind it is held back.
  EXPECT_TRUE(decoder.feed("x\xc3", t0).size() == 1);
  EXPECT_EQ(decoder.feed("\xa4", t0 + 1ms), (std::vector<TerminalInput>{ch(0x84)}));
  EXPECT_TRUE(decoder.feed("\xf0", t0).empty());
  EXPECT_TRUE(decoder.feed("\x9f\x98", t0).empty());
  // Four bytes over three reads make one character, so one event is expected; code page 437 has no
  // byte for it.
  EXPECT_EQ(decoder.feed("\x80", t0), (std::vector<TerminalInput>{kNoByte}));
  // A character that never completes becomes an unknown key at the deadline.
  EXPECT_TRUE(decoder.feed("\xe2\x82", t0).empty());
  // Two of three bytes have arrived, and they count as one unknown key, not as two.
  EXPECT_EQ(decoder.expire(t0 + 50ms), (std::vector<TerminalInput>{kOther}));
}

TEST(KeyDecoder, OverlongSequenceIsSkippedToItsEnd) {
  const Time t0{};
  KeyDecoder decoder;
  const std::string digits(300, '1');
  // These 202 bytes are already past the limit, so the unknown key is reported now and not when
  // the sequence ends.
  std::vector<TerminalInput> got = decoder.feed("\x1b[" + digits.substr(0, 200), t0);
  EXPECT_EQ(got, (std::vector<TerminalInput>{kOther}));
  // The digits would be text on their own. They are swallowed without a second event because the
  // decoder is still skipping to the final byte.
  EXPECT_TRUE(decoder.feed(digits.substr(200), t0).empty());
  // "~" ends the skipped sequence and gives no event of its own; the x after it is ordinary text
  // again.
  EXPECT_EQ(decoder.feed(";5~x", t0), (std::vector<TerminalInput>{ch('x')}));
  EXPECT_FALSE(decoder.hasPending());
}

// A complete sequence over the limit is decided the same in one read and cut anywhere; beyond the
// limit rxvt's `$` final is the intermediate byte it is.
TEST(KeyDecoder, OverlongSequenceIsNoKeyHoweverItArrives) {
  // The first sequence would be Home if its leading zeros did not make it too long. In the second
  // a short form would end at the `$` and leave "0a" as text; at this length all of it is one
  // unknown key.
  for (const std::string& sequence :
       {"\x1b[" + std::string(200, '0') + "1~", "\x1b[" + std::string(150, '0') + "$0a"}) {
    // Cuts run from an empty first read to beyond the 128th byte, so the limit is passed sometimes
    // in the first feed and sometimes in the second.
    for (std::size_t cut = 0; cut < sequence.size(); cut += 7) {
      const Time t0{};
      KeyDecoder decoder;
      std::vector<TerminalInput> got = decoder.feed(sequence.substr(0, cut), t0);
      // The x shows that the decoder stands exactly behind the sequence: a byte too many would
      // swallow it, a byte too few would put another event before it.
      const std::vector<TerminalInput> rest = decoder.feed(sequence.substr(cut) + "x", t0 + 1ms);
      // Which of the two reads reports the unknown key depends on the cut, so only the joined
      // result is compared.
      got.insert(got.end(), rest.begin(), rest.end());
      EXPECT_EQ(got, (std::vector<TerminalInput>{kOther, ch('x')})) << "cut at " << cut;
      EXPECT_FALSE(decoder.hasPending());
    }
  }
  // The longest sequence that still is a key: 128 bytes.
  KeyDecoder decoder;
  // 2 + 124 + 2 = 128 bytes. Leading zeros do not change the number, so this is "\x1b[1~".
  EXPECT_EQ(decoder.feed("\x1b[" + std::string(124, '0') + "1~", Time{}),
            (std::vector<TerminalInput>{key(Key::kHome)}));
}

// Any mix of the table's keys, cut anywhere, decodes to the same keys in order.
TEST(KeyDecoder, TableKeysSurviveRandomSplits) {
  // A fixed seed makes a failing round repeatable. The engine's output is laid down by the C++
  // standard, while that of the library's distributions is not, so plain remainders keep the
  // rounds the same everywhere.
  std::mt19937 random(4711);
  const std::vector<Row>& rows = decoderTable();
  for (int round = 0; round < 200; ++round) {
    std::string bytes;
    std::vector<TerminalInput> expected;
    for (int i = 0; i < 20; ++i) {
      const Row& row = rows[random() % rows.size()];
      bytes += row.bytes;
      expected.insert(expected.end(), row.expected.begin(), row.expected.end());
    }
    // One decoder takes all 20 rows of a round, so anything a row leaves behind would spoil the
    // next.
    KeyDecoder decoder;
    std::vector<TerminalInput> got;
    Time now{};
    for (std::size_t pos = 0; pos < bytes.size();) {
      // Reads of 1 to 7 bytes cut through sequences and UTF-8 characters alike; substr shortens
      // the last one to what is left.
      const std::size_t length = 1 + random() % 7;
      const std::vector<TerminalInput> part = decoder.feed(bytes.substr(pos, length), now);
      got.insert(got.end(), part.begin(), part.end());
      pos += length;
      // The clock must move slowly: even a sequence of 14 bytes read one by one takes 14 ms, well
      // within the default timeout. With larger steps correct input would be cut off by its
      // deadline.
      now += 1ms;
    }
    // Stops at the first failing round, since the message prints all of its bytes.
    ASSERT_EQ(got, expected) << "round " << round << " " << testing::PrintToString(bytes);
    ASSERT_FALSE(decoder.hasPending());
  }
}

// Random bytes, rich in the bytes sequences are made of: the decoder never gets stuck.
TEST(KeyDecoder, RandomBytesNeverLeaveTheDecoderStuck) {
  std::mt19937 random(1234);
  // Repeated bytes are drawn more often: Esc stands here three times, "[" and ";" twice, which
  // makes unfinished and nested sequences frequent.
  static constexpr char kAlphabet[] =
      "\x1b\x1b\x1b[[O;;:?>$^@~uRABPZ0123456789a\x7f\x01\xc3\xa4\xe2\xf0\x80";
  // The subtraction leaves out the terminating zero. A zero byte can still come from the draw over
  // all 256 values below.
  const std::string_view alphabet(kAlphabet, sizeof kAlphabet - 1);
  KeyDecoder decoder;
  Time now{};
  std::size_t events = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string chunk;
    const std::size_t length = 1 + random() % 12;
    for (std::size_t i = 0; i < length; ++i) {
      // About one byte in eight comes from the full range, so bytes outside the alphabet also turn
      // up in the middle of sequences.
      chunk += random() % 8 == 0 ? static_cast<char>(random() % 256)
                                 : alphabet[random() % alphabet.size()];
    }
    events += decoder.feed(chunk, now).size();
    // Steps of 0 to 39 ms are shorter than the timeout, so pending bytes live through some rounds
    // and fall due in others.
    now += std::chrono::milliseconds(random() % 40);
    // expire runs in about a quarter of the rounds; in the rest feed itself has to deal with bytes
    // that are overdue.
    if (random() % 4 == 0) events += decoder.expire(now).size();
    if (const auto due = decoder.deadline()) {
      // The deadline counts from the first pending byte, which came no later than now. A later one
      // would mean that new bytes can put off the decision again and again.
      ASSERT_LE(*due, now + KeyDecoder::kDefaultEscapeTimeout);
    }
  }
  // One second lies beyond any deadline still open, so nothing may be pending after this.
  events += decoder.expire(now + 1s).size();
  EXPECT_FALSE(decoder.hasPending());
  EXPECT_FALSE(decoder.deadline());
  // A decoder stuck in skipping would also leave nothing pending. The rounds feed about 130,000
  // bytes, so this low bar shows that events kept coming.
  EXPECT_GT(events, 10000u);
  // Afterwards it decodes plain text as text again.
  EXPECT_EQ(decoder.feed("x", now), (std::vector<TerminalInput>{ch('x')}));
}

}  // namespace
}  // namespace klarwort
