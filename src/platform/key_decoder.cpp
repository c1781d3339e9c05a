// SPDX-License-Identifier: MIT
#include "platform/key_decoder.h"

#include "platform/input_decoding.h"

namespace klarwort {

KeyDecoder::KeyDecoder(std::chrono::milliseconds escape_timeout)
    : escape_timeout_(escape_timeout) {}

std::vector<TerminalInput> KeyDecoder::feed(std::string_view bytes, TimePoint now) {
  // Overdue bytes are decided before the new ones are added; otherwise a lone Esc whose time is up
  // would be decoded together with the input that follows it.
  std::vector<TerminalInput> out = expire(now);
  if (discarding_) {
    // Each input that arrives while skipping renews the deadline, so a long sequence sent in
    // pieces goes on being skipped.
    pending_since_ = now;
    bytes = skipDiscarded(bytes);
  }
  if (bytes.empty()) return out;
  const bool was_empty = pending_.empty();
  const std::size_t before = pending_.size();
  pending_.append(bytes);
  decodePending(false, out);
  // The deadline runs from the arrival of the first byte still pending.
  if (was_empty || pending_.size() < before + bytes.size()) pending_since_ = now;
  return out;
}

std::vector<TerminalInput> KeyDecoder::expire(TimePoint now) {
  const std::optional<TimePoint> due = deadline();
  if (!due || now < *due) return {};
  return flush();
}

std::vector<TerminalInput> KeyDecoder::flush() {
  std::vector<TerminalInput> out;
  decodePending(true, out);
  // Skipping ends as well, even if decodePending has just begun it, so the next byte fed is
  // decoded afresh.
  discarding_ = false;
  return out;
}

std::optional<KeyDecoder::TimePoint> KeyDecoder::deadline() const {
  if (!hasPending()) return std::nullopt;
  return pending_since_ + escape_timeout_;
}

void KeyDecoder::decodePending(bool final, std::vector<TerminalInput>& out) {
  std::string_view rest = pending_;
  while (!rest.empty()) {
    const std::optional<DecodeStep> step = decodeOne(rest, final, window_, out);
    if (!step) break;
    rest.remove_prefix(step->consumed);
    if (step->discard_rest) discarding_ = true;
  }
  // Erased once, after the loop: `rest` is a view into pending_, and changing the string earlier
  // would invalidate it.
  pending_.erase(0, pending_.size() - rest.size());
}

std::string_view KeyDecoder::skipDiscarded(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto b = static_cast<unsigned char>(bytes.front());
    if (b >= 0x20 && b <= 0x3F) {
      bytes.remove_prefix(1);
    } else {
      // Any other byte ends the skipping; one outside the final range, such as ESC, stays in
      // `bytes` and is decoded as new input.
      discarding_ = false;
      if (b >= 0x40 && b <= 0x7E) bytes.remove_prefix(1);  // the final byte ends the sequence
      break;
    }
  }
  return bytes;
}

}  // namespace klarwort
