#include "conversion/tag_stripper.h"

#include <cstdint>

#include "runtime/text_operations.h"

namespace klarwort {

namespace {

// Positions are held as integers: every position that occurs is a whole number, so the 16-bit
// conversion is a range check (it cannot fail here: pass 1 stops one behind the last byte).
std::int16_t position(std::int32_t value) {
  if (value > 32767) throw RunTimeError(error::kOverflow);
  return static_cast<std::int16_t>(value);
}

}  // namespace

void stripTags(ProgramState& state, StepBoundary& boundary) {
  const TextValue& html = state.htmlText;

  // Every conversion starts afresh, so a second conversion of a run writes only its own text.
  boundary("strip.clear-stripped");
  state.strippedText = TextValue();
  state.strippedText.reserveMemory(html.size());
  boundary("strip.clear-result");
  state.resultText = TextValue();
  state.resultText.reserveMemory(html.size());

  // Pass 1: leave out each "<" and what follows it up to, not including, the next ">".
  boundary("strip.pass1.start");
  std::int32_t scan_position = 1;
  TextValue scan_char;
  for (;;) {
    boundary("strip.pass1.test-end");
    if (scan_position > textLength(html)) break;
    boundary("strip.pass1.read");
    charAtInto(scan_char, html, position(scan_position));
    boundary("strip.pass1.advance");
    ++scan_position;
    boundary("strip.pass1.test-open");
    if (scan_char.view() != "<") {
      boundary("strip.pass1.append");
      state.strippedText.appendByte(static_cast<char>(scan_char[0]));
      continue;
    }
    // The skip stops on the ">", which the next round copies; pass 2 removes it.
    bool closed = false;
    for (;;) {
      boundary("strip.pass1.skip-test");
      if (scan_position > textLength(html)) break;
      if (html[static_cast<std::size_t>(scan_position) - 1] == '>') {
        closed = true;
        break;
      }
      boundary("strip.pass1.skip-advance");
      ++scan_position;
    }
    // A tag that never closes drops itself and the rest of the text.
    boundary("strip.pass1.test-closed");
    if (!closed) break;
  }

  // Pass 2: leave out every ">".
  boundary("strip.pass2.limit");
  const std::int32_t copy_limit = textLength(state.strippedText);
  boundary("strip.pass2.start");
  std::int32_t copy_index = 1;
  TextValue copy_char;
  for (;;) {
    boundary("strip.pass2.test-end");
    if (copy_index > copy_limit) break;
    boundary("strip.pass2.read");
    charAtInto(copy_char, state.strippedText, position(copy_index));
    boundary("strip.pass2.test-close");
    if (copy_char.view() != ">") {
      boundary("strip.pass2.append");
      state.resultText.appendByte(static_cast<char>(copy_char[0]));
    }
    boundary("strip.pass2.advance");
    ++copy_index;
  }
}

}  // namespace klarwort
