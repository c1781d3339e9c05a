// SPDX-License-Identifier: MIT
#include "runtime/text_operations.h"

#include <string>

#include "platform/ascii.h"

namespace klarwort {

TextValue concatText(const TextValue& left, const TextValue& right) {
  if (left.size() + right.size() > TextValue::kMaxLength) throw RunTimeError(error::kBadArgument);
  std::string joined;
  joined.reserve(left.size() + right.size());
  joined.append(left.view()).append(right.view());
  return TextValue(joined);
}

TextValue leftPart(const TextValue& text, std::int16_t n) {
  if (n < 0) throw RunTimeError(error::kBadArgument);
  return TextValue(text.view().substr(0, static_cast<std::size_t>(n)));
}

TextValue rightPart(const TextValue& text, std::int16_t n) {
  if (n < 0) throw RunTimeError(error::kBadArgument);
  const std::size_t count = std::min(text.size(), static_cast<std::size_t>(n));
  return TextValue(text.view().substr(text.size() - count));
}

TextValue lowerCase(const TextValue& text) { return TextValue(lowerAscii(text.view())); }

float nearestWholeTiesToEven(float value) {
  // Adding 2^23 leaves no bits for a fraction, so the addition itself rounds as the default
  // rounding mode does: to nearest, ties to even. A float of that magnitude is whole already.
  constexpr float kNoFraction = 8388608.0f;
  if (!(value < kNoFraction && value > -kNoFraction)) return value;
  return value >= 0.0f ? (value + kNoFraction) - kNoFraction : (value - kNoFraction) + kNoFraction;
}

std::int16_t toPosition(float value) {
  const float rounded = nearestWholeTiesToEven(value);
  if (!(rounded >= -32768.0f && rounded <= 32767.0f)) throw RunTimeError(error::kOverflow);
  return static_cast<std::int16_t>(rounded);
}

}  // namespace klarwort
