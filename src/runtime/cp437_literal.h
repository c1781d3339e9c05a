// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/cp437.h"

namespace klarwort {

/// A program text converted at compile time from its readable UTF-8 spelling to code page 437.
template <std::size_t N>
struct Cp437Literal {
  std::array<char, N> bytes{};
  std::size_t size = 0;
  constexpr std::string_view view() const { return {bytes.data(), size}; }
};

/// cp437("Die HTML-Datei enthält "): a character the code page lacks stops the compilation.
template <std::size_t N>
consteval Cp437Literal<N> cp437(const char (&utf8)[N]) {
  Cp437Literal<N> result;
  std::size_t index = 0;
  while (index + 1 < N) {
    const auto lead = static_cast<unsigned char>(utf8[index]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t code_point = length == 1   ? lead
                          : length == 2 ? lead & 0x1F
                          : length == 3 ? lead & 0x0F
                                        : lead & 0x07;
    for (std::size_t k = 1; k < length; ++k) {
      code_point = (code_point << 6) | (static_cast<unsigned char>(utf8[index + k]) & 0x3F);
    }
    const auto byte = cp437FromUnicode(code_point);
    if (!byte) throw "character missing from code page 437";
    result.bytes[result.size++] = static_cast<char>(*byte);
    index += length;
  }
  return result;
}

}  // namespace klarwort
