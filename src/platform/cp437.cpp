// SPDX-License-Identifier: MIT
#include "platform/cp437.h"

namespace klarwort {

// Converts between UTF-8 and the single bytes of code page 437. On the way out each byte is looked
// up in kCp437Glyphs and encoded by appendUtf8, which picks the length from the value: U+00FC
// becomes C3 BC. On the way in utf8ToCp437 decodes one sequence at a time and asks
// cp437FromUnicode for its byte.
void appendUtf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

std::string cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char byte : cp437) {
    // Without the cast, bytes from 0x80 up would index below the table where char is signed.
    const char32_t glyph = kCp437Glyphs[static_cast<unsigned char>(byte)];
    appendUtf8(out, glyph == 0 ? U' ' : glyph);
  }
  return out;
}

std::string utf8ToCp437(std::string_view utf8, std::optional<char> replacement) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t index = 0;
  while (index < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[index]);
    // Length 0 marks 0x80 to 0xC1: continuation bytes and leads that could only start overlong
    // forms.
    std::size_t length = lead < 0x80                    ? 1
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                         : lead >= 0xE0                 ? 3
                         : lead >= 0xC2 && lead <= 0xDF ? 2
                                                        : 0;
    // Keeps the payload bits of the lead; for C3 BC that is 3, and the loop makes it (3 << 6) |
    // 0x3C = 0xFC.
    char32_t code_point = length == 1   ? lead
                          : length == 2 ? lead & 0x1F
                          : length == 3 ? lead & 0x0F
                                        : lead & 0x07;
    // A sequence cut off by the end of the text fails here, before the loop could read past it.
    bool valid = length != 0 && index + length <= utf8.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[index + k]);
      if ((next & 0xC0) != 0x80) {
        valid = false;
      } else {
        code_point = (code_point << 6) | (next & 0x3F);
      }
    }
    if (!valid) {
      if (replacement) out.push_back(*replacement);
      // Skips one byte only, so a good character right after a broken lead survives: E2 41 gives
      // the replacement, then A.
      ++index;
      continue;
    }
    if (const auto byte = cp437FromUnicode(code_point)) {
      out.push_back(static_cast<char>(*byte));
    } else if (replacement) {
      // One replacement stands for the whole sequence; without one the character is dropped.
      out.push_back(*replacement);
    }
    index += length;
  }
  return out;
}

}  // namespace klarwort
