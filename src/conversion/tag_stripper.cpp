#include "conversion/tag_stripper.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "runtime/text_operations.h"

namespace klarwort {

namespace {

// Positions are held as integers: every position that occurs is a whole number, so the 16-bit
// conversion is a range check (it cannot fail here: pass 1 stops one behind the last byte).
std::int16_t position(std::int32_t value) {
  if (value > 32767) throw RunTimeError(error::kOverflow);
  return static_cast<std::int16_t>(value);
}

// A single round's read takes the working byte's room anew while that byte holds its own.
bool readFits(const TextValue& target, std::size_t appended) {
  const std::int32_t held =
      TextStore::roomFor(target.size() + appended) - TextStore::roomFor(target.size());
  return TextStore::roomFor(1) <= textStore().freeRoom() - held;
}

// Pass 1's rounds at once, while every boundary would do nothing: ordinary bytes appended, and
// tags skipped up to their ">", which then counts as an ordinary byte. Stops where a round must
// run singly (an append or a read that would raise, a tag that does not close, the end) or once
// something is pending. An ordinary byte's read fits wherever its append fits. Needs the working
// byte's room already taken. Returns the position of the next round.
std::int32_t pass1Rounds(std::string_view html, std::int32_t position, TextValue& stripped,
                         const StepBoundary& boundary) {
  const char* from = html.data() + position - 1;
  const char* const end = html.data() + html.size();
  const std::size_t most =
      std::min(stripped.singleAppendsThatFit(), static_cast<std::size_t>(end - from));
  stripped.appendWritten(most, [&](char* const out) {
    // Locals only: every byte stored through `out` could otherwise alias them.
    const char* at = from;
    char* to = out;
    char* const full = out + most;
    while (at < end) {
      const char byte = *at;
      if (byte != '<') {
        if (to == full) break;
        *to++ = byte;
        ++at;
        continue;
      }
      const void* close = std::memchr(at + 1, '>', static_cast<std::size_t>(end - at - 1));
      if (close == nullptr || !readFits(stripped, static_cast<std::size_t>(to - out)) ||
          !boundary.quiet()) {
        break;
      }
      at = static_cast<const char*>(close);
    }
    from = at;
    return static_cast<std::size_t>(to - out);
  });
  return static_cast<std::int32_t>(from - html.data()) + 1;
}

// Pass 2's rounds at once, in the same way: bytes other than ">" appended, each ">" read and
// left out.
std::int32_t pass2Rounds(std::string_view stripped, std::int32_t index, TextValue& result,
                         const StepBoundary& boundary) {
  const char* from = stripped.data() + index - 1;
  const char* const end = stripped.data() + stripped.size();
  const std::size_t most =
      std::min(result.singleAppendsThatFit(), static_cast<std::size_t>(end - from));
  result.appendWritten(most, [&](char* const out) {
    const char* at = from;
    char* to = out;
    char* const full = out + most;
    while (at < end) {
      const char byte = *at;
      if (byte != '>') {
        if (to == full) break;
        *to++ = byte;
        ++at;
        continue;
      }
      if (!readFits(result, static_cast<std::size_t>(to - out)) || !boundary.quiet()) break;
      ++at;
    }
    from = at;
    return static_cast<std::size_t>(to - out);
  });
  return static_cast<std::int32_t>(from - stripped.data()) + 1;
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
    // Whatever the rounds up to the next one that needs its steps singly would do, at once.
    if (boundary.quiet() && !scan_char.empty()) {
      scan_position = pass1Rounds(html.view(), scan_position, state.strippedText, boundary);
    }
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
    if (boundary.quiet() && !copy_char.empty()) {
      const std::string_view copied = state.strippedText.view().substr(0, copy_limit);
      copy_index = pass2Rounds(copied, copy_index, state.resultText, boundary);
    }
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
