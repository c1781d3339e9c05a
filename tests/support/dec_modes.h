// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace klarwort::testing {

/// The DEC private modes of a played terminal, followed through the bytes a program writes:
/// `CSI ? n h` sets a mode, `CSI ? n l` resets it (several modes in one sequence too), and
/// `CSI ? n $ p` asks for one (DECRQM). A terminal that answers says 1 (set) or 2 (reset) for the
/// modes it holds and 0 for any other; a silent one answers nothing.
class DecModes {
 public:
  DecModes(std::map<int, bool> modes, bool answers) : modes_(std::move(modes)), answers_(answers) {}

  /// Follows `bytes` (a sequence may be cut anywhere); returns the answers to the requests among
  /// them, in order.
  std::string follow(std::string_view bytes);
  /// Set or reset; none for a mode it does not hold.
  std::optional<bool> mode(int number) const;
  const std::map<int, bool>& modes() const { return modes_; }

 private:
  void finish(char final, std::string& answers);

  enum class State { kGround, kEscape, kSequence } state_ = State::kGround;
  std::map<int, bool> modes_;
  bool answers_;
  std::string sequence_;  // the bytes between CSI and the final byte so far
};

}  // namespace klarwort::testing
