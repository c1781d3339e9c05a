// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace klarwort {

/// The one store in which every text value and every open file's buffer lives. It is an exact
/// accounting of room, not an allocator: the bytes themselves live in ordinary strings.
class TextStore {
 public:
  static constexpr std::int32_t kCapacity = 59770;

  /// Room a value of n bytes occupies: n rounded up to even plus 2; the empty value none.
  static constexpr std::int32_t roomFor(std::size_t n) {
    return n == 0 ? 0 : static_cast<std::int32_t>((n + 1) / 2 * 2 + 2);
  }

  /// The longest a value of `from` bytes can grow by appends of one byte each, every one taking
  /// the new value's room while the old value holds its own, with `free` bytes free now: growing
  /// to m bytes needs roomFor(m) + roomFor(m - 1) <= free + roomFor(from), which is 4 for m = 1
  /// and 2m + 4 above. `from` when not even one byte fits.
  static constexpr std::size_t longestGrownSingly(std::size_t from, std::int32_t free) {
    const std::int64_t budget = static_cast<std::int64_t>(free) + roomFor(from);
    if (budget >= 8) return std::max(from, static_cast<std::size_t>((budget - 4) / 2));
    return from == 0 && budget >= 4 ? 1 : from;
  }

  std::int32_t freeRoom() const { return free_; }

  /// Takes room; raises 14 when there is not enough.
  void take(std::int32_t bytes) {
    if (bytes > free_) [[unlikely]]
      raiseNoRoom();
    free_ -= bytes;
  }
  /// Takes room for a block that is not a text value (a file buffer); raises 7 when there is none.
  void takeBlock(std::int32_t bytes);
  void giveBack(std::int32_t bytes) { free_ += bytes; }
  /// A new value's room taken while the old one still holds its own, then the old one's given back.
  void replace(std::int32_t new_room, std::int32_t old_room) {
    if (new_room > free_) [[unlikely]]
      raiseNoRoom();
    free_ += old_room - new_room;
  }

 private:
  [[noreturn]] static void raiseNoRoom();
  std::int32_t free_ = kCapacity;
};

/// The program's store. Text values are used by the main flow only.
extern TextStore the_text_store;
inline TextStore& textStore() { return the_text_store; }

}  // namespace klarwort
