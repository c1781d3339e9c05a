// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/run_time_error.h"
#include "runtime/text_store.h"

namespace klarwort {

/// A byte string of 0 to 32767 bytes in code page 437. Every value holds its room in the text store
/// for as long as it lives; a new value is built while the old ones still hold theirs.
class TextValue {
 public:
  static constexpr std::size_t kMaxLength = 32767;

  TextValue() = default;
  /// Raises 5 above 32767 bytes and 14 when the store has no room.
  explicit TextValue(std::string_view bytes) : bytes_(checked(bytes)) {}
  TextValue(const TextValue& other) : TextValue(other.view()) {}
  TextValue(TextValue&& other) noexcept : bytes_(std::move(other.bytes_)) { other.bytes_.clear(); }
  ~TextValue() { textStore().giveBack(TextStore::roomFor(bytes_.size())); }

  TextValue& operator=(const TextValue& other) {
    if (this != &other) *this = TextValue(other);
    return *this;
  }
  TextValue& operator=(TextValue&& other) noexcept {
    if (this != &other) {
      textStore().giveBack(TextStore::roomFor(bytes_.size()));
      bytes_ = std::move(other.bytes_);
      other.bytes_.clear();
    }
    return *this;
  }

  std::string_view view() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  unsigned char operator[](std::size_t index) const {
    return static_cast<unsigned char>(bytes_[index]);
  }

  /// Appends in place, with the room rules of building the longer value while this one is still
  /// held: raises 5 above 32767 bytes and 14 without room; on failure the value is unchanged.
  void append(std::string_view piece) {
    const std::size_t length = bytes_.size() + piece.size();
    if (length > kMaxLength) throw RunTimeError(error::kBadArgument);
    textStore().replace(TextStore::roomFor(length), TextStore::roomFor(bytes_.size()));
    bytes_.append(piece);
  }
  void append(const TextValue& piece) {
    if (piece.size() == 1) {
      appendByte(piece.bytes_[0]);
    } else {
      append(piece.view());
    }
  }
  /// `append` of a single byte, the stripper's hot path.
  [[gnu::always_inline]] void appendByte(char byte) {
    const std::size_t length = bytes_.size() + 1;
    if (length > kMaxLength) throw RunTimeError(error::kBadArgument);
    textStore().replace(TextStore::roomFor(length), TextStore::roomFor(length - 1));
    bytes_.push_back(byte);
  }
  /// How many bytes appends of one byte each can still add before one raises (5 or 14): each
  /// takes the new value's room while the old value holds its own.
  std::size_t singleAppendsThatFit() const {
    const std::size_t from = bytes_.size();
    return std::min(kMaxLength, TextStore::longestGrownSingly(from, textStore().freeRoom())) -
           std::min(kMaxLength, from);
  }
  /// Appends the bytes that `write(out)` puts at `out` and counts in its result, at most `most`
  /// of them and no more than `singleAppendsThatFit`, with the room that single appends leave.
  template <typename Write>
  void appendWritten(std::size_t most, Write write) {
    const std::size_t from = bytes_.size();
    bytes_.resize(from + most);
    const std::size_t count = write(bytes_.data() + from);
    bytes_.resize(from + count);
    textStore().replace(TextStore::roomFor(from + count), TextStore::roomFor(from));
  }
  /// Replaces the value with one byte, as `*this = TextValue(byte)` would: the new room is taken
  /// while the old value still holds its own.
  [[gnu::always_inline]] void assignByte(char byte) {
    textStore().replace(TextStore::roomFor(1), TextStore::roomFor(bytes_.size()));
    if (bytes_.size() == 1) {
      bytes_[0] = byte;
    } else {
      bytes_.assign(1, byte);
    }
  }
  /// Makes room in memory (not in the store) for a value expected to grow to `bytes`.
  void reserveMemory(std::size_t bytes) { bytes_.reserve(bytes); }

  friend bool operator==(const TextValue& a, const TextValue& b) { return a.bytes_ == b.bytes_; }

 private:
  static std::string checked(std::string_view bytes) {
    if (bytes.size() > kMaxLength) throw RunTimeError(error::kBadArgument);
    textStore().take(TextStore::roomFor(bytes.size()));
    return std::string(bytes);
  }

  std::string bytes_;
};

}  // namespace klarwort
