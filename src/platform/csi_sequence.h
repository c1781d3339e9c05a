// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace klarwort {

/// A sequence longer than this is no key: the rest of it is skipped up to its final byte.
inline constexpr std::size_t kMaxSequence = 128;

/// The parameters of a CSI sequence: up to 8, each with up to 4 `:` sub-parameters.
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

/// The parts of `sequence`, which is ESC [ ... final, complete. Parameters past the eighth and
/// sub-parameters past the fourth are dropped; a value stops growing once it reaches a million.
Csi parseCsi(std::string_view sequence);

/// How far a CSI sequence goes: to its final byte, up to a control byte that cuts it off, or not
/// to its end yet.
enum class CsiScan { kIncomplete, kBroken, kComplete };
struct CsiExtent {
  CsiScan status;
  /// Complete: the length with the final byte; broken: the length before the control byte;
  /// incomplete: the whole input.
  std::size_t length;
};

/// Finds the end of the CSI sequence that `in` (ESC [ ...) begins.
CsiExtent scanCsi(std::string_view in);

}  // namespace klarwort
