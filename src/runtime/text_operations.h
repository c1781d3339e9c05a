// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "runtime/text_value.h"

namespace klarwort {

// The text operations of the program. Positions are 1-based, counts and positions signed 16-bit.

inline std::int16_t textLength(const TextValue& text) {
  return static_cast<std::int16_t>(text.size());
}

/// The byte at a position as a text of length 1; the empty text beyond the end; 5 below 1.
inline TextValue charAt(const TextValue& text, std::int16_t position) {
  if (position < 1) throw RunTimeError(error::kBadArgument);
  if (static_cast<std::size_t>(position) > text.size()) return TextValue();
  return TextValue(text.view().substr(static_cast<std::size_t>(position) - 1, 1));
}

/// `target = charAt(text, position)` without building a temporary: the stripper's hot path.
[[gnu::always_inline]] inline void charAtInto(TextValue& target, const TextValue& text,
                                              std::int16_t position) {
  if (position < 1) throw RunTimeError(error::kBadArgument);
  if (static_cast<std::size_t>(position) > text.size()) {
    target = TextValue();
  } else {
    target.assignByte(static_cast<char>(text[static_cast<std::size_t>(position) - 1]));
  }
}

inline bool textEquals(const TextValue& a, const TextValue& b) { return a == b; }
/// Against one of the program's fixed texts, which live in the program, not in the store.
inline bool textEquals(const TextValue& a, std::string_view fixed) { return a.view() == fixed; }

/// Left operand followed by the right one: 5 above 32767 bytes, 14 without room.
TextValue concatText(const TextValue& left, const TextValue& right);
/// The first n bytes (all of them when n is at least the length); 5 for a negative n.
TextValue leftPart(const TextValue& text, std::int16_t n);
/// The last n bytes (all of them when n is at least the length); 5 for a negative n.
TextValue rightPart(const TextValue& text, std::int16_t n);
/// A copy with A to Z made a to z; every other byte, code page letters included, unchanged.
TextValue lowerCase(const TextValue& text);
/// A single-precision value to a signed 16-bit integer, nearest with ties to even; 6 outside.
std::int16_t toPosition(float value);
/// The whole number nearest to `value`, ties to even (as `nearbyint` in the default rounding mode,
/// without the maths library); infinities and NaN unchanged.
float nearestWholeTiesToEven(float value);

}  // namespace klarwort
