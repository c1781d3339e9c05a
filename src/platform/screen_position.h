// SPDX-License-Identifier: MIT
#pragma once

namespace klarwort {

/// A place on the screen: row 1 to R, column 1 to W + 1 (W + 1: the last column was just written).
struct ScreenPosition {
  int row = 1;
  int column = 1;
  friend bool operator==(const ScreenPosition&, const ScreenPosition&) = default;
};

}  // namespace klarwort
