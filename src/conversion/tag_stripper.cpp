// SPDX-License-Identifier: MIT
#include "conversion/tag_stripper.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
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

// Bytes taken at once between two looks at the step boundary: a press waits at most this long.
constexpr std::size_t kBlock = 4096;

// Where a run of rounds at once stands: the next byte to read, the next byte to write.
struct Cursor {
  const char* from;
  char* to;
};

// The rounds of a pass at once, while every boundary would do nothing, from `position` up to
// `end` of `text`, into `kept`. `copy_block(cursor, stop)` stores the bytes of the rounds that
// begin before `stop` and returns where it stopped; it writes at most one byte for each byte it
// reads. Stops where a round must run singly (an append that would raise, the end) or, between
// two blocks, once something is pending. Returns the position of the next round.
template <typename CopyBlock>
std::int32_t roundsAtOnce(std::string_view text, const char* const end, std::int32_t position,
                          TextValue& kept, const StepBoundary& boundary, CopyBlock copy_block) {
  const char* const begin = text.data();
  const char* at = begin + position - 1;
  if (at >= end) return position;
  const std::size_t most =
      std::min(kept.singleAppendsThatFit(), static_cast<std::size_t>(end - at));
  // Not one append fits: the rounds run singly up to the one that raises.
  if (most == 0) return position;
  kept.appendWritten(most, [&](char* const out) {
    Cursor cursor{at, out};
    char* const full = out + most;
    while (cursor.from < end) {
      // No further than the room left: a block writes at most one byte for each it reads.
      const std::size_t block = std::min({kBlock, static_cast<std::size_t>(end - cursor.from),
                                          static_cast<std::size_t>(full - cursor.to)});
      cursor = copy_block(cursor, cursor.from + block);
      if (cursor.to == full || !boundary.quiet()) break;
    }
    at = cursor.from;
    return static_cast<std::size_t>(cursor.to - out);
  });
  return static_cast<std::int32_t>(at - begin) + 1;
}

// How far pass 1's rounds at once may go, as a length of the page: every tag that opens before
// the first "<" behind the last ">" closes; that one does not.
std::size_t pass1Limit(std::string_view html) {
  const std::size_t last_close = html.rfind('>');
  const std::size_t unclosed =
      html.find('<', last_close == std::string_view::npos ? 0 : last_close);
  return std::min(unclosed, html.size());
}

// Pass 1's rounds at once, within the first `limit` bytes (pass1Limit): ordinary bytes appended,
// and tags skipped up to their ">", which then counts as an ordinary byte. Needs the working
// byte's room already taken: a round's read then fits whenever its append does, which is the one
// room check left.
std::int32_t pass1Rounds(std::string_view html, std::size_t limit, std::int32_t position,
                         TextValue& stripped, const StepBoundary& boundary) {
  return roundsAtOnce(html, html.data() + limit, position, stripped, boundary,
                      [](Cursor cursor, const char* stop) {
                        // Locals only: every byte stored through `to` could otherwise alias them.
                        const char* from = cursor.from;
                        char* to = cursor.to;
                        bool in_tag = false;
                        for (; from < stop; ++from) {
                          // Every byte is stored; one left out (in a tag) is overwritten by the
                          // next one kept.
                          const char byte = *from;
                          const bool opens = byte == '<';
                          const bool closes = byte == '>';
                          *to = byte;
                          to += in_tag ? closes : !opens;
                          in_tag = in_tag ? !closes : opens;
                        }
                        // A round begins after a tag's skip, on its ">".
                        if (in_tag) {
                          while (*from != '>') ++from;
                        }
                        return Cursor{from, to};
                      });
}

// Pass 2's rounds at once: bytes other than ">" appended, each ">" read and left out.
std::int32_t pass2Rounds(std::string_view stripped, std::int32_t index, TextValue& result,
                         const StepBoundary& boundary) {
  const char* const end = stripped.data() + stripped.size();
  return roundsAtOnce(stripped, end, index, result, boundary, [](Cursor cursor, const char* stop) {
    const char* from = cursor.from;
    char* to = cursor.to;
    for (; from < stop; ++from) {
      const char byte = *from;
      *to = byte;
      to += byte != '>';
    }
    return Cursor{from, to};
  });
}

}  // namespace

void stripTags(ProgramState& state, StepBoundary& boundary) {
  const TextValue& html = state.html_text;

  // Every conversion starts afresh, so a second conversion of a run writes only its own text.
  boundary("strip.clear-stripped");
  state.stripped_text = TextValue();
  state.stripped_text.reserveMemory(html.size());
  boundary("strip.clear-result");
  state.result_text = TextValue();
  state.result_text.reserveMemory(html.size());

  // Pass 1: leave out each "<" and what follows it up to, not including, the next ">".
  boundary("strip.pass1.start");
  std::int32_t scan_position = 1;
  TextValue scan_char;
  const std::size_t rounds_limit = pass1Limit(html.view());
  for (;;) {
    // Whatever the rounds up to the next one that needs its steps singly would do, at once.
    if (boundary.quiet() && !scan_char.empty()) {
      scan_position =
          pass1Rounds(html.view(), rounds_limit, scan_position, state.stripped_text, boundary);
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
      state.stripped_text.appendByte(static_cast<char>(scan_char[0]));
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
  const std::int32_t copy_limit = textLength(state.stripped_text);
  boundary("strip.pass2.start");
  std::int32_t copy_index = 1;
  TextValue copy_char;
  for (;;) {
    if (boundary.quiet() && !copy_char.empty()) {
      const std::string_view copied = state.stripped_text.view().substr(0, copy_limit);
      copy_index = pass2Rounds(copied, copy_index, state.result_text, boundary);
    }
    boundary("strip.pass2.test-end");
    if (copy_index > copy_limit) break;
    boundary("strip.pass2.read");
    charAtInto(copy_char, state.stripped_text, position(copy_index));
    boundary("strip.pass2.test-close");
    if (copy_char.view() != ">") {
      boundary("strip.pass2.append");
      state.result_text.appendByte(static_cast<char>(copy_char[0]));
    }
    boundary("strip.pass2.advance");
    ++copy_index;
  }
}

}  // namespace klarwort
