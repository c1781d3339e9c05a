// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/terminal_reply.h"

namespace klarwort {

/// What the decoder has learnt about the replies to expect, carried from one input to the next.
struct ReplyWindow {
  bool expected = false;
  bool exact_seen = false;  // a `CSI ? r;c R` came: the plain reply after it is no key either
  bool keyboard_protocol = false;  // bare `CSI P` is F1 then, not st's Delete
};

/// How much of the input one key or reply took.
struct DecodeStep {
  std::size_t consumed;
  bool discard_rest = false;  // an over-long sequence: skip the rest of it as it comes
};

/// Decodes the first key or reply of `in` (not empty) into `out`; none while it is incomplete
/// (unless `final`, when whatever is there is decided).
std::optional<DecodeStep> decodeOne(std::string_view in, bool final, ReplyWindow& window,
                                    std::vector<TerminalInput>& out);

}  // namespace klarwort
